#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateId.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <QtCore/QString>
#include <QtWidgets/QUndoCommand>

#include <vector>

namespace kyd {

class CutPlaneManager;
class oxDMIApplication;

// Excludes instances from a cut plane or gives them back. Undo puts back
// the set the plane had when the command was built, whatever happened to
// it in between.
class KYD_VIEWER_API AddOrRemoveExcludedInstanceIdsCommand : public QUndoCommand {
public:
    AddOrRemoveExcludedInstanceIdsCommand(CutPlaneManager* manager, const CutPlaneId& id,
                                          const std::vector<oxDMInstanceId>& ids, bool add);
    void undo() override;
    void redo() override;

private:
    CutPlaneManager* mManager;
    CutPlaneId mId;
    std::vector<oxDMInstanceId> mBefore;
    std::vector<oxDMInstanceId> mIds;
    bool mAdd;
};

class KYD_VIEWER_API SetActiveCutPlaneCommand : public QUndoCommand {
public:
    SetActiveCutPlaneCommand(CutPlaneManager* manager, const CutPlaneId& id, bool active);
    void undo() override;
    void redo() override;

private:
    CutPlaneManager* mManager;
    CutPlaneId mId;
    bool mActive;
};

// One rotation for every scene plane of the object; undo restores each
// plane's own transformation.
class KYD_VIEWER_API SetCutPlaneLocalRotationCommand : public QUndoCommand {
public:
    SetCutPlaneLocalRotationCommand(CutPlaneManager* manager, const CutPlaneId& id,
                                    const Wm4::Matrix3<float>& rotation);
    void undo() override;
    void redo() override;

private:
    CutPlaneManager* mManager;
    CutPlaneId mId;
    std::vector<ox::oxGenericTransformation<float>> mBefore;
    Wm4::Matrix3<float> mRotation;
};

// Only the translation and the rotation of the transformations count.
class KYD_VIEWER_API TransformCutPlaneCommand : public QUndoCommand {
public:
    TransformCutPlaneCommand(CutPlaneManager* manager, const CutPlaneId& id,
                             const ox::oxGenericTransformation<float>& before,
                             const ox::oxGenericTransformation<float>& after);
    void undo() override;
    void redo() override;

private:
    void apply(const ox::oxGenericTransformation<float>& transformation);

    CutPlaneManager* mManager;
    CutPlaneId mId;
    ox::oxGenericTransformation<float> mBefore;
    ox::oxGenericTransformation<float> mAfter;
};

// Creation and removal share one record: the plane is recreated under its
// own id from its placement, then given back everything a copy taken at the
// last removal holds (name, exclusions, grouping, active state).
class KYD_VIEWER_API AddRemoveCutPlaneCommandInterface : public QUndoCommand {
public:
    struct CutPlaneSnapshot {
        CutPlaneManager* manager = nullptr;
        ox::oxPointer<CutPlaneObject> snapshot;
        CutPlaneId id = 0;
        CutPlaneType kind = CUTPLANE_SINGLE;
        Wm4::Vector3<float> position = Wm4::Vector3<float>::ZERO;
        Wm4::Matrix3<float> orientation = Wm4::Matrix3<float>::IDENTITY;
        Wm4::Vector3<float> extent = Wm4::Vector3<float>(1.0001f, 1.0001f, 1.0001f);
    };

    ~AddRemoveCutPlaneCommandInterface() override;

protected:
    explicit AddRemoveCutPlaneCommandInterface(const QString& text) { setText(text); }
    void removeStep();
    void restoreStep();

    CutPlaneSnapshot mData;
};

class KYD_VIEWER_API CreateCutPlaneCommand : public AddRemoveCutPlaneCommandInterface {
public:
    CreateCutPlaneCommand(CutPlaneManager* manager, const CutPlaneId& id, const CutPlaneType& kind,
                          const Wm4::Vector3<float>& position, const Wm4::Matrix3<float>& orientation,
                          const Wm4::Vector3<float>& extent);
    void undo() override { removeStep(); }
    void redo() override { restoreStep(); }
};

class KYD_VIEWER_API RemoveCutPlaneCommand : public AddRemoveCutPlaneCommandInterface {
public:
    RemoveCutPlaneCommand(const CutPlaneId& id, CutPlaneManager* manager);
    void undo() override { restoreStep(); }
    void redo() override { removeStep(); }
};

// Renames an illustrate view; the caller builds it only for an existing
// view whose name differs.
class KYD_VIEWER_API UpdateNameCommand : public QUndoCommand {
public:
    UpdateNameCommand(oxDMIApplication* application, const IllustrateId& id, const QString& name);
    void undo() override { apply(mOldName); }
    void redo() override { apply(mNewName); }

private:
    void apply(const QString& name);

    oxDMIApplication* mApplication;
    IllustrateId mId;
    QString mOldName;
    QString mNewName;
};

} // namespace kyd
