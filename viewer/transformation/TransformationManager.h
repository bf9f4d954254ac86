#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateId.h"

// moc reads only the classes: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/math/oxGenericTransformation.h"
#endif

#include <QtCore/QObject>

#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

namespace ox {
class oxGizmoEventsListener;
} // namespace ox

namespace kyd {

class MeasurementObject;
class TransformationConstraint;
class TransformationHelper;
class ViewerApp;
class oxDMIApplication;

using oxDMInstanceIdVector = std::vector<oxDMInstanceId>;

// The core of the transformation tool. While switched on it shows the
// manipulator on the selection and turns every finished drag into a
// transformation record of the active view, pushed as one undo step.
// Whether on or not, it keeps the instances where the active view's records
// up to its active index put them, and applies them again whenever that
// index or the view changes. The local transformation every moved instance
// had before is kept, so that the records are always applied to the
// untransformed model. GUI thread only.
class KYD_VIEWER_API TransformationManager : public QObject,
                                             public kydAppEventListener,
                                             public ox::ox3DManipulatorMotionListener {
    Q_OBJECT
public:
    enum Mode : int { Translate = 0, Rotate = 1, Scale = 2, Align = 3, Pivot = 5 };

    // The controller's application, main window, 3D view and manipulator
    // must exist; the manager installs its event filter on the view.
    explicit TransformationManager(ViewerApp* controller);
    ~TransformationManager() override;

    void setActive(bool active);
    bool isActive() const { return mActive; }
    void setUserTransformEnabled(bool enabled);
    bool isUserTransformEnabled() const { return mUserTransformEnabled; }
    // Switched on and allowed: the manipulator follows the selection.
    bool isTransformActive() const { return mEffective; }
    int getTransformationMode() const { return mMode; }
    void setTransformationMode(int mode);
    void setUseUniformScale(bool uniform);

    // Records a world-space manipulation of the instances as the active
    // view's new last record, dropping the records kept for redo, in one undo
    // macro. An identity, no ids, no view or a switched-off tool record nothing.
    void recordTransformation(const ox::oxGenericTransformation<float>& world, const oxDMInstanceIdVector& ids,
                              int kind);
    // Called before the instances are moved outside the history (a drag, a
    // typed move): the next index change puts them back where the records
    // in force left them before it applies anything.
    void storeInitialTransforms(const oxDMInstanceIdVector& ids);
    void storeInitialTransformsOfSelection();
    void restoreInitialTransforms();
    // The untransformed placements belong to one model: a new document
    // starts without them.
    void clearInitialTransforms();
    struct InstanceIdHash {
        size_t operator()(oxDMInstanceId id) const noexcept { return id.id; }
    };
    using InitialTransforms = std::unordered_map<oxDMInstanceId, ox::oxGenericTransformation<float>, InstanceIdHash>;
    const InitialTransforms& getInitialTransforms() const { return mInitialTransforms; }
    void resetPivot();

    ox::oxGenericTransformation<float> getModelRootTransform() const;
    ox::oxGenericTransformation<float> getModelRootInverse() const;
    // Record frame (model root) to world and back: M·R·M⁻¹ and M⁻¹·W·M.
    ox::oxGenericTransformation<float> toWorld(const ox::oxGenericTransformation<float>& record) const;
    ox::oxGenericTransformation<float> toRecord(const ox::oxGenericTransformation<float>& world) const;

    TransformationHelper* getTransformationHelper() const { return mHelper.get(); }
    TransformationConstraint* getTransformationConstraint() const { return mConstraint.get(); }
    ox::oxGizmoEventsListener* getGizmoEventsListener() const { return mEventFilter.get(); }

    // How measurements follow moved instances: the measurement selector
    // recomputes one in its own mode, and its picking is cleared afterwards.
    // Without them nothing is recomputed.
    void setMeasurementRecompute(std::function<void(MeasurementObject*)> recompute,
                                 std::function<void()> clearSelection);

    void onAppEvent(kydAppEvent event) override;

    void on3DManipulatorMoved(ox::oxGizmoNode* node) override;
    void onTranslateManipulatorStart() override;
    void onTranslateManipulatorEnd(const ox::oxGenericTransformation<float>& translation) override;
    void onRotateManipulatorStart() override;
    void onRotateManipulatorEnd(const ox::oxGenericTransformation<float>& rotation) override;
    void onScaleManipulatorStart() override;
    void onScaleManipulatorEnd(const ox::oxGenericTransformation<float>& scaling) override;

public slots:
    void updateGizmo();
    void onSelectionChanged();
    void onTransformIndexChanged();
    void onActiveIllustrateChanged(IllustrateId current, IllustrateId previous);
    void synchronizeMeasureNode(const oxDMInstanceIdVector& ids, bool force);

signals:
    void isActiveChanged();
    void userTransformEnabledChanged();
    void instanceIdsChanged();

private:
    // A record in force, with the local placements it replaced, in the
    // order it replaced them, so that taking it back is exact.
    struct AppliedRecord {
        oxDMInstanceIdVector instances;
        ox::oxGenericTransformation<float> transformation;
        std::vector<std::pair<oxDMInstanceId, ox::oxGenericTransformation<float>>> replaced;
    };

    void rememberInitialTransforms(const oxDMInstanceIdVector& ids);
    void applyRecord(const oxDMInstanceIdVector& ids, const ox::oxGenericTransformation<float>& record,
                     oxDMInstanceIdVector& changed);
    void takeBackLastRecord(oxDMInstanceIdVector& changed);
    void takeBackOutsideMoves(oxDMInstanceIdVector& changed);
    void updateActiveState();
    void onManipulatorEnd(const ox::oxGenericTransformation<float>& world, int kind);
    oxDMInstanceIdVector selectedIds() const;

    ViewerApp* mController;
    oxDMIApplication* mApplication;
    std::unique_ptr<ox::oxGizmoEventsListener> mEventFilter;
    // Looked up for every instance of every record applied: hashed.
    InitialTransforms mInitialTransforms;
    // What the placements hold: the records applied over the untransformed
    // model under this model-root placement. Scrubbing the history takes
    // back and applies only the records between two indices.
    std::vector<AppliedRecord> mApplied;
    ox::oxGenericTransformation<float> mAppliedModelRoot;
    bool mAppliedKnown = false;
    // Local placements of instances about to be moved outside the history,
    // as the records in force left them.
    std::map<oxDMInstanceId, ox::oxGenericTransformation<float>> mMovedOutside;
    int mMode = Translate;
    std::unique_ptr<TransformationHelper> mHelper;
    std::unique_ptr<TransformationConstraint> mConstraint;
    std::function<void(MeasurementObject*)> mRecomputeMeasurement;
    std::function<void()> mClearMeasurementSelection;
    // Set while a switch between two views applies the new view's records.
    bool mSwitchingViews = false;
    bool mActive = true;
    bool mUserTransformEnabled = true;
    bool mEffective = true;
};

} // namespace kyd
