#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/illustrate/IllustrateId.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtWidgets/QUndoCommand>

namespace kyd {

class oxDMIApplication;

// Moves the last record of a view further by a translation in the record
// frame, and puts the instances where the records now place them.
class KYD_VIEWER_API TranslateLastTransformationCommand : public QUndoCommand {
public:
    TranslateLastTransformationCommand(oxDMIApplication* application, const IllustrateId& view,
                                       const Wm4::Vector3<float>& delta);
    void undo() override { apply(-mDelta); }
    void redo() override { apply(mDelta); }

private:
    void apply(const Wm4::Vector3<float>& delta);

    oxDMIApplication* mApplication;
    IllustrateId mView;
    Wm4::Vector3<float> mDelta;
};

} // namespace kyd
