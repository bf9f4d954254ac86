/*
 * Builds a binary tree over a mesh's triangles by repeated median splits. Each node gets its model
 * bound and a split line from the creator registered for the bound type, orders its index range
 * about the median along that line and hands the two halves to its children. Two index arrays swap
 * roles from level to level, so what a node writes is what its children read. Creators must be
 * registered before a tree is constructed, and world bounds follow the mesh only when
 * UpdateWorldBound is called, node by node.
 */
#include "scenegraph/bounds/oxBoundingVolumeTree.h"

#include "scenegraph/bounds/detail/oxBVTreeMeshData.h"
#include "scenegraph/bounds/detail/oxCPUDataLease.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <algorithm>
#include <numeric>

namespace ox {

oxBoundingVolumeTree::CreateModelBoundFn oxBoundingVolumeTree::ms_aoCreateModelBound[2] = {nullptr, nullptr};
oxBoundingVolumeTree::CreateWorldBoundFn oxBoundingVolumeTree::ms_aoCreateWorldBound[2] = {nullptr, nullptr};

oxBoundingVolumeTree::oxBoundingVolumeTree(int bvType, const oxTriMesh* mesh, int maxTrianglesPerLeaf,
                                           bool storeInteriorTriangles)
    : mMesh(mesh)
{
    // Leaving here keeps both bounds null, which is why UpdateWorldBound tests them.
    if (!mesh || bvType < 0 || bvType > 1 || !ms_aoCreateModelBound[bvType] || !ms_aoCreateWorldBound[bvType])
        return;
    // The CPU copies are needed only while building: copies loaded here go again.
    detail::oxCPUDataLease vertices(mesh->getVertexBuffer());
    detail::oxCPUDataLease indices(mesh->getIndexBuffer());
    detail::oxBVTreeMeshData data;
    if (!data.read(mesh)) {
        // With no triangles to fit, the model bound also comes from the world creator, which takes
        // no geometry.
        mModelBound = ms_aoCreateWorldBound[bvType]();
        mWorldBound = ms_aoCreateWorldBound[bvType]();
        return;
    }
    const int n = int(data.triangles.size());
    std::vector<int> input = data.triangles;
    std::vector<int> output(size_t(n), 0);
    std::vector<oxProjectionInfo> scratch;
    scratch.reserve(size_t(n));
    // The leaf limit is raised to at least 1: with 0, a one-triangle range would split into itself
    // and an empty half, and the recursion would not end.
    BuildTree(bvType, data, std::max(1, maxTrianglesPerLeaf), storeInteriorTriangles, 0, n - 1, input.data(),
              output.data(), scratch);
}

oxBoundingVolumeTree::~oxBoundingVolumeTree() = default;

void oxBoundingVolumeTree::BuildTree(int bvType, detail::oxBVTreeMeshData& data, int maxPerLeaf,
                                     bool storeInterior, int i0, int i1, int* input, int* output,
                                     std::vector<oxProjectionInfo>& scratch)
{
    Wm4::Line3<float> line;
    mModelBound = ms_aoCreateModelBound[bvType](data, i0, i1, input, line);
    mWorldBound = ms_aoCreateWorldBound[bvType]();
    // The range is inclusive, so i1 - i0 is the count less one. With a limit of 2, range 4..5
    // gives 1 and becomes a leaf, while 4..6 gives 2 and splits.
    if (i1 - i0 < maxPerLeaf || storeInterior)
        mTriangles.assign(input + i0, input + i1 + 1);
    if (i1 - i0 < maxPerLeaf)
        return;
    int j0 = 0, j1 = 0;
    SplitTriangles(data, i0, i1, input, j0, j1, output, line, scratch);
    mLChild.reset(new oxBoundingVolumeTree(mMesh));
    // The arrays are passed swapped. The left subtree may overwrite its part of input because the
    // right one reads a separate range, and this node's own list was copied above.
    mLChild->BuildTree(bvType, data, maxPerLeaf, storeInterior, i0, j0, output, input, scratch);
    mRChild.reset(new oxBoundingVolumeTree(mMesh));
    mRChild->BuildTree(bvType, data, maxPerLeaf, storeInterior, j1, i1, output, input, scratch);
}

int oxBoundingVolumeTree::Compare(const oxProjectionInfo& a, const oxProjectionInfo& b)
{
    if (a.m_fProjection < b.m_fProjection)
        return -1;
    if (a.m_fProjection > b.m_fProjection)
        return +1;
    return 0;
}

void oxBoundingVolumeTree::SplitTriangles(const detail::oxBVTreeMeshData& data, int i0, int i1, const int* input,
                                          int& j0, int& j1, int* output, const Wm4::Line3<float>& line,
                                          std::vector<oxProjectionInfo>& scratch)
{
    scratch.clear();
    for (int k = i0; k <= i1; ++k) {
        const int t = input[k];
        scratch.push_back({t, line.Direction.Dot(data.centroids[size_t(t)] - line.Origin)});
    }
    const int count = int(scratch.size());
    // For range 10..14 the median is 2, so 10..12 go left and 13..14 right; an odd count puts the
    // extra triangle left. Two or more triangles leave neither half empty.
    const int median = (count - 1) / 2;
    // Selecting the median suffices for the split: the halves need no order,
    // which keeps a level of the build linear in its triangles.
    std::nth_element(scratch.begin(), scratch.begin() + median, scratch.end(),
                     [](const oxProjectionInfo& a, const oxProjectionInfo& b) { return Compare(a, b) < 0; });
    for (int k = 0; k <= median; ++k)
        output[i0 + k] = scratch[size_t(k)].m_iTriangle;
    for (int k = median + 1, slot = i1; k < count; ++k, --slot)
        output[slot] = scratch[size_t(k)].m_iTriangle;
    j0 = i0 + median;
    j1 = j0 + 1;
}

void oxBoundingVolumeTree::UpdateWorldBound()
{
    if (mModelBound && mWorldBound && mMesh)
        mModelBound->TransformBy(mMesh->getWorldTransform(), mWorldBound.get());
}

} // namespace ox
