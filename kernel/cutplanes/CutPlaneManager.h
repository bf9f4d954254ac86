#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateId.h"

#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/core/oxPointer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

namespace ox {
class oxCutPlaneManager;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// The application's single manager of the user cut planes of the active
// illustrate view: creates, selects, edits, groups and removes them,
// instances their scene planes when the active view changes, keeps the
// geometries' exclusion masks in step with the objects' lists, follows the
// manipulator while a cut plane is dragged, and drives the refresh of the
// section faces. GUI thread only.
class KYD_KERNEL_API CutPlaneManager : public QObject, public kydAppEventListener,
                                       public ox::ox3DManipulatorMotionListener {
    Q_OBJECT
public:
    CutPlaneManager(oxDMIApplication* application, QObject* parent = nullptr);
    // Cloned views make their cut-plane objects for it.
    oxDMIApplication* getApplication() const { return mApplication; }
    ~CutPlaneManager() override;

    // The list of the active view; null without one.
    const std::vector<ox::oxPointer<CutPlaneObject>>* getCutPlaneObjects() const;
    CutPlaneObject* editCutPlaneObject(const CutPlaneId& id);
    const CutPlaneObject* getCutPlaneObject(const CutPlaneId& id) const;
    CutPlaneId getSelectedId() const { return mSelectedId; }
    CutPlaneId acquireNextCutPlaneId() { return ++mIdCounter; }
    ox::oxCutPlaneManager* getSceneController() const { return mController.get(); }
    bool isActive() const { return mActive; }

    // An id already used by an object of the active view is refused with a
    // WARNING record: look-ups by id would only ever find the first.
    void createCutPlaneWithGivenId(const CutPlaneId& id, const Wm4::Vector3<float>& origin, const CutPlaneType& type,
                                   const Wm4::Matrix3<float>& orientation, const Wm4::Vector3<float>& extent);
    // Same id and type, not instanced and in no view.
    ox::oxPointer<CutPlaneObject> cloneCutPlaneObject(const CutPlaneObject* object) const;
    void refreshClonedCutPlane(CutPlaneObject* object);
    void removeCutPlane(CutPlaneId id);
    void setSelectedCutPlane(CutPlaneId id, bool notify);
    void setActiveCutPlane(CutPlaneId id, bool active);
    void toggleActiveCutPlane(CutPlaneId id);
    bool isRenderable(CutPlaneId id) const;
    void setRenderable(CutPlaneId id, bool renderable);
    void setCutPlaneOrigin(CutPlaneId id, const Wm4::Vector3<float>& worldOrigin);
    void setCutPlaneOrientation(CutPlaneId id, const Wm4::Matrix3<float>& worldRotation);
    // Reverses the side the object keeps by a half turn (FlippedOrientation);
    // twice restores it.
    void flipNormal(CutPlaneId id);
    void setNormalToPlane(CutPlaneId id, const Wm4::Vector3<float>& normal);
    void setLocalPlanesTransforms(CutPlaneId id, const std::vector<ox::oxGenericTransformation<float>>& transforms);
    void setLocalPlanesTransform(CutPlaneId id, const Wm4::Matrix3<float>& base);
    void toggleCutPlaneGrouped(CutPlaneId id);
    void excludeCutPlane(CutPlaneId id, const std::vector<oxDMInstanceId>& ids, bool exclude);
    void clearExcludedGeometries(CutPlaneId id);
    void selectGeometries(CutPlaneId id, bool excluded);
    void setIsActive(bool active);
    void refreshCutPlaneView(CutPlaneObject* object);

    void onAppEvent(kydAppEvent event) override;
    void on3DManipulatorMoved(ox::oxGizmoNode* node) override;
    void onTranslateManipulatorStart() override;
    void onTranslateManipulatorEnd(const ox::oxGenericTransformation<float>& translation) override;

    // The shortest-arc rotation that turns the unit X axis onto a unit normal.
    static Wm4::Matrix3<float> AlignXTo(const Wm4::Vector3<float>& normal);
    // The object's world rotation after a flip: half a turn about an axis
    // lying in its first scene plane, so that the plane's normal reverses and
    // the orientation stays a rotation. Negating the matrix would reverse
    // the normal too, but as a reflection, which the manipulator, the
    // quaternion conversions and the reference-frame animation cannot follow.
    static Wm4::Matrix3<float> FlippedOrientation(const CutPlaneObject& object);

signals:
    void cutPlaneCreated(int id, int selectedId);
    void cutPlaneRemoved(int id, int selectedId);
    void cutPlaneSelectedIdChanged();
    void cutPlaneRenderableChanged(int id, bool renderable);
    void cutPlaneActiveChanged(int id, bool active);
    void cutPlanesChanged();
    void cutPlaneManagerActiveChanged(bool active);

public slots:
    void requestRefreshClipFaces();
    void refreshClipFaces();
    void onActiveIllustrateChanged(IllustrateId current, IllustrateId previous);
    void onSelectionChanged();

private:
    void refreshStep(CutPlaneObject* object);
    void clearSelection();
    void placeFromStoredData(CutPlaneObject* object);
    void setWorldPlacement(CutPlaneObject* object, const Wm4::Vector3<float>& origin,
                           const Wm4::Matrix3<float>& rotation);
    void applyExclusionMask(oxDMInstanceId id, uint16_t bits, bool exclude);
    std::vector<ox::oxPointer<CutPlaneObject>>* editActiveList();

    oxDMIApplication* mApplication;
    std::unique_ptr<ox::oxCutPlaneManager> mController;
    // A child object: it goes with the manager.
    QTimer* mTimer;
    int32_t mIdCounter = 0;
    CutPlaneId mSelectedId = 0;
    bool mActive = false;
};

} // namespace kyd
