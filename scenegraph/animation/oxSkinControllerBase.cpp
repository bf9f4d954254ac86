/*
 * Deforms a geometry's vertices on the CPU by blending bone transformations, and keeps the same
 * bones as matrix palettes. Weights and offsets are dense vertex-by-bone tables; a sparse list of
 * non-zero influences per vertex is derived from them and is what the blend reads. The first
 * successful Update captures the bind pose and the bind normals, and later updates compute from
 * that capture rather than from the previous frame's result. Streaming takes two steps: Load reads
 * the tables and records bone ids, then Link turns the ids into pointers.
 */
#include "scenegraph/animation/oxSkinControllerBase.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ox {

OX_IMPLEMENT_RTTI(oxSkinControllerBase, "oxCore.oxSkinControllerBase", oxController)
OX_IMPLEMENT_FACTORY(oxSkinControllerBase)

using Wm4::Matrix3;
using Wm4::Vector3;

namespace {

// The linear part of a transformation (scale included), column-vector layout.
Matrix3<float> linearPart(const oxGenericTransformation<float>& t)
{
    // The images of the three unit axes, taken without translation, become the columns; the last
    // argument selects columns rather than rows.
    return Matrix3<float>(t.ApplyForward(Vector3<float>(1, 0, 0), false), t.ApplyForward(Vector3<float>(0, 1, 0), false),
                          t.ApplyForward(Vector3<float>(0, 0, 1), false), true);
}

// A degenerate blend becomes the zero vector rather than a NaN.
Vector3<float> normalised(const Vector3<float>& v)
{
    const float length = v.Length();
    const float inverse = 1.0f / length;
    // Testing the inverse as well catches lengths too small to invert: 1e-39 is not zero, yet its
    // inverse 1e39 exceeds the float range and becomes infinite.
    if (length == 0.0f || !std::isfinite(inverse))
        return Vector3<float>(0, 0, 0);
    return v * inverse;
}

// Sets culling mode 1 on the geometries reached from the given spatial, itself included. A
// geometry ends its branch, so nothing is looked for beneath it.
void hideGeometryBelow(oxSpatial* spatial)
{
    // An explicit stack: a deep bone chain must not exhaust the call stack.
    std::vector<oxSpatial*> stack{spatial};
    while (!stack.empty()) {
        oxSpatial* current = stack.back();
        stack.pop_back();
        if (oxBaseGeometry* geometry = oxStaticCast<oxBaseGeometry>(current)) {
            geometry->setCullingMode(1);
            continue;
        }
        if (oxNode* node = oxStaticCast<oxNode>(current))
            for (int i = node->getNbChildren() - 1; i >= 0; --i)
                if (oxSpatial* child = node->getChild(i))
                    stack.push_back(child);
    }
}

// The constructor of the namespace-scope object runs during static initialisation, so oxGeometry
// receives its skinning test without an explicit setup call.
struct SkinningTestInstaller {
    SkinningTestInstaller() { oxGeometry::setSkinningTest(&oxSkinControllerBase::isGPUSkinning); }
} gInstaller;

} // namespace

// Both counts stay zero. initPoseMatrices() refuses such a controller, so Update skins nothing
// until Load, Clone or a derived class fills the tables.
oxSkinControllerBase::oxSkinControllerBase() = default;

oxSkinControllerBase::oxSkinControllerBase(int vertexQuantity, int boneQuantity, std::vector<oxNode*> bones,
                                           std::vector<float> weights, std::vector<Vector3<float>> offsets)
{
    // The product is taken in 64 bits because two large int counts can overflow 32. For 3 vertices
    // and 2 bones it is 6, so at least 6 weights, 6 offsets and 2 bones are required.
    const uint64_t cells = uint64_t(vertexQuantity > 0 ? vertexQuantity : 0) * uint64_t(boneQuantity > 0 ? boneQuantity : 0);
    if (vertexQuantity <= 0 || boneQuantity <= 0 || bones.size() < size_t(boneQuantity) || weights.size() < cells ||
        offsets.size() < cells)
        return;
    mVertexQuantity = vertexQuantity;
    mBoneQuantity = boneQuantity;
    // Surplus entries are cut off so that the array sizes match the counts exactly; Save and
    // Equals walk the arrays by their size and rely on this.
    bones.resize(size_t(boneQuantity));
    weights.resize(cells);
    offsets.resize(cells);
    mBones = std::move(bones);
    mWeights = std::move(weights);
    mOffsets = std::move(offsets);
    buildVertexToBonesMap();
}

// Bones are shared with the source by pointer, not duplicated. The attached geometry and the bind
// pose are not taken over, so the new controller initialises itself on its own first Update.
oxSkinControllerBase::oxSkinControllerBase(const oxSkinControllerBase* source)
{
    if (!source)
        return;
    mVertexQuantity = source->mVertexQuantity;
    mBoneQuantity = source->mBoneQuantity;
    mBones = source->mBones;
    mWeights = source->mWeights;
    mOffsets = source->mOffsets;
    buildVertexToBonesMap();
}

oxSkinControllerBase::~oxSkinControllerBase() = default;

bool oxSkinControllerBase::isGPUSkinning(const oxController& controller)
{
    const oxSkinControllerBase* skin = oxStaticCast<oxSkinControllerBase>(&controller);
    return skin && skin->isGPUAccelerationEnabled();
}

oxBaseGeometry* oxSkinControllerBase::geometry() const
{
    return oxStaticCast<oxBaseGeometry>(GetObject());
}

// Turns each row of the weight table into a list of its non-zero influences and returns the
// longest list's length. A row of 0.7, 0, 0.3 gives two entries, for bones 0 and 2. The entries
// are copies: a value changed through Weight() or Offset() reaches the blend only after this has
// run again.
uint64_t oxSkinControllerBase::buildVertexToBonesMap()
{
    mVertexToBones.clear();
    // Without bones no vertex has an influence, and a stream's vertex count
    // then rests on no stored byte: sizing the lists by it would let a few
    // bytes claim gigabytes. A vertex past the lists blends no bone.
    if (mBoneQuantity <= 0)
        return 0;
    mVertexToBones.resize(size_t(mVertexQuantity));
    uint64_t longest = 0;
    for (int v = 0; v < mVertexQuantity; ++v) {
        std::vector<Bone>& list = mVertexToBones[size_t(v)];
        for (int b = 0; b < mBoneQuantity; ++b) {
            const float w = mWeights[cell(v, b)];
            if (w != 0.0f) // a NaN weight counts as an influence
                list.push_back(Bone{mOffsets[cell(v, b)], uint64_t(b), w});
        }
        list.shrink_to_fit();
        longest = std::max<uint64_t>(longest, list.size());
    }
    return longest;
}

// Builds narrower tables from the used columns. With three bones of which bone 1 is unused, used
// holds 0 and 2, and the weight at v * 3 + 2 moves to v * 2 + 1.
void oxSkinControllerBase::cleanSkinning()
{
    std::vector<int> used;
    for (int b = 0; b < mBoneQuantity; ++b)
        for (int v = 0; v < mVertexQuantity; ++v)
            if (mWeights[cell(v, b)] != 0.0f) {
                used.push_back(b);
                break;
            }
    const size_t width = used.size();
    std::vector<oxNode*> bones(width);
    std::vector<float> weights(size_t(mVertexQuantity) * width);
    std::vector<Vector3<float>> offsets(size_t(mVertexQuantity) * width);
    for (size_t k = 0; k < width; ++k) {
        bones[k] = mBones[size_t(used[k])];
        for (int v = 0; v < mVertexQuantity; ++v) {
            weights[size_t(v) * width + k] = mWeights[cell(v, used[k])];
            offsets[size_t(v) * width + k] = mOffsets[cell(v, used[k])];
        }
    }
    mBones = std::move(bones);
    mWeights = std::move(weights);
    mOffsets = std::move(offsets);
    // The count is also the row stride in cell(), so it may change only once everything has been
    // copied out of the old tables. The influence lists store bone indices, which have shifted,
    // and are therefore rebuilt last.
    mBoneQuantity = int32_t(width);
    buildVertexToBonesMap();
}

// Fails without a geometry, bones or vertices; Update then tries again on its next call.
bool oxSkinControllerBase::initialize()
{
    oxBaseGeometry* target = geometry();
    if (!target)
        return false;
    // The identity must be in place before initPoseMatrices() runs, since that measures the bones
    // relative to this transformation.
    target->editWorldTransform(true).MakeIdentity();
    target->setSpatialControlled(true);
    // For these matrix constructors true asks for the zero matrix, not the identity, so a null
    // bone's entry contributes nothing.
    mNormalRotWorldMatrices.assign(size_t(mBoneQuantity), Matrix3<float>(true));
    mPositionXFormWorldMatrices.assign(size_t(mBoneQuantity), Wm4::Matrix4<float>(true));
    return initPoseMatrices();
}

bool oxSkinControllerBase::initPoseMatrices()
{
    if (!oxController::Update(0.0))
        return false;
    oxBaseGeometry* target = geometry();
    if (mBoneQuantity == 0 || mVertexQuantity == 0 || !target)
        return false;
    oxGenericTransformation<float> inverseGeometry;
    target->getWorldTransform().Inverse(inverseGeometry);
    mPoseMatrices.assign(size_t(mBoneQuantity), Matrix3<float>(true));
    for (int b = 0; b < mBoneQuantity; ++b) {
        if (!mBones[size_t(b)])
            continue;
        oxGenericTransformation<float> relative;
        // The bone's pose in the geometry's frame at bind time. Only the linear part is kept,
        // since directions are not affected by translation.
        relative.Product(inverseGeometry, mBones[size_t(b)]->getWorldTransform());
        mPoseMatrices[size_t(b)] = linearPart(relative);
    }
    // Update overwrites the buffer's normals, tangents and bitangents, so the originals are copied
    // here. Without the copies each frame would rotate the already rotated vectors of the frame
    // before.
    mBindNormals.clear();
    mBindTangents.clear();
    mBindBitangents.clear();
    if (const oxVertexBuffer* vb = target->getVertexBuffer()) {
        const oxAttributes& attributes = vb->GetAttributes();
        const int reach = std::min(mVertexQuantity, vb->GetVertexQuantity());
        for (int i = 0; i < reach; ++i) {
            if (attributes.HasNormal())
                mBindNormals.push_back(vb->Normal3(i));
            if (attributes.HasTangent())
                mBindTangents.push_back(vb->Tangent3(i));
            if (attributes.HasBitangent())
                mBindBitangents.push_back(vb->Bitangent3(i));
        }
    }
    return true;
}

void oxSkinControllerBase::updatePositionXFormWorldMatrices()
{
    // Resizing keeps existing entries and adds zero matrices, so a bone that is null from the
    // start keeps its zero matrix.
    mPositionXFormWorldMatrices.resize(size_t(mBoneQuantity), Wm4::Matrix4<float>(true));
    for (int b = 0; b < mBoneQuantity; ++b)
        if (const oxNode* bone = mBones.size() > size_t(b) ? mBones[size_t(b)] : nullptr)
            // The row-vector homogeneous form is, entry for entry, the
            // column-major array of the column-vector matrix.
            bone->getWorldTransform().GetHomogeneous(mPositionXFormWorldMatrices[size_t(b)]);
}

// Each matrix is the bind pose times the inverse of the current bone transformation. Its transpose
// is the inverse transpose of the bone's motion since binding, which keeps normals perpendicular
// under scaling. For a bone bound at the identity and then stretched by 2 along x, the matrix is
// diag(0.5, 1, 1), and a normal (1, 1, 0) becomes (0.5, 1, 0) before normalisation.
void oxSkinControllerBase::updateNormalRotWorldMatrices()
{
    mNormalRotWorldMatrices.resize(size_t(mBoneQuantity), Matrix3<float>(true));
    for (int b = 0; b < mBoneQuantity; ++b) {
        if (size_t(b) >= mBones.size() || !mBones[size_t(b)] || size_t(b) >= mPoseMatrices.size())
            continue;
        oxGenericTransformation<float> inverse;
        mBones[size_t(b)]->getWorldTransform().Inverse(inverse);
        mNormalRotWorldMatrices[size_t(b)] = mPoseMatrices[size_t(b)] * linearPart(inverse);
    }
}

bool oxSkinControllerBase::Update(double applicationTime)
{
    // Initialisation is retried on each call until it succeeds, so a controller may be updated
    // before its geometry is attached.
    if (mNeedsInitialization && initialize())
        mNeedsInitialization = false;
    if (!oxController::Update(applicationTime))
        return false;
    oxBaseGeometry* target = geometry();
    if (!target || mNeedsInitialization)
        return true;
    // The palettes are refreshed before the buffer is looked up, so they follow the bones even
    // when the geometry has no vertex buffer. The normal matrices must be current before they are
    // transposed below.
    updatePositionXFormWorldMatrices();
    updateNormalRotWorldMatrices();
    oxPointer<oxVertexBuffer> vb = target->getVertexBuffer();
    if (!vb)
        return true;
    const oxAttributes& attributes = vb->GetAttributes();
    // A stream may claim more vertices than the buffer holds: writes stop at
    // the buffer's end, and the bind data stops where it did at initialisation.
    const int reach = std::min(mVertexQuantity, vb->GetVertexQuantity());
    // A channel is blended only if its bind copy covers the whole range. With 100 bind normals and
    // a reach of 120, the buffer's normals are left as they are.
    const bool normals = attributes.HasNormal() && mBindNormals.size() >= size_t(reach);
    const bool tangents = attributes.HasTangent() && mBindTangents.size() >= size_t(reach);
    const bool bitangents = attributes.HasBitangent() && mBindBitangents.size() >= size_t(reach);
    // Transposed once per bone here rather than once per influence inside the vertex loop.
    std::vector<Matrix3<float>> carry(mNormalRotWorldMatrices.size());
    for (size_t b = 0; b < carry.size(); ++b)
        carry[b] = mNormalRotWorldMatrices[b].Transpose();
    // A named empty list lets the conditional in the loop yield a reference in both cases, so no
    // influence list is copied per vertex.
    static const std::vector<Bone> kNoInfluence;
    for (int i = 0; i < reach; ++i) {
        Vector3<float> position(0, 0, 0);
        Vector3<float> normal(0, 0, 0);
        Vector3<float> tangent(0, 0, 0);
        Vector3<float> bitangent(0, 0, 0);
        for (const Bone& influence : size_t(i) < mVertexToBones.size() ? mVertexToBones[size_t(i)] : kNoInfluence) {
            // Bones are absent until a load is linked.
            const oxNode* bone = influence.boneIndex < mBones.size() ? mBones[influence.boneIndex] : nullptr;
            if (!bone)
                continue;
            // Weights are applied as stored, without dividing by their sum. Carried points (4, 0,
            // 0) and (0, 8, 0) with weights 0.75 and 0.25 give (3, 2, 0); weights that do not add
            // up to 1 scale the result.
            position += bone->getWorldTransform().ApplyForward(influence.offset, true) * influence.weight;
            const Matrix3<float>& n = carry[influence.boneIndex];
            if (normals)
                normal += (n * mBindNormals[size_t(i)]) * influence.weight;
            if (tangents)
                tangent += (n * mBindTangents[size_t(i)]) * influence.weight;
            if (bitangents)
                bitangent += (n * mBindBitangents[size_t(i)]) * influence.weight;
        }
        // Written even when no bone contributed, in which case the vertex lands on the origin.
        vb->Position3(i) = position;
        if (normals)
            vb->Normal3(i) = normalised(normal);
        if (tangents)
            vb->Tangent3(i) = normalised(tangent);
        if (bitangents)
            vb->Bitangent3(i) = normalised(bitangent);
    }
    vb->release();
    target->UpdateMS(!attributes.HasNormal(), false, -2);
    return true;
}

void oxSkinControllerBase::hideBoneGeodes()
{
    for (oxNode* bone : mBones)
        if (bone)
            hideGeometryBelow(bone);
}

void oxSkinControllerBase::Load(oxBaseStream& stream, oxLink* link)
{
    oxController::Load(stream, link);
    int32_t vertices = 0;
    int32_t bones = 0;
    stream.Read(vertices);
    stream.Read(bones);
    // 64-bit products: 2^31 x 2^31 cells overflow 32 bits. Each cell costs 16
    // bytes (a weight and an offset) and each bone 8 (its link id); all of it
    // must still be in the stream before anything is allocated.
    const int64_t cells = int64_t(vertices) * int64_t(bones);
    // The offsets are read in one call counted in int.
    const bool representable = vertices >= 0 && bones >= 0 && cells <= std::numeric_limits<int>::max();
    // The need is counted in units of 8 bytes: two per cell and one per bone. 4 vertices and 2
    // bones make 8 cells, so 18 units or 144 bytes. Each sign is tested separately because two
    // negative counts have a positive product.
    if (!stream.CheckRemaining(representable ? cells * 2 + bones : -1, 8))
        return;
    // The members change only after the check, so a refused record leaves the counts as they were
    // and Link asks for no more bones than were registered here.
    mVertexQuantity = vertices;
    mBoneQuantity = bones;
    mWeights.resize(size_t(cells));
    mOffsets.resize(size_t(cells));
    if (cells > 0) {
        for (int64_t c = 0; c < cells; ++c)
            stream.Read(mWeights[size_t(c)]);
        stream.Read(int(cells), mOffsets.data());
    }
    for (int b = 0; b < bones; ++b) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        // Registered as weak references, matching the plain pointers in mBones. Link resolves them
        // in this same order.
        stream.addObjectReference(link, id, oxLinkKind::Weak);
    }
    // Possible before the bones exist, because the lists hold bone indices and need only the
    // weights and offsets.
    buildVertexToBonesMap();
}

// The base class goes first here as it does in Load, so that references are resolved in the order
// they were added.
void oxSkinControllerBase::Link(oxBaseStream& stream, oxLink* link)
{
    oxController::Link(stream, link);
    mBones.assign(size_t(mBoneQuantity), nullptr);
    for (int b = 0; b < mBoneQuantity; ++b)
        mBones[size_t(b)] = stream.ResolveLink<oxNode>(link);
}

bool oxSkinControllerBase::Register(oxBaseStream& stream) const
{
    if (!oxController::Register(stream))
        return false;
    // Null bones are skipped here, but Save still writes an id for them, so the number of ids
    // matches the bone count.
    for (oxNode* bone : mBones)
        if (bone)
            bone->Register(stream);
    return true;
}

// The order of writes has to mirror Load exactly: counts, weights, offsets, bone ids.
void oxSkinControllerBase::Save(oxBaseStream& stream) const
{
    oxController::Save(stream);
    stream.Write(mVertexQuantity);
    stream.Write(mBoneQuantity);
    for (float w : mWeights)
        stream.Write(w);
    if (!mOffsets.empty())
        stream.Write(int(mOffsets.size()), mOffsets.data());
    for (const oxNode* bone : mBones)
        stream.Write(static_cast<const oxRttiInterface*>(bone));
}

int64_t oxSkinControllerBase::GetDiskUsed(const oxBaseStream& stream) const
{
    // The two counts take 8 bytes, each cell 16 and each bone id 8. 100 vertices and 4 bones add 8
    // + 4 * 1608 = 6440 bytes to the base part.
    return oxController::GetDiskUsed(stream) + 8 + int64_t(mBoneQuantity) * (int64_t(mVertexQuantity) * 16 + 8);
}

bool oxSkinControllerBase::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxController::Equals(other))
        return false;
    const oxSkinControllerBase* skin = static_cast<const oxSkinControllerBase*>(other);
    if (skin->mVertexQuantity != mVertexQuantity || skin->mBoneQuantity != mBoneQuantity)
        return false;
    // Comparing bytes makes equal NaN patterns match and 0.0 differ from -0.0. Equal counts,
    // checked above, ensure both arrays have the same length.
    if (!mWeights.empty() && std::memcmp(mWeights.data(), skin->mWeights.data(), mWeights.size() * sizeof(float)) != 0)
        return false;
    // Offsets are compared by value instead: 0.0 equals -0.0, and a NaN makes the controllers
    // unequal, even a controller compared with itself.
    for (size_t c = 0; c < mOffsets.size(); ++c)
        for (int k = 0; k < 3; ++k)
            if (!(mOffsets[c][k] == skin->mOffsets[c][k]))
                return false;
    return true;
}

// Fills the given target, or creates one when it is null; a target of an unrelated type is
// refused. The clone refers to the same bone nodes as this controller.
bool oxSkinControllerBase::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxSkinControllerBase;
    else if (!target->IsDerived(TYPE))
        return false;
    if (!oxController::Clone(target))
        return false;
    oxSkinControllerBase* clone = static_cast<oxSkinControllerBase*>(target);
    if (clone == this)
        return true;
    clone->mVertexQuantity = mVertexQuantity;
    clone->mBoneQuantity = mBoneQuantity;
    clone->mWeights = mWeights;
    clone->mOffsets = mOffsets;
    clone->mBones = mBones;
    // The influence lists are derived data, rebuilt from the copied tables rather than copied.
    clone->buildVertexToBonesMap();
    return true;
}

} // namespace ox
