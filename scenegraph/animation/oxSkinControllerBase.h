#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/animation/oxController.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxBaseGeometry;
class oxNode;

// Deforms the first vertices of a geometry's vertex buffer by bone nodes:
// each vertex is the weighted blend of its offsets carried by the bones'
// world transformations, and its normal, tangent and bitangent follow the
// bones' rotations since initialisation. The skinned data is in world
// coordinates, so the geometry's world transformation is held at the identity.
// Bones and geometry are plain pointers: they must outlive the controller.
// A geometry whose buffer is shorter than the vertex count is skinned only as
// far as its buffer reaches; a bone that is null moves nothing.
class OX_SCENEGRAPH_API oxSkinControllerBase : public oxController {
    OX_DECLARE_RTTI
public:
    // One influence of a vertex: a bone with a non-zero weight.
    struct Bone {
        Wm4::Vector3<float> offset;
        uint64_t boneIndex = 0;
        float weight = 0.0f;
    };

    // weights and offsets hold vertexQuantity rows of boneQuantity entries;
    // shorter arrays are refused by leaving the controller empty.
    oxSkinControllerBase(int vertexQuantity, int boneQuantity, std::vector<oxNode*> bones, std::vector<float> weights,
                         std::vector<Wm4::Vector3<float>> offsets);
    explicit oxSkinControllerBase(const oxSkinControllerBase* source);
    ~oxSkinControllerBase() override;

    int GetVertexQuantity() const { return mVertexQuantity; }
    int GetBoneQuantity() const { return mBoneQuantity; }
    oxNode* GetBone(int bone) const { return mBones[size_t(bone)]; }
    float& Weight(int vertex, int bone) { return mWeights[cell(vertex, bone)]; }
    Wm4::Vector3<float>& Offset(int vertex, int bone) { return mOffsets[cell(vertex, bone)]; }

    bool Update(double applicationTime) override;
    bool PostLink() override { return true; }
    virtual bool isGPUAccelerationEnabled() const { return false; }
    // Drops the bones that no vertex uses, keeping the order of the others.
    void cleanSkinning();

    // Record after the controller part: vertex and bone counts, weights and
    // offsets row by row, one link id per bone. No version gate.
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Counts, weights byte for byte and offsets; not the bones.
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

    // Installed into oxGeometry: whether a controller skins on the GPU.
    static bool isGPUSkinning(const oxController& controller);

    // The per-bone matrices of the last update, one entry per bone, laid out
    // for upload as a palette. Position matrices: the bone's world
    // transformation, 16 floats in column-major order of the column-vector
    // matrix (so row r of the Wm4 matrix is column r: the linear part's
    // columns, then the translation with 1). Normal matrices N carry a bind
    // normal n as N^T n. A bone that is null keeps zero matrices, which move
    // nothing, as on the CPU.
    const std::vector<Wm4::Matrix4<float>>& positionXFormWorldMatrices() const { return mPositionXFormWorldMatrices; }
    const std::vector<Wm4::Matrix3<float>>& normalRotWorldMatrices() const { return mNormalRotWorldMatrices; }

protected:
    oxSkinControllerBase();

    bool initialize();
    bool initPoseMatrices();
    void updatePositionXFormWorldMatrices();
    void updateNormalRotWorldMatrices();
    uint64_t buildVertexToBonesMap();
    virtual void hideBoneGeodes();

    size_t cell(int vertex, int bone) const { return size_t(vertex) * size_t(mBoneQuantity) + size_t(bone); }
    oxBaseGeometry* geometry() const;

    int32_t mVertexQuantity = 0;
    int32_t mBoneQuantity = 0;
    bool mNeedsInitialization = true;
    std::vector<oxNode*> mBones;
    std::vector<float> mWeights;
    std::vector<Wm4::Vector3<float>> mOffsets;
    std::vector<std::vector<Bone>> mVertexToBones;
    std::vector<Wm4::Matrix3<float>> mPoseMatrices;
    std::vector<Wm4::Vector3<float>> mBindNormals;
    std::vector<Wm4::Vector3<float>> mBindTangents;
    std::vector<Wm4::Vector3<float>> mBindBitangents;
    std::vector<Wm4::Matrix3<float>> mNormalRotWorldMatrices;
    std::vector<Wm4::Matrix4<float>> mPositionXFormWorldMatrices;
};

} // namespace ox
