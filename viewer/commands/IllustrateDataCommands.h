#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/illustrate/CameraData.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/illustrate/IllustrateId.h"
#include "kernel/tools/MeasurementObject.h"

#include <QtWidgets/QUndoCommand>

namespace kyd {

class oxDMIApplication;

// Adds or removes one illustrate view. The removed view is kept whole (name,
// camera, states, tags, measurements, transformations, cut planes) with the
// position it had, so that putting it back restores it under its own id.
class KYD_VIEWER_API AddRemoveIllustrateDataCommandInterface : public QUndoCommand {
public:
    ~AddRemoveIllustrateDataCommandInterface() override;

protected:
    AddRemoveIllustrateDataCommandInterface(oxDMIApplication* application, const IllustrateId& id);

    // Keeps the view and its position, then removes it; nothing for a gone view.
    void removeView();
    // Inserts a view with the kept contents at the kept position.
    void restoreView();

    oxDMIApplication* mApplication;
    IllustrateData mKept;
    int mIndex = -1;
};

class KYD_VIEWER_API CreateIllustrateDataCommand : public AddRemoveIllustrateDataCommandInterface {
public:
    CreateIllustrateDataCommand(const IllustrateId& id, oxDMIApplication* application);
    void undo() override { removeView(); }
    void redo() override { restoreView(); }
};

// The copy named "<source> - copy", taken when the command is built.
class KYD_VIEWER_API CloneIllustrateDataCommand : public AddRemoveIllustrateDataCommandInterface {
public:
    CloneIllustrateDataCommand(const IllustrateId& source, const IllustrateId& id, oxDMIApplication* application);
    void undo() override { removeView(); }
    void redo() override { restoreView(); }
};

class KYD_VIEWER_API RemoveIllustrateDataCommand : public AddRemoveIllustrateDataCommandInterface {
public:
    RemoveIllustrateDataCommand(const IllustrateId& id, oxDMIApplication* application);
    void undo() override { restoreView(); }
    void redo() override { removeView(); }
};

class KYD_VIEWER_API SetActiveIllustrateDataCommand : public QUndoCommand {
public:
    SetActiveIllustrateDataCommand(const IllustrateId& id, oxDMIApplication* application);
    void undo() override;
    void redo() override;

private:
    oxDMIApplication* mApplication;
    IllustrateId mPrevious;
    IllustrateId mNew;
};

// Built only for an existing view.
class KYD_VIEWER_API UpdateCameraDataCommand : public QUndoCommand {
public:
    UpdateCameraDataCommand(const IllustrateId& id, oxDMIApplication* application, const CameraData& camera);
    void undo() override;
    void redo() override;

private:
    oxDMIApplication* mApplication;
    IllustrateId mId;
    CameraData mOld;
    CameraData mNew;
};

} // namespace kyd
