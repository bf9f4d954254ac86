/*
 * Grows an octree from a single root voxel, splitting depth first and evaluating the surface at
 * each new lattice point. Nodes and vertices live in two arrays and refer to each other by index,
 * with the root at node 0 and its corners at vertices 0 to 7. A split may force splits of coarser
 * neighbours first, so the recursion can reach voxels that are already divided. Points on shared
 * faces are taken over from split neighbours, and those on shared edges are also found through a
 * map of edge midpoints.
 */
#include "meshlib/polygonize/oxHierarchicalVoxelizer.h"

#include "meshlib/pointset/oxPointSetQuery.h"
#include "meshlib/pointset/oxPointSetSurface.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using tVoxelNode = oxHierarchicalVoxelizer::tNode;

// Marks a missing neighbour as well as a child's corner that has not been filled in yet.
constexpr std::int32_t kNoEntry = tVoxelNode::kNone;

// Corner pairs (o, m) of the 12 edges: along x, y, then z.
constexpr int kVoxelEdges[12][2] = {{1, 0}, {3, 2}, {5, 4}, {7, 6}, {2, 0}, {3, 1},
                                    {6, 4}, {7, 5}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};

// Faces +x, -x, +y, -y, +z, -z with their children (s0, s1, s2, s3), s0 and
// s3 on the face's diagonal.
constexpr int kVoxelFaceChildren[6][4] = {{1, 3, 5, 7}, {0, 2, 4, 6}, {2, 3, 6, 7},
                                          {0, 1, 4, 5}, {4, 5, 6, 7}, {0, 1, 2, 3}};

Vec3 positionOf(const oxHierarchicalVoxelizer::tVertexData& v)
{
    return Vec3(v.position[0], v.position[1], v.position[2]);
}

} // namespace

oxHierarchicalVoxelizer::oxHierarchicalVoxelizer(const oxPointSetSurface* surface) : mSurface(surface)
{}

void oxHierarchicalVoxelizer::computeVoxelizationImplemented()
{
    const oxVertexBuffer* points = mSurface->getPointSet()->getVertices();
    const int count = points ? points->GetVertexQuantity() : 0;
    if (count <= 0) {
        // No spacing to grow by and nothing to mesh.
        mNodes.clear();
        mVertices.clear();
        mEdgeMidpoints.clear();
        return;
    }
    oxBBox box;
    for (int i = 0; i < count; ++i)
        box.selfExpand(points->Position3(i));
    // The spacing is the radius of the disc each point would cover if the points were spread over
    // the whole box surface, twice this area. For 600 points in a unit cube the half area is 3,
    // the density 100, and the spacing 1 / sqrt(314.16), about 0.056.
    const float area = box.halfArea();
    // Points that all coincide span no area: a unit spacing keeps the box
    // around them finite.
    const float spacing = area > 0.0f ? 1.0f / std::sqrt(3.14159265f * (float(count) * 0.5f) / area) : 1.0f;
    box.selfGrow(4.0f * spacing);
    computeVoxelizationImplemented(box);
}

void oxHierarchicalVoxelizer::computeVoxelizationImplemented(const oxBBox& box)
{
    // The three containers refer to each other by index, so they are emptied together; an old
    // midpoint entry would point to a wrong vertex.
    mNodes.clear();
    mVertices.clear();
    mEdgeMidpoints.clear();

    const Vec3& lo = box.getMinPoint();
    const Vec3& hi = box.getMaxPoint();
    mVertices.resize(8);
    tNode root{};
    for (int k = 0; k < 8; ++k) {
        const Vec3 p((k & 1) ? hi.X() : lo.X(), (k & 2) ? hi.Y() : lo.Y(), (k & 4) ? hi.Z() : lo.Z());
        tVertexData& v = mVertices[size_t(k)];
        v.position[0] = p.X();
        v.position[1] = p.Y();
        v.position[2] = p.Z();
        v.potential = mSurface->computePotential(p);
        v.level = 0;
        // The first eight vertices are made in corner order, so corner k is vertex k.
        root.entries[k] = k;
    }
    for (auto& n : root.neighbours)
        n = kNoEntry;
    root.levelWord = tNode::kLeafBit;
    mNodes.push_back(root);

    resetProgressValue();
    checkAndRecurseSubdivide(0, 0.0f, 1.0f);
}

void oxHierarchicalVoxelizer::checkAndRecurseSubdivide(unsigned node, float progressStart, float progressEnd)
{
    setProgressValue(progressStart);
    const float step = (progressEnd - progressStart) / 8.0f;
    // A neighbour's split may have divided this voxel before its turn came; then only its children
    // remain to be checked. The node is looked up afresh for each child, because the recursion can
    // move the array.
    if (!mNodes[node].isLeaf()) {
        for (int k = 0; k < 8; ++k)
            checkAndRecurseSubdivide(unsigned(mNodes[node].entries[k]), progressStart + float(k) * step,
                                     progressStart + float(k + 1) * step);
        return;
    }
    const unsigned level = mNodes[node].level();
    // Tested before the minimum level, so a maximum of 3 ends the splitting at 3. Forced splits
    // only hit leaves coarser than the one being split, so they cannot exceed the maximum either.
    if (level >= mMaxLevel)
        return;
    oxBBox voxel;
    voxel.selfExpand(positionOf(mVertices[size_t(mNodes[node].entries[0])]));
    voxel.selfExpand(positionOf(mVertices[size_t(mNodes[node].entries[7])]));
    if (level >= mMinLevel && !mSurface->hasHighVarianceInside(voxel))
        return;
    subdivideVoxel(node);
    for (int k = 0; k < 8; ++k)
        checkAndRecurseSubdivide(unsigned(mNodes[node].entries[7 - k]), progressStart + float(k) * step,
                                 progressStart + float(k + 1) * step);
}

// Appends without looking for an existing vertex at that place; callers have to rule out a
// duplicate first.
std::int32_t oxHierarchicalVoxelizer::addMidpoint(std::int32_t a, std::int32_t b, std::uint32_t level)
{
    const Vec3 p = (positionOf(mVertices[size_t(a)]) + positionOf(mVertices[size_t(b)])) * 0.5f;
    tVertexData v{};
    v.position[0] = p.X();
    v.position[1] = p.Y();
    v.position[2] = p.Z();
    v.potential = mSurface->computePotential(p);
    v.level = level;
    mVertices.push_back(v);
    return std::int32_t(mVertices.size() - 1);
}

// The node keeps its corner entries and leaf bit until the last step, since nested splits of its
// neighbours and the midpoints below still read its corners.
void oxHierarchicalVoxelizer::subdivideVoxel(unsigned node)
{
    // Nodes and vertices grow below, and with them move: everything is
    // addressed by index, never held by reference across a call.
    const std::uint32_t level = mNodes[node].level();
    const std::uint32_t childLevel = level + 1;
    const std::int32_t base = std::int32_t(mNodes.size());
    mNodes.resize(mNodes.size() + 8, tNode{});
    const std::int32_t centre = addMidpoint(mNodes[node].entries[0], mNodes[node].entries[7], 0);

    for (int k = 0; k < 8; ++k) {
        tNode& child = mNodes[size_t(base + k)];
        // The leaf bit is added only at the end, when all eight corners are known.
        child.levelWord = childLevel;
        for (auto& e : child.entries)
            e = kNoEntry;
        // Child k shares corner k with the parent and has the parent's centre opposite: child 2
        // gets the parent's corner 2 and, as its corner 5, the centre.
        child.entries[k] = mNodes[node].entries[k];
        child.entries[7 - k] = centre;
        // Along each axis one neighbour is a sibling and the other is the parent's, for now. Child
        // 1 has child 0 at -x and the parent's neighbour at +x.
        for (int axis = 0; axis < 3; ++axis) {
            const int bit = 1 << axis;
            if (k & bit) {
                child.neighbours[2 * axis] = base + (k & ~bit);
                child.neighbours[2 * axis + 1] = mNodes[node].neighbours[2 * axis + 1];
            } else {
                child.neighbours[2 * axis] = mNodes[node].neighbours[2 * axis];
                child.neighbours[2 * axis + 1] = base + (k | bit);
            }
        }
    }

    for (int face = 0; face < 6; ++face) {
        const std::int32_t e = mNodes[node].neighbours[face];
        if (e == kNoEntry)
            continue;
        // Selects the four children on this face: face 3 (+y) gives axis 1 and bit 2, hence
        // children 2, 3, 6 and 7.
        const int axis = face / 2;
        const int bit = 1 << axis;
        const int side = (face & 1) ? bit : 0;
        // A neighbour that is already split has made the points on this face. The facing children
        // are linked both ways and their four shared corners copied, mirrored across the face: at
        // +x, corner 1 of child 1 is corner 0 of the facing child 0.
        if (!mNodes[size_t(e)].isLeaf()) {
            for (int k = 0; k < 8; ++k) {
                if ((k & bit) != side)
                    continue;
                const std::int32_t facing = mNodes[size_t(e)].entries[k ^ bit];
                mNodes[size_t(base + k)].neighbours[face] = facing;
                mNodes[size_t(facing)].neighbours[face ^ 1] = base + k;
                for (int c = 0; c < 8; ++c)
                    if ((c & bit) == side)
                        mNodes[size_t(base + k)].entries[c] = mNodes[size_t(facing)].entries[c ^ bit];
            }
        } else if (mNodes[size_t(e)].level() < level) {
            // The recursion ends because each forced split goes to a strictly coarser leaf.
            subdivideVoxel(unsigned(e));
            // Splitting e has made its child on this side our neighbour.
            const std::int32_t after = mNodes[node].neighbours[face];
            for (int k = 0; k < 8; ++k)
                if ((k & bit) == side)
                    mNodes[size_t(base + k)].neighbours[face] = after;
        }
    }

    // Voxels that share only an edge with this one are the neighbours of its
    // face neighbours: they too may be no coarser than one level up.
    for (int face = 0; face < 6; ++face) {
        const std::int32_t f = mNodes[node].neighbours[face];
        if (f == kNoEntry)
            continue;
        for (int j = 0; j < 6; ++j) {
            // Going through +x and then +y, for example, reaches the voxel across the edge between
            // those faces. Entries are read again each time, as a split changes them.
            const std::int32_t g = mNodes[size_t(f)].neighbours[j];
            if (g != kNoEntry && mNodes[size_t(g)].isLeaf() && mNodes[size_t(g)].level() < level)
                subdivideVoxel(unsigned(g));
        }
    }

    for (const auto& edge : kVoxelEdges) {
        const int o = edge[0], m = edge[1];
        // Already filled in from a split face neighbour.
        if (mNodes[size_t(base + o)].entries[m] != kNoEntry)
            continue;
        const std::int32_t a = mNodes[node].entries[o], b = mNodes[node].entries[m];
        // The voxel diagonally across an edge shares no face with this one, so a midpoint it has
        // made can only be found by the edge's two end vertices.
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto found = mEdgeMidpoints.find(key);
        std::int32_t mid;
        if (found == mEdgeMidpoints.end()) {
            mid = addMidpoint(a, b, childLevel);
            mEdgeMidpoints.emplace(key, mid);
        } else {
            mid = found->second;
        }
        // Just two children touch an edge's midpoint: on edge (1, 0) it is corner 0 of child 1 and
        // corner 1 of child 0.
        mNodes[size_t(base + o)].entries[m] = mid;
        mNodes[size_t(base + m)].entries[o] = mid;
    }

    // Face centres need no map, since only the voxel across the face shares them and its points
    // were copied above. On the +x face the centre is corner 7 of child 1, 5 of child 3, 3 of
    // child 5 and 1 of child 7.
    for (const auto& s : kVoxelFaceChildren) {
        if (mNodes[size_t(base + s[0])].entries[s[3]] != kNoEntry)
            continue;
        const std::int32_t mid = addMidpoint(mNodes[node].entries[s[0]], mNodes[node].entries[s[3]], childLevel);
        mNodes[size_t(base + s[0])].entries[s[3]] = mid;
        mNodes[size_t(base + s[1])].entries[s[2]] = mid;
        mNodes[size_t(base + s[2])].entries[s[1]] = mid;
        mNodes[size_t(base + s[3])].entries[s[0]] = mid;
    }

    // Must come last: from here on the entries are children instead of corners. The reference can
    // be held because no array grows any more.
    tNode& parent = mNodes[node];
    for (int k = 0; k < 8; ++k) {
        parent.entries[k] = base + k;
        mNodes[size_t(base + k)].levelWord = childLevel | tNode::kLeafBit;
    }
    parent.levelWord = level;
}

} // namespace ox
