#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/geometry/oxTriMesh.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox {

class oxController;
class oxTexture;

// The general triangle mesh of a scene: geometry flags, a vertex-colour blend
// factor, a transparency class and the shader-variant description the
// renderers select shaders with.
class OX_SCENEGRAPH_API oxGeometry : public oxTriMesh {
    OX_DECLARE_RTTI
public:
    enum TransparencyType : int {
        TT_OPAQUE = 0,
        TT_CUTOUT = 1,        // opacity map used as a cut-out
        TT_BLENDED_MAP = 2,   // opacity map blended
        TT_BLENDED_ALPHA = 3, // material alpha below 1
    };
    // Description bits that updateObjectDescription sets.
    enum DescriptionBits : uint32_t {
        DB_POSITION = 0x1,
        DB_NORMAL = 0x2,
        DB_TANGENT = 0x4,
        DB_BITANGENT = 0x8,
        DB_TCOORD0 = 0x10,
        DB_TCOORD1 = 0x20,
        DB_TCOORD2 = 0x40,
        DB_DIFFUSE_MAP = 0x80,
        DB_BUMP_MAP = 0x100,
        DB_REFLECTION_MAP = 0x200,
        DB_SELF_ILLUM_MAP = 0x400,
        DB_SPECULAR_LEVEL_MAP = 0x800,
        DB_OPACITY_MAP = 0x4000,
        DB_OPACITY_ALPHA_CHANNEL = 0x8000,
        DB_MATERIAL_ALPHA = 0x10000,
        DB_SKINNING = 0x20000,
        DB_LIGHT_MAP = 0x80000,
        DB_SPECULAR_MAP = 0x100000,
        DB_PICKED = 0x200000,
        DB_DECALS = 0x400000,
        DB_GLOW = 0x800000,
    };
    // The metadata type id of decals.
    static constexpr int32_t kDecalMetadataType = 7;

    oxGeometry(oxVertexBuffer* vertices, oxIndexBuffer* indices, bool normals, int tangentMode);
    ~oxGeometry() override = default;

    bool isBone() const { return (mFlags & kBone) != 0; }
    void setBone(bool bone) { setFlag(kBone, bone); }
    bool isPicked() const { return (mFlags & kPicked) != 0; }
    // Marks the node material-dirty so that the renderer rebuilds its description.
    void setPicked(bool picked);
    bool isDiscard() const { return (mFlags & kDiscard) != 0; }
    void setDiscard(bool discard) { setFlag(kDiscard, discard); }
    bool isOccluder() const { return (mFlags & kOccluder) != 0; }
    void setOccluder(bool occluder) { setFlag(kOccluder, occluder); }
    uint16_t getExcludedCutPlaneFlags() const { return uint16_t((mFlags >> 4) & 0xFFFF); }
    void setExcludedCutPlaneFlags(uint16_t flags) { mFlags = (mFlags & ~kCutPlaneMask) | (uint32_t(flags) << 4); }
    float getVertexColorBlend() const { return mVertexColorBlend; }
    void setVertexColorBlend(float blend) { mVertexColorBlend = blend; }

    // From the description bits: meaningful after updateObjectDescription.
    TransparencyType getMeshTransparency() const;
    void updateObjectDescription() override;
    // The key text of the last description (its hash id is getHashId());
    // empty before the first.
    const std::string& getDescriptionKey() const { return mDescriptionKey ? *mDescriptionKey : sEmptyString; }

    // Whether a controller drives GPU skinning; installed by the skin
    // controller classes. Without one no geometry is skinned.
    using SkinningTest = bool (*)(const oxController& controller);
    static void setSkinningTest(SkinningTest test) { msSkinningTest = test; }

    // Normals and tangent space, no invert pass.
    virtual void UpdateMS(bool normals, int tangentMode);
    using oxBaseGeometry::UpdateMS;
    uint32_t setDirtyDown(bool all) override;

    void Load(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Register(oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // Bone, discard and occluder travel; picked, the cut-plane mask and the blend do not.
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxGeometry();

    virtual void oxGeometrySave(oxBaseStream& stream) const;
    virtual int64_t oxGeometryGetDiskUsed(const oxBaseStream& stream) const;
    virtual bool oxGeometryRegister(oxBaseStream&) const { return true; }
    void oxGeometryLoad(oxBaseStream& stream);
    void resetGeometryFlags() { mFlags = kDiscard; }

private:
    static constexpr uint32_t kBone = 0x1;
    static constexpr uint32_t kPicked = 0x2;
    static constexpr uint32_t kDiscard = 0x4;
    static constexpr uint32_t kOccluder = 0x8;
    static constexpr uint32_t kCutPlaneMask = 0xFFFF0;

    void setFlag(uint32_t flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

    static SkinningTest msSkinningTest;

    float mVertexColorBlend = 0.0f;
    uint32_t mFlags = kDiscard;
    // Made by the first description, so that geometry no renderer described
    // takes no room for it.
    std::unique_ptr<std::string> mDescriptionKey;
};

} // namespace ox
