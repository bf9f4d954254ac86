#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateId.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include <QtCore/QString>
#include <QtWidgets/QUndoCommand>

#include <vector>

namespace kyd {

class oxDMIApplication;

// Tags and transformations of one view: the view active when the command is
// built. Undoing after a switch to another view still edits that view; a
// view removed meanwhile makes each step do nothing.

class KYD_VIEWER_API TagUntagCommand : public QUndoCommand {
public:
    TagUntagCommand(oxDMIApplication* application, const QString& tag, const std::vector<oxDMInstanceId>& ids,
                    bool tagThem);
    void undo() override { apply(!mTag); }
    void redo() override { apply(mTag); }

private:
    void apply(bool tagThem);

    oxDMIApplication* mApplication;
    IllustrateId mView;
    QString mName;
    std::vector<oxDMInstanceId> mIds;
    bool mTag;
};

// Undo gives the tag back to the instances it had when built.
class KYD_VIEWER_API RemoveTagCommand : public QUndoCommand {
public:
    RemoveTagCommand(oxDMIApplication* application, const QString& tag);
    void undo() override;
    void redo() override;

private:
    oxDMIApplication* mApplication;
    IllustrateId mView;
    QString mName;
    std::vector<oxDMInstanceId> mIds;
};

// Puts a transformation at the end of the view's list or takes one out,
// keeping what takes it back.
class KYD_VIEWER_API AddRemoveTransformation {
public:
    virtual ~AddRemoveTransformation();

    // The manipulator's scale reference back to 1, left by the step undone.
    static void ResetScaleReference(oxDMIApplication* application);

protected:
    AddRemoveTransformation(oxDMIApplication* application, const IllustrateId& view);

    void putTransformation(const std::vector<oxDMInstanceId>& ids,
                           const ox::oxGenericTransformation<float>& transformation, int mode);
    void takeTransformation(unsigned index);

    oxDMIApplication* mApplication;
    IllustrateId mView;
    unsigned mIndex = 0;
    std::vector<oxDMInstanceId> mIds;
    ox::oxGenericTransformation<float> mTransformation;
    int mMode = 0;
};

class KYD_VIEWER_API AddTransformationCommand : public QUndoCommand, public AddRemoveTransformation {
public:
    AddTransformationCommand(oxDMIApplication* application, const IllustrateId& view,
                             const std::vector<oxDMInstanceId>& ids,
                             const ox::oxGenericTransformation<float>& transformation, int mode);
    void undo() override;
    void redo() override;

private:
    std::vector<oxDMInstanceId> mGivenIds;
    ox::oxGenericTransformation<float> mGivenTransformation;
    int mGivenMode;
};

// Only the last entries of a list are ever removed, so putting back
// appends at the same place.
class KYD_VIEWER_API RemoveTransformationCommand : public QUndoCommand, public AddRemoveTransformation {
public:
    RemoveTransformationCommand(oxDMIApplication* application, const IllustrateId& view, unsigned index);
    void undo() override;
    void redo() override;

private:
    unsigned mGivenIndex;
};

class KYD_VIEWER_API SetTransformationIndexCommand : public QUndoCommand {
public:
    SetTransformationIndexCommand(oxDMIApplication* application, const IllustrateId& view, int index);
    void undo() override;
    void redo() override;

private:
    oxDMIApplication* mApplication;
    IllustrateId mView;
    int mNew;
    int mPrevious = -1;
};

} // namespace kyd
