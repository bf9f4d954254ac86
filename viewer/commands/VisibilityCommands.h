#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateId.h"

#include <QtWidgets/QUndoCommand>

#include <vector>

namespace kyd {

class oxDMIApplication;

// Hides or shows instances (their leaves) in the view active when the
// command is built. Undo applies the opposite state to the instances that
// were visible (or hidden) before, so what had been hidden earlier stays
// hidden. After a switch the command keeps to its view: the active one takes
// the edit on the live states, another one in its saved lists; a view removed
// meanwhile makes the step do nothing.
class KYD_VIEWER_API ShowHideCommand : public QUndoCommand {
public:
    ShowHideCommand(oxDMIApplication* application, const std::vector<oxDMInstanceId>& ids, bool hide);
    void undo() override { apply(mPrevious, !mHide); }
    void redo() override { apply(mTargets, mHide); }

    const std::vector<oxDMInstanceId>& getTargets() const { return mTargets; }

private:
    void apply(const std::vector<oxDMInstanceId>& ids, bool hide);

    oxDMIApplication* mApplication;
    IllustrateId mView;
    std::vector<oxDMInstanceId> mTargets;
    std::vector<oxDMInstanceId> mPrevious;
    bool mHide;
};

// Ghosts or unghosts instances and every instance below their scene nodes,
// in the view active when the command is built, as ShowHideCommand does.
class KYD_VIEWER_API GhostCommand : public QUndoCommand {
public:
    GhostCommand(oxDMIApplication* application, const std::vector<oxDMInstanceId>& ids, bool ghost);
    void undo() override { apply(mPrevious, !mGhost); }
    void redo() override { apply(mTargets, mGhost); }

private:
    void apply(const std::vector<oxDMInstanceId>& ids, bool ghost);

    oxDMIApplication* mApplication;
    IllustrateId mView;
    std::vector<oxDMInstanceId> mPrevious;
    std::vector<oxDMInstanceId> mTargets;
    bool mGhost;
};

} // namespace kyd
