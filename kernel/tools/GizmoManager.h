#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include "manipulation/drag/oxGizmoController.h"
#include "manipulation/gizmo/oxGizmoNode.h"
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {
class oxSpatial;
} // namespace ox

namespace kyd {

class oxDMIApplication;
class oxDMRenderer;

// The owner of the 3D manipulator: the gizmo node under the renderer's
// "All features" group and its controller. It shows the gizmo on scene
// objects, chooses the draggable axes, keeps and can lock the reference frame
// of the manipulation, and computes pivot locations. The GUI creates it and
// hands it to the application, which deletes it. GUI thread only.
class KYD_KERNEL_API GizmoManager : public QObject, public ox::ox3DManipulatorMotionListener {
    Q_OBJECT
public:
    enum tFrameMode : int32_t { Local = 0, World = 1, Auto = 2, View = 3, Feature = 4 };
    using OrientationReference = ox::oxGizmoController::OrientationReference;
    using GizmoMode = ox::oxGizmoNode::GizmoMode;

    explicit GizmoManager(oxDMIApplication* application);
    ~GizmoManager() override;

    oxDMIApplication* getApplication() const { return mApplication; }
    ox::oxGizmoController* getGizmoController() const { return mController.get(); }
    const ox::oxGizmoNode* getGizmoNode() const { return mGizmoNode; }
    ox::oxGizmoNode* editGizmoNode() { return mGizmoNode; }

    void showGizmo(const std::vector<ox::oxSpatial*>& objects);
    // Leaves the kind at 3: callers set a kind before showing it again.
    void hideGizmo();
    void setGizmoMode(GizmoMode mode);
    GizmoMode getGizmoMode() const { return mGizmoNode->getMode(); }
    void setGizmoEnabled();
    void setGizmoDisabled();
    bool isReferencedObjectEmpty() const;
    bool isReferencedObject(const ox::oxSpatial* object) const;

    // Always leaves the frame unlocked.
    void setCurrentFrameMode(tFrameMode mode);
    tFrameMode getCurrentFrameMode() const { return mFrameMode; }
    bool currentFrameLocked() const { return mFrameLocked; }
    // Locking keeps the frame the controller uses at that moment.
    void setCurrentFrameLocked(bool lock, bool notify);
    const Wm4::Matrix3<float>& getCurrentOrientation() const;
    void setCustomTranslation(const Wm4::Vector3<float>& translation);
    void setCustomOrientation(const Wm4::Matrix3<float>& rotation);
    const ox::oxGenericTransformation<float>& getCustomTransformation() const { return mCustomTransformation; }
    void updateCustomOrientation();
    void applyWorldTransformForReferencedObjects(const ox::oxGenericTransformation<float>& transformation);

    // The mean of each instance's stored pivot, else the centre of its world
    // bound; true when a stored pivot took part. Instances without scene
    // node and without pivot are left out of the mean.
    bool getPivotLocation(const std::vector<oxDMInstanceId>& ids, Wm4::Vector3<float>& out) const;
    // A plain flag, read by the feature-orientation action.
    bool isPivotMode() const { return mPivotMode; }
    void setPivotMode(bool pivotMode) { mPivotMode = pivotMode; }
    // Checks or unchecks the application's "SetFeatureOrientationAction".
    void enableFeatureOrientationAction(bool enable);

    void on3DManipulatorMoved(ox::oxGizmoNode* node) override;

signals:
    void frameModeChanged();

protected:
    void setOrientationReference(OrientationReference reference);
    OrientationReference getOrientationReference() const { return mController->getOrientationReference(); }
    void updateGizmoEnabledAxis();

private:
    void handCustomTransformation();

    oxDMIApplication* mApplication;
    // The application deletes this manager after its renderer.
    QPointer<oxDMRenderer> mRenderer;
    std::unique_ptr<ox::oxGizmoController> mController;
    // Held by the "All features" group.
    ox::oxGizmoNode* mGizmoNode = nullptr;
    bool mFrameLocked = false;
    tFrameMode mFrameMode = Local;
    OrientationReference mSavedReference = ox::oxGizmoController::WORLD;
    ox::oxGenericTransformation<float> mCustomTransformation;
    bool mPivotMode = false;
};

} // namespace kyd
