/*
 * Builds an adaptive octree by sampling a potential field on a grid in each visited cell and
 * fitting vertices to those samples. Control starts in init, which drops the old tree, fixes the
 * normalised frame and fills a tInitContext, then recurses depth first: a cell is sampled, fitted,
 * and either finished as a leaf or split in eight. The cells share one set of sample arrays in
 * that context, so whatever must outlast a cell is first copied to the vertex table, the corner
 * table, the point cache or the grid shared with its children. The two tables and the tree live
 * until the next init, a move or destruction.
 */
#include "meshlib/dualoctree/oxDualOctree.h"

#include "meshlib/dualoctree/oxDualContouring.h"
#include "meshlib/dualoctree/oxDualOctreeInit.h"
#include "meshlib/dualoctree/oxPotentialField.h"

#include "addons/box/oxBBox.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace ox {

namespace {

// Slots of the point cache: the depth-first build meets most points again
// within a few hundred cells.
constexpr unsigned kPointCacheBits = 18;

} // namespace

// Works bottom up: each child frees its own subtree before the array holding it is deleted. The
// node passed in is not deleted, so its owner still has to free it, as releaseTree does for the
// root.
void releaseOctreeChildren(oxDualOctreeNode& node)
{
    if (!node.hasChildren())
        return;
    oxDualOctreeNode* children = node.getChildNodes();
    for (unsigned c = 0; c < 8; ++c)
        releaseOctreeChildren(children[c]);
    delete[] children;
    node.setChildNodes(nullptr);
}

// Goes through setMaxLevel so that the clamp also holds for the constructor's argument.
oxDualOctree::oxDualOctree(unsigned maxLevel)
{
    setMaxLevel(maxLevel);
}

oxDualOctree::~oxDualOctree()
{
    releaseTree();
}

// Taking the root by exchange leaves the source with a null root, so its destructor has no nodes
// to delete. The source keeps its field pointer, but with the corner table gone sampledCornerValue
// returns false there.
oxDualOctree::oxDualOctree(oxDualOctree&& other) noexcept
    : oxProgressMonitorable(other),
      mRoot(std::exchange(other.mRoot, nullptr)),
      mMaxLevel(other.mMaxLevel),
      mPrecision(other.mPrecision),
      mVertexTable(std::move(other.mVertexTable)),
      mCornerValues(std::move(other.mCornerValues)),
      mSampledField(other.mSampledField),
      mOffset(other.mOffset),
      mHalfExtent(other.mHalfExtent),
      mSamplesPerVoxelEdge(other.mSamplesPerVoxelEdge)
{}

oxDualOctree& oxDualOctree::operator=(oxDualOctree&& other) noexcept
{
    // Without this test a self-move would release the tree and then take over the null root.
    if (this != &other) {
        releaseTree();
        oxProgressMonitorable::operator=(other);
        mRoot = std::exchange(other.mRoot, nullptr);
        mMaxLevel = other.mMaxLevel;
        mPrecision = other.mPrecision;
        mVertexTable = std::move(other.mVertexTable);
        mCornerValues = std::move(other.mCornerValues);
        mSampledField = other.mSampledField;
        mOffset = other.mOffset;
        mHalfExtent = other.mHalfExtent;
        mSamplesPerVoxelEdge = other.mSamplesPerVoxelEdge;
    }
    return *this;
}

// Takes effect at the next init; a tree already built keeps its depth.
void oxDualOctree::setMaxLevel(unsigned maxLevel)
{
    if (maxLevel > kDeepestLevel) {
        std::cout << "dual octree: max level " << maxLevel << " clamped to " << kDeepestLevel
                  << ", the deepest whose point keys fit 16 bits" << std::endl;
        maxLevel = kDeepestLevel;
    }
    mMaxLevel = maxLevel;
}

std::size_t oxDualOctree::vertexTableBuckets(unsigned maxLevel)
{
    // The shift is log2 of 16 * 4^maxLevel: level 5 gives 14, so 16384 buckets, and level 10 gives
    // 24, which already reaches kVertexTableSize. Deeper levels return the cap before anything is
    // shifted.
    const unsigned shift = 4 + 2 * std::min(maxLevel, kDeepestLevel);
    return shift >= 24 ? kVertexTableSize : std::min(kVertexTableSize, std::size_t(1) << shift);
}

void oxDualOctree::releaseTree()
{
    if (mRoot) {
        releaseOctreeChildren(*mRoot);
        delete mRoot;
        mRoot = nullptr;
    }
    mVertexTable.reset();
    mCornerValues.reset();
    mSampledField = nullptr;
}

bool oxDualOctree::sampledCornerValue(const oxPotentialFieldInterface& field, const tVertexKey& key,
                                      float& value) const
{
    // The field is compared by address, so an equal field held in another object counts as a
    // different one.
    if (!mCornerValues || &field != mSampledField)
        return false;
    const auto it = mCornerValues->find(key);
    if (it == mCornerValues->end())
        return false;
    value = it.value();
    return true;
}

void oxDualOctree::init(const oxPotentialFieldInterface& field, const oxBBox& box, unsigned batchLevel)
{
    releaseTree();
    mRoot = new oxDualOctreeNode();
    oxBBox::tAxis axis;
    // The longest side sets the cube: a box of 2 by 4 by 6 gives a half extent of 3, and the
    // shorter sides are padded equally about the box's centre.
    mHalfExtent = 0.5f * box.getMaxExtent(axis);
    mOffset = (box.getMinPoint() + box.getMaxPoint()) * 0.5f;
    mVertexTable = std::make_unique<tVertexTable>(vertexTableBuckets(mMaxLevel));
    // Fewer corners than face and edge keys: a leaf shares each with up to
    // seven others.
    mCornerValues = std::make_unique<tCornerValues>(std::max<std::size_t>(vertexTableBuckets(mMaxLevel) / 4, 1));
    // Not owned, and used later only for the identity test in sampledCornerValue.
    mSampledField = &field;

    tInitContext context(mSamplesPerVoxelEdge, field);
    context.precision = mPrecision;
    context.maxLevel = mMaxLevel;
    context.batchLevel = batchLevel;
    // Potentials are divided by the same length as positions, so gradients have the same value in
    // world and normalised coordinates.
    context.iso = field.getTargetPotentialValue() / mHalfExtent;
    context.octree = this;
    context.vertexTable = mVertexTable.get();
    // Sized once: the cells above hold pointers to their grids.
    context.sharedGrids.resize(std::size_t(mMaxLevel) + 1);
    // The context is local to this call, so no sample of an earlier field or box can be found in
    // the cache.
    context.pointCache.reset(kPointCacheBits);

    resetProgressValue();
    buildOctreeNode(*mRoot, tMetaNodeCommon::Root(mRoot), context, 0.0f, 1.0f);
}

// Handles one cell and, if it splits, its whole subtree; a and b bound the cell's share of the
// progress. The recursion ends because a cell at maxLevel becomes a leaf whatever its error. After
// a child returns, the context's sample arrays no longer hold this cell's data.
void oxDualOctree::buildOctreeNode(oxDualOctreeNode& node, const tMetaNodeCommon& cell, tInitContext& context, float a,
                                   float b)
{
    const unsigned n = context.samples;
    const unsigned count = n * n * n;
    const float h = mHalfExtent;
    const oxBBox world = oxBBox::Make(mOffset + cell.boxMin * h, mOffset + cell.boxMax * h);
    const oxPotentialFieldInterface& field = *context.field;
    const unsigned level = cell.key.level;
    // The parent's grid is this cell's to read only now: the children's
    // children name their own.
    tInitContext::tSharedGrid* const parentGrid = context.parentGrid;
    const unsigned octant = context.octant;
    context.parentGrid = nullptr;

    bool sampled = false;
    // A cell the field rules out is not sampled at all; it still goes through the fit and the leaf
    // test below.
    if (field.isosurfaceInsideBBox(world)) {
        sampled = true;
        const float g = 1.0f / float(n - 1);
        for (unsigned k = 0; k < n; ++k)
            for (unsigned j = 0; j < n; ++j)
                for (unsigned i = 0; i < n; ++i) {
                    const float u[3] = {float(i) * g, float(j) * g, float(k) * g};
                    Wm4::Vector3<float> p;
                    // With n = 5, u takes 0, 0.25, 0.5, 0.75 and 1. At 0 and 1 the blend yields
                    // boxMin and boxMax exactly, which lets cells on either side of a face compute
                    // identical coordinates there. The point cache compares bits, so a rounding
                    // difference would be a miss.
                    for (int ax = 0; ax < 3; ++ax)
                        p[ax] = ((1.0f - u[ax]) * cell.boxMin[ax] + u[ax] * cell.boxMax[ax]) * h + mOffset[ax];
                    context.samplePoints.set(i + n * j + n * n * k, p);
                }
        if (level >= context.batchLevel) {
            // Only the points neither the parent, an earlier sibling nor a
            // cell across the parent's faces sampled.
            const unsigned fine = 2 * n - 1;
            // Where this child starts in the parent's fine grid, bits 0, 1 and 2 of the octant
            // selecting x, y and z. For n = 5, octant 5 starts at (4, 0, 4) in a grid of 9 points
            // a side.
            const unsigned base[3] = {(octant & 1u) * (n - 1), ((octant >> 1) & 1u) * (n - 1),
                                      ((octant >> 2) & 1u) * (n - 1)};
            // Outer: on a face of the parent's grid (of this cell's own
            // without one), where the cache may hold the point.
            constexpr unsigned kOuter = 0x80000000u;
            // Faces between siblings are inside the parent's grid and are shared through it, so
            // they need no cache slots.
            auto outer = [&](unsigned i, unsigned j, unsigned k) {
                if (!parentGrid)
                    return i == 0 || j == 0 || k == 0 || i == n - 1 || j == n - 1 || k == n - 1;
                const unsigned last = fine - 1;
                return base[0] + i == 0 || base[1] + j == 0 || base[2] + k == 0 || base[0] + i == last ||
                       base[1] + j == last || base[2] + k == last;
            };
            // Siblings meet at equal indices: for n = 5, sample (4, 0, 0) of octant 0 and sample
            // (0, 0, 0) of octant 1 both map to 4.
            auto fineIndex = [&](unsigned i, unsigned j, unsigned k) {
                return (base[0] + i) + fine * ((base[1] + j) + fine * (base[2] + k));
            };
            auto keep = [&](unsigned i, unsigned j, unsigned k, float value, const Wm4::Vector3<float>& gr) {
                if (!parentGrid)
                    return;
                const unsigned f = fineIndex(i, j, k);
                parentGrid->value[f] = value;
                parentGrid->gx[f] = gr.X();
                parentGrid->gy[f] = gr.Y();
                parentGrid->gz[f] = gr.Z();
                parentGrid->known[f] = 1;
            };
            unsigned missing = 0;
            for (unsigned k = 0; k < n; ++k)
                for (unsigned j = 0; j < n; ++j)
                    for (unsigned i = 0; i < n; ++i) {
                        const unsigned s = i + n * j + n * n * k;
                        if (parentGrid) {
                            const unsigned f = fineIndex(i, j, k);
                            if (parentGrid->known[f]) {
                                context.values[s] = parentGrid->value[f];
                                context.sampleGradients.set(
                                    s, Wm4::Vector3<float>(parentGrid->gx[f], parentGrid->gy[f], parentGrid->gz[f]));
                                continue;
                            }
                        }
                        const Wm4::Vector3<float> p = context.samplePoints.get(s);
                        const bool onOuterFace = outer(i, j, k);
                        float value = 0.0f;
                        Wm4::Vector3<float> gr;
                        // A hit is also written to the parent's grid, so later siblings still find
                        // it after its cache slot has been taken by another point.
                        if (onOuterFace && context.pointCache.find(p, value, gr)) {
                            context.values[s] = value;
                            context.sampleGradients.set(s, gr);
                            keep(i, j, k, value, gr);
                            continue;
                        }
                        context.batchPoints.set(missing, p);
                        // Packs the missing points to the front of the batch and remembers where
                        // each belongs. The top bit carries the face flag, which needs n^3 to stay
                        // below 2^31.
                        context.batchIndex[missing++] = s | (onOuterFace ? kOuter : 0u);
                    }
            // Called even when nothing is missing, so the field has to accept a count of 0.
            field.multisamplePotentialAndGradient(context.batchPoints, missing, world, context.batchValues.data,
                                                  context.batchGradients);
            for (unsigned m = 0; m < missing; ++m) {
                const unsigned s = context.batchIndex[m] & ~kOuter;
                // Inverts s = i + n * j + n * n * k: for n = 5, s = 67 gives i = 2, j = 3, k = 2.
                const unsigned i = s % n, j = (s / n) % n, k = s / (n * n);
                const Wm4::Vector3<float> gr = context.batchGradients.get(m);
                const float value = context.batchValues[m];
                context.values[s] = value;
                context.sampleGradients.set(s, gr);
                keep(i, j, k, value, gr);
                if (context.batchIndex[m] & kOuter)
                    context.pointCache.insert(context.batchPoints.get(m), value, gr);
            }
        } else {
            // Cells above batchLevel use neither cache nor shared grid. Their parents are above it
            // too and so never named a grid.
            for (unsigned s = 0; s < count; ++s) {
                Wm4::Vector3<float> gr;
                context.values[s] = field.samplePotentialAndGradient(context.samplePoints.get(s), gr);
                context.sampleGradients.set(s, gr);
            }
        }
    }
    if (!sampled) {
        // The arrays still hold another cell's samples, which must not reach the fit. These
        // placeholders are never copied to the corner table or a shared grid, since both copies
        // test sampled.
        for (unsigned s = 0; s < count; ++s) {
            context.values[s] = std::numeric_limits<float>::infinity();
            context.sampleGradients.set(s, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
        }
    }

    Wm4::Vector3<float> v;
    float t = 0.0f;
    double error = 0.0;
    fitNodeVertices(context, cell, v, t, error);

    // A NaN error fails the first comparison, so such a cell splits until maxLevel stops it.
    // Whenever this test passes, fitNodeVertices has gone past its early return and
    // currentVertices is filled.
    if (error < double(context.precision) || level >= context.maxLevel) {
        // The field's own value at the vertex, not the fit's: a fit that held
        // the potential at the iso value reports exactly that value, whose sign
        // says nothing about the side of the surface the vertex lies on.
        (void)t;
        // The grid's corners are the leaf's (with a power-of-two spacing at
        // exactly their points), before the batch below takes the arrays.
        if (sampled) {
            const unsigned last = n - 1;
            for (unsigned c = 0; c < 8; ++c) {
                // Corner bits 0, 1 and 2 select the far end in x, y and z: for n = 5, corner 5 is
                // sample (4, 0, 4), index 4 + 5 * (0 + 5 * 4) = 104.
                const unsigned s = ((c & 1u) ? last : 0u) + n * (((c & 2u) ? last : 0u) + n * ((c & 4u) ? last : 0u));
                mCornerValues->set(tMetaNodeCommon::cornerKey(cell.key, c), context.values[s] / h);
            }
        }
        // The face and edge vertices carry the field's own value at their
        // position, not the fit's; the cell's vertex joins their batch.
        const unsigned m = unsigned(context.currentVertices.size());
        float value = 0.0f;
        if (level >= context.batchLevel) {
            // A face or edge vertex of a leaf is most often its neighbour's
            // too, fitted to the same samples at the same place: the first
            // of them samples it.
            unsigned missing = 0;
            // From here values is indexed by vertex, not by grid sample. A cache hit fills its
            // entry directly; the others are scattered back through batchIndex after the batch.
            for (unsigned i = 0; i < m; ++i) {
                const Wm4::Vector3<float> p = mOffset + context.currentVertices[i]->position * h;
                Wm4::Vector3<float> gr;
                if (context.pointCache.find(p, context.values[i], gr))
                    continue;
                context.batchPoints.set(missing, p);
                context.batchIndex[missing++] = i;
            }
            // The cell's own vertex takes index m, after the face and edge vertices. It is always
            // sampled, so this batch is never empty and holds at most 19 points, the minimum that
            // capacity reserves.
            context.batchPoints.set(missing, mOffset + v * h);
            context.batchIndex[missing++] = m;
            field.multisamplePotentialAndGradient(context.batchPoints, missing, world, context.batchValues.data,
                                                  context.batchGradients);
            for (unsigned k = 0; k < missing; ++k) {
                const unsigned i = context.batchIndex[k];
                context.values[i] = context.batchValues[k];
                if (i < m)
                    context.pointCache.insert(context.batchPoints.get(k), context.batchValues[k],
                                              context.batchGradients.get(k));
            }
            value = context.values[m] / h;
        } else {
            Wm4::Vector3<float> gr;
            value = field.samplePotentialAndGradient(mOffset + v * h, gr) / h;
            for (unsigned i = 0; i < m; ++i) {
                context.values[i] =
                    field.samplePotentialAndGradient(mOffset + context.currentVertices[i]->position * h, gr);
            }
        }
        node.setLeaf();
        node.setLeafCentroid(v, value);
        for (unsigned i = 0; i < m; ++i) {
            oxDualOctreeNode::tLeafInternalData& record = *context.currentVertices[i];
            // Writes through to the vertex table's record, replacing the fitted potential stored
            // by fitNodeVertices with the sampled one.
            record.value = context.values[i] / h;
            record.position.Z() = withFloatFlag(record.position.Z(), true);
        }
        // A leaf completes its whole interval at once, however shallow it is.
        setProgressValue(b);
        return;
    }

    // This cell's samples are its children's at the even points of their
    // shared grid.
    tInitContext::tSharedGrid* grid = nullptr;
    // One grid per level is enough because the build is depth first: a cell's eight subtrees are
    // finished before another cell of its level splits. Without exact spacing the grid is left
    // out, and children sample for themselves.
    if (context.shareSamples && level >= context.batchLevel && level < context.sharedGrids.size()) {
        grid = &context.sharedGrids[level];
        const unsigned fine = 2 * n - 1;
        // Clears the known flags left by the previous cell of this level; its values would
        // otherwise pass for samples of this one.
        grid->reset(std::size_t(fine) * fine * fine);
        if (sampled)
            for (unsigned k = 0; k < n; ++k)
                for (unsigned j = 0; j < n; ++j)
                    for (unsigned i = 0; i < n; ++i) {
                        const unsigned s = i + n * j + n * n * k;
                        // For n = 5, sample (1, 2, 0) goes to 2 + 9 * 4 = 38, which is where child
                        // 0 looks up its sample (2, 4, 0).
                        const unsigned f = 2 * i + fine * (2 * j + fine * 2 * k);
                        const Wm4::Vector3<float> gr = context.sampleGradients.get(s);
                        grid->value[f] = context.values[s];
                        grid->gx[f] = gr.X();
                        grid->gy[f] = gr.Y();
                        grid->gz[f] = gr.Z();
                        grid->known[f] = 1;
                    }
    }

    oxDualOctreeNode* children = new oxDualOctreeNode[8];
    // Attached before the recursion, so the subtree can be reached from the root while it is being
    // built.
    node.setChildNodes(children);
    const float s = (b - a) / 8.0f;
    float from = a;
    for (unsigned c = 0; c < 8; ++c) {
        tMetaNodeCommon child = tMetaNodeCommon::childMetaNode(cell, c);
        child.node = &children[c];
        // Set again for each child, because a child clears parentGrid on entry and its descendants
        // overwrite octant.
        context.parentGrid = grid;
        context.octant = c;
        buildOctreeNode(children[c], child, context, from, from + s);
        from += s;
    }
}

// Fits the cell's vertex over the whole grid, then one vertex per face and edge over the matching
// slice of the same samples. The error returned is the largest residual of the fits made, so a
// poor face or edge fit can still split a cell whose own fit was good.
void oxDualOctree::fitNodeVertices(tInitContext& context, const tMetaNodeCommon& cell, Wm4::Vector3<float>& v, float& t,
                                   double& error) const
{
    const unsigned m = context.samples - 1;
    error = fitVerticesInVoxelBlock<double>(0, m, 0, m, 0, m, cell.boxMin, cell.boxMax, mHalfExtent, context, v, t);
    // Cleared before the early return, so no pointers of an earlier cell remain.
    context.currentVertices.clear();
    // The face and edge fits can only raise the error: a cell whose own fit
    // already splits it would throw them away with its vertices, which no
    // leaf names (a finer leaf's face and edge keys lie elsewhere).
    if (!(error < double(context.precision)) && cell.key.level < context.maxLevel)
        return;
    for (unsigned i = 0; i < 18; ++i) {
        // Starts as the full grid; a face pins one axis to a single index and an edge pins two.
        unsigned r[3][2] = {{0, m}, {0, m}, {0, m}};
        tVertexKey key;
        if (i < 6) {
            const unsigned axis = i / 2;
            // For i = 3 the axis is y and the far side is taken, so j runs from m to m. The slice
            // has to be the face that faceCentreKey(i) names, or the vertex is filed under the
            // wrong point.
            r[axis][0] = r[axis][1] = (i & 1u) ? m : 0;
            key = cell.faceCentreKey(i);
        } else {
            const unsigned e = i - 6;
            // Edges come in fours per axis, u and w being the other two axes. For i = 11, e is 5:
            // the edge runs along y, with x at m and z at 0.
            const unsigned axis = e / 4;
            const unsigned u = axis == 0 ? 1u : 0u;
            const unsigned w = axis == 2 ? 1u : 2u;
            r[u][0] = r[u][1] = (e & 1u) ? m : 0;
            r[w][0] = r[w][1] = (e & 2u) ? m : 0;
            key = cell.edgeMidpointKey(e);
        }
        Wm4::Vector3<float> p;
        float pt = 0.0f;
        const double residual = fitVerticesInVoxelBlock<float>(r[0][0], r[0][1], r[1][0], r[1][1], r[2][0], r[2][1],
                                                               cell.boxMin, cell.boxMax, mHalfExtent, context, p, pt);
        error = std::max(error, residual);
        p.Z() = withFloatFlag(p.Z(), true);
        // The pointers are used after all eighteen insertions, so the table must not move its
        // records in between.
        context.currentVertices.push_back(context.vertexTable->set(key, oxDualOctreeNode::tLeafInternalData(p, pt)));
    }
}

// Uses no state of the octree, only the samples now in the context. It has to run before a leaf's
// vertex batch or another cell overwrites them.
double oxDualOctree::scanVoxelRange(unsigned i0, unsigned i1, unsigned j0, unsigned j1, unsigned k0, unsigned k1,
                                    const Wm4::Vector3<float>& cellMin, const Wm4::Vector3<float>& cellMax,
                                    float halfExtent, const tInitContext& context, const Wm4::Vector3<float>& vertex,
                                    float t) const
{
    return scanSampleRange(i0, i1, j0, j1, k0, k1, cellMin, cellMax, halfExtent, context, vertex, t);
}

} // namespace ox
