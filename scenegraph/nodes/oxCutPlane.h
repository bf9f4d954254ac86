#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSpatial.h"
#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstdint>

namespace ox {

class oxCutPlaneManager;

// A plane that cuts the scene: the world image of the node's local YZ plane.
// Its id is one bit of the 16-bit masks the renderers and the geometries'
// exclusion masks use; 0xffff is no id. Never part of a visible set.
class OX_SCENEGRAPH_API oxCutPlane : public oxSpatial {
    OX_DECLARE_RTTI
    friend class oxCutPlaneManager;

public:
    static constexpr uint16_t kNoId = 0xffff;

    ~oxCutPlane() override;

    const Wm4::ColorRGB& getColor() const { return mColor; }
    void setColor(const Wm4::ColorRGB& color) { mColor = color; }
    bool isCutPlaneEnabled() const { return mEnabled; }
    void setCutPlaneEnabled(bool enabled) { mEnabled = enabled; }
    bool isCutPlaneRenderable() const { return mRenderable; }
    void setCutPlaneRenderable(bool renderable) { mRenderable = renderable; }
    bool isSceneBoxUseForCulling() const { return mSceneBoxCulling; }
    void setSceneBoxCulling(bool culling) { mSceneBoxCulling = culling; }
    uint16_t getCutPlaneId() const { return mId; }
    uint16_t getCutPlaneGroupId() const { return mGroupId; }

    // (n, d) with n the world direction of the local X axis: n . p + d = 0 on
    // the plane, positive on the side n points to.
    Wm4::Vector4<float> getPlaneEquation() const;

    // The index of the highest set bit for a one-bit id; 0 gives 0.
    static int ComputeBitIndexFromCutPlaneId(uint32_t id);

    OX_NO_CONTROLLERS_NO_NAME()

    void GetVisibleSet(oxCuller& culler, bool noCull, bool flag) override;
    uint32_t setDirtyDown(bool all) override;
    void UpdateWorldBound() override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    explicit oxCutPlane(uint16_t id = kNoId);
    void setCutPlaneId(uint16_t id) { mId = id; }
    void setCutPlaneGroupId(uint16_t group) { mGroupId = group; }

    Wm4::ColorRGB mColor;
    bool mEnabled = true;
    bool mRenderable = true;
    bool mSceneBoxCulling = true;
    uint16_t mId = kNoId;
    uint16_t mGroupId = 0;
};

} // namespace ox
