#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace ox {
class oxCutPlane;
class oxCutPlaneManager;
class oxNode;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// 0 is no cut plane; the manager hands out ids from 1.
using CutPlaneId = int32_t;

enum CutPlaneType : int32_t {
    CUTPLANE_SINGLE = 0,
    CUTPLANE_SECTION = 1,
    CUTPLANE_QUARTER = 2,
    CUTPLANE_BOXING = 3,
};

// One user cut plane: a single plane, a section, a quarter or a box, made of
// one, two or six scene cut planes under a cut node of the renderer's
// "CutPlanes" group. Only the objects of the active view have scene nodes;
// the others keep their placement, plane layout and exclusions as data.
// Reference counted through oxPointer; GUI thread only.
class KYD_KERNEL_API CutPlaneObject : public QObject {
    Q_OBJECT
public:
    CutPlaneObject(oxDMIApplication* application, CutPlaneId id, CutPlaneType type);
    ~CutPlaneObject() override;

    // The number of scene planes of a type; 0 for an unknown one.
    static uint32_t PlaneCount(CutPlaneType type);

    CutPlaneId getId() const { return mId; }
    void setId(CutPlaneId id) { mId = id; }
    CutPlaneType getType() const { return mType; }
    void setType(CutPlaneType type) { mType = type; }
    const QString& getName() const { return mName; }
    void setName(const QString& name);
    oxDMIApplication* getApplication() const { return mApplication; }
    void setApplication(oxDMIApplication* application) { mApplication = application; }
    ox::oxNode* getCutNode() const { return mCutNode; }
    ox::oxNode* grabCutNode() { return mCutNode; }
    const std::vector<ox::oxPointer<ox::oxCutPlane>>& getCutPlanes() const { return mPlanes; }
    const std::vector<ox::oxGenericTransformation<float>>& getLocalPlanesTransforms() const
    {
        return mLocalPlaneTransforms;
    }
    const std::vector<oxDMInstanceId>& getExcludedInstanceIds() const { return mExcludedIds; }
    bool isActive() const { return mActive; }
    bool isRenderable() const { return mRenderable; }
    bool isSelected() const { return mSelected; }
    void setSelected(bool selected) { mSelected = selected; }
    bool isGrouped() const { return mGrouped; }
    void setIsGrouped(bool grouped) { mGrouped = grouped; }
    bool operator<(const CutPlaneObject& other) const { return mId < other.mId; }

    QString getIconPath() const;
    // The OR of the scene planes' bits.
    uint16_t getInternalCutPlaneIds() const;

    // The placement stored from the cut node, and the same through the model
    // root's transformation.
    const Wm4::Vector3<float>& getPositionLocal() const { return mTransformation.GetTranslate(); }
    const Wm4::Matrix3<float>& getOrientationLocal() const { return mTransformation.GetRotate(); }
    Wm4::Vector3<float> getPositionWorld() const;
    Wm4::Matrix3<float> getOrientationWorld() const;
    // The stored placement and plane layout of an object read from a view
    // stream, which has no scene nodes yet.
    void setStoredTransforms(const ox::oxGenericTransformation<float>& placement,
                             const std::vector<ox::oxGenericTransformation<float>>& planes)
    {
        mTransformation = placement;
        mLocalPlaneTransforms = planes;
    }

    // Without cut node nothing happens.
    void initializeCutPlane(const Wm4::Vector3<float>& worldPosition, const Wm4::Matrix3<float>& worldRotation);
    void refreshTransformAndPlaneData();
    void setLocalPlanesTransforms(const std::vector<ox::oxGenericTransformation<float>>& transforms);
    // Each plane's rotation becomes base · its fixed layout rotation; a
    // section keeps its thickness.
    void setLocalPlanesTransform(const Wm4::Matrix3<float>& base);
    // Sections and boxes only; the others read zero.
    Wm4::Vector3<float> getExtent() const;
    void setExtent(const Wm4::Vector3<float>& extent);

    void setActive(bool active);
    void setIsRenderable(bool renderable);
    // Quarters only.
    void setCutPlaneGrouped(ox::oxCutPlaneManager* controller, bool grouped);
    // Adding keeps the list sorted without duplicates; removing drops the
    // first occurrence of each id.
    void setExcludedInstanceIds(const std::vector<oxDMInstanceId>& ids, bool exclude);
    void request3DViewRefresh();

    // False when the controller ran out of bits; the planes made so far stay.
    bool instanciateCutPlaneNodes(ox::oxCutPlaneManager* controller);
    // Frees the planes' bits; the stored data stays for a later instancing.
    void destroyCutPlaneNodes();
    // Everything but the selected flag.
    void copyCutPlaneData(const CutPlaneObject& other);

    void IncrementReferences() { ++mReferences; }
    void DecrementReferences();
    int32_t GetReferences() const { return mReferences; }

signals:
    void cutplaneNormalChanged(CutPlaneId id);
    void excludedInstancesChanged();
    void activeChanged();

private:
    ox::oxGenericTransformation<float> modelRootTransform() const;
    void markCutNodeDirty();
    void updateCutNode();

    CutPlaneId mId;
    CutPlaneType mType;
    oxDMIApplication* mApplication;
    QString mName;
    ox::oxCutPlaneManager* mController = nullptr;
    ox::oxNode* mCutNode = nullptr;
    std::vector<ox::oxPointer<ox::oxCutPlane>> mPlanes;
    std::vector<ox::oxGenericTransformation<float>> mLocalPlaneTransforms;
    ox::oxGenericTransformation<float> mTransformation;
    std::vector<oxDMInstanceId> mExcludedIds;
    int32_t mReferences = 0;
    bool mSelected = false;
    bool mGrouped = false;
    bool mRenderable = true;
    bool mActive = true;
};

} // namespace kyd
