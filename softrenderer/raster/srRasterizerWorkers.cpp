/*
 * Prepares what the tile jobs depend on: thread contexts, clip planes and projection records. Both
 * pools receive the srRasterizerWorkers object as their job data and call back into it through the
 * two functors. transformInstances computes the camera record itself and spreads the instance
 * records over the transform pool. Clip planes are stored in world space and moved into model
 * space on demand, either to classify a box or to load one thread's context.
 */
#include "softrenderer/raster/srRasterizerWorkers.h"

#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <algorithm>

namespace sr {

namespace {

constexpr unsigned kHeapEntries = 65536;
constexpr unsigned kInitialVertexCache = 24;

} // namespace

const srSceneHierarchy::tMaterialData& srDefaultMaterial()
{
    return srSceneHierarchy::kDefaultMaterial;
}

void tDrawTileFunctor::operator()(unsigned tile, unsigned thread, void* data) const
{
    auto* workers = static_cast<srRasterizerWorkers*>(data);
    workers->drawTile(workers->currentVariant(), thread, tile);
}

// The thread index is not needed: the slices do not overlap, so no two jobs write the same record.
void tTransformInstanceFunctor::operator()(unsigned job, unsigned /*thread*/, void* data) const
{
    static_cast<srRasterizerWorkers*>(data)->transformInstanceSlice(job);
}

srRasterizerWorkers::srRasterizerWorkers()
    : drawTilePool(std::make_unique<srThreadPool<tDrawTileFunctor>>(tDrawTileFunctor(), 1, nullptr)),
      transformPool(std::make_unique<srThreadPool<tTransformInstanceFunctor>>(tTransformInstanceFunctor(), 1, nullptr))
{
    // transformInstances writes entry 0 without a check, so the record has to exist from
    // construction on.
    cameraProjection.allocate(1);
}

srRasterizerWorkers::~srRasterizerWorkers() = default;

void srRasterizerWorkers::setNoThreads(unsigned n)
{
    n = std::max(n, 1u);
    // threadCount starts at 0, so the first call builds the contexts even for n = 1.
    if (n == threadCount)
        return;
    contexts.reset();
    contexts = std::make_unique<srRasterThreadContext[]>(n);
    for (unsigned k = 0; k < n; ++k) {
        srRasterThreadContext& context = contexts[k];
        reserveVertexCache(context, kInitialVertexCache);
        context.heap.assign(kHeapEntries, srNodeHeapEntry{0, 0, 0, 0.0f});
        context.heapCount = 0;
        // Sized for the current plane set, because setClipPlanes reallocates only when the plane
        // count changes and would otherwise leave new contexts without room.
        context.allocateClipArrays(clipPlaneCount);
        context.edgeSlotCount = srRasterThreadContext::kEdgeSlots;
    }
    threadCount = n;
    drawTilePool->setNoThreads(n);
    transformPool->setNoThreads(n);
}

void srRasterizerWorkers::setClipPlanes(const Wm4::Vector4<float>* planes, const unsigned* ids,
                                        const unsigned* groupSizes, unsigned planeCount, unsigned groupCount)
{
    // Has to precede the loop below, which reads groupSizes; with both counts at zero no null
    // pointer is dereferenced.
    if (!planes || !ids || !groupSizes) {
        planeCount = 0;
        groupCount = 0;
    }
    // Groups never reach past the planes, whatever the sizes claim.
    unsigned total = 0, groups = 0;
    // With 4 planes and sizes 2 and 3 the second group would end at 5, so only the first is kept;
    // the last two planes are stored but belong to no group.
    while (groups < groupCount && total + groupSizes[groups] <= planeCount)
        total += groupSizes[groups++];
    if (planeCount != clipPlaneCount)
        for (unsigned k = 0; k < threadCount; ++k)
            contexts[k].allocateClipArrays(planeCount);
    clipPlanes.assign(planes, planes + planeCount);
    clipPlaneIds.assign(ids, ids + planeCount);
    clipGroupSizes.assign(groupSizes, groupSizes + groups);
    clipPlaneCount = planeCount;
    clipGroupCount = groups;
}

namespace {

// The world plane (a, b, c, d) in the model space of world = M model + t.
Wm4::Vector4<float> planeIntoModel(const Wm4::Vector4<float>& plane,
                                   const ox::oxGenericTransformation<float>* transformation)
{
    if (!transformation)
        return plane;
    const Wm4::Matrix3<float>& m = transformation->GetMatrix();
    const Wm4::Vector3<float>& t = transformation->GetTranslate();
    const float a = plane[0], b = plane[1], c = plane[2];
    // Putting M x + t into the plane equation gives the normal transpose(M) n and the constant n .
    // t + d, so no inverse is needed. The result is not normalised: under a scale of 2, x - 4
    // becomes 2x - 4, which keeps the sign that the box test relies on.
    return Wm4::Vector4<float>(a * m[0][0] + b * m[1][0] + c * m[2][0], a * m[0][1] + b * m[1][1] + c * m[2][1],
                               a * m[0][2] + b * m[1][2] + c * m[2][2], a * t[0] + b * t[1] + c * t[2] + plane[3]);
}

} // namespace

// Within a group all considered planes must agree to remove a point, while any single group may
// remove it. So a cutting group only lowers the result to 0 and the loop goes on, since a later
// group may still remove the whole box.
int srRasterizerWorkers::classifyBoxAgainstClipPlanes(const float* box,
                                                      const ox::oxGenericTransformation<float>* transformation,
                                                      unsigned mask) const
{
    if (clipPlaneCount == 0 || clipPlanes.empty())
        return 1;
    int result = 1;
    unsigned plane = 0;
    for (unsigned g = 0; g < clipGroupCount; ++g) {
        const unsigned end = plane + clipGroupSizes[g];
        bool considered = false, cut = false, spared = false;
        for (; plane < end; ++plane) {
            if (clipPlaneIds[plane] & mask)
                continue;
            considered = true;
            const Wm4::Vector4<float> p = planeIntoModel(clipPlanes[plane], transformation);
            // Range of the plane value over the box, taking per axis the bound that makes it
            // smallest or largest. For x - 4 with x from 1 to 6, lo is -3 and hi is 2, so the
            // plane cuts the box.
            float lo = p[3], hi = p[3];
            for (int axis = 0; axis < 3; ++axis) {
                const float k = p[axis];
                lo += k * (k < 0.0f ? box[3 + axis] : box[axis]);
                hi += k * (k < 0.0f ? box[axis] : box[3 + axis]);
            }
            // The whole box is on the removing side of this plane, so the group's other planes
            // decide.
            if (lo >= 0.0f)
                continue;
            if (hi <= 0.0f) {
                spared = true;
                break;
            }
            cut = true;
        }
        // After the early break plane still points into this group, and the next group would start
        // at the wrong plane.
        plane = end;
        // A group with all its planes masked out removes nothing; without this check it would
        // count as uncut and remove the whole box.
        if (spared || !considered)
            continue;
        if (!cut)
            return -1;
        result = 0;
    }
    return result;
}

void srRasterizerWorkers::loadInstanceClipPlanes(srRasterThreadContext& context,
                                                 const ox::oxGenericTransformation<float>* transformation,
                                                 unsigned mask) const
{
    unsigned kept = 0, keptGroups = 0, plane = 0;
    for (unsigned g = 0; g < clipGroupCount; ++g) {
        unsigned inGroup = 0;
        for (const unsigned end = plane + clipGroupSizes[g]; plane < end; ++plane) {
            if (clipPlaneIds[plane] & mask)
                continue;
            const Wm4::Vector4<float> p = planeIntoModel(clipPlanes[plane], transformation);
            for (int k = 0; k < 4; ++k)
                context.modelPlanes[kept * 4 + k] = p[k];
            ++kept;
            ++inGroup;
        }
        // Groups left without a plane are dropped, so each stored size is at least 1 and the sizes
        // add up to keptPlaneCount.
        if (inGroup)
            context.keptGroupSizes[keptGroups++] = inGroup;
    }
    context.keptPlaneCount = kept;
    context.keptGroupCount = keptGroups;
}

// Perspective with culling and no contour plane gives 1 + 0 + 2 + 0 = 3; orthographic with both
// gives 8. Camera and draw buffer must be set, which renderScene checks before starting the tiles.
int srRasterizerWorkers::currentVariant() const
{
    const bool fifth = (drawBuffer->getScreenBuffer().getContents() & srScreenBuffer::eContour) != 0;
    return selectVariant(camera->isPerspective(), backFaceCulling, fifth);
}

void srRasterizerWorkers::computeProjection(const ox::oxGenericTransformation<float>* transformation,
                                            srInstanceProjection& record) const
{
    double h[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double ri[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (transformation) {
        Wm4::Matrix4<float> homogeneous;
        transformation->GetHomogeneous(homogeneous);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                h[r][c] = homogeneous[r][c];
        // Normals take the rotation alone, so the placement's scale and translation affect only
        // the positions.
        const Wm4::Matrix3<float>& rotate = transformation->GetRotate();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ri[r][c] = rotate[r][c];
    }
    const double width = drawBuffer ? drawBuffer->getScreenWidth() : 0.0;
    const double height = drawBuffer ? drawBuffer->getScreenHeight() : 0.0;
    // Points are row vectors here, so the offsets sit in the last row and are multiplied by w. At
    // width 800 and offset 0.5, x / w = -1 lands on pixel coordinate 0.5 and x / w = 0 on 400.5.
    const double viewport[4][4] = {{width / 2, 0, 0, 0},
                                   {0, height / 2, 0, 0},
                                   {0, 0, 1, 0},
                                   {width / 2 + subPixelOffset[0], height / 2 + subPixelOffset[1], 0, 1}};
    const Wm4::Matrix4<float>& viewProjection = camera->getViewProjection();
    double v[4][4], p[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(viewProjection[r][k]) * viewport[k][c];
            v[r][c] = sum;
        }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += h[r][k] * v[k][c];
            p[r][c] = sum;
        }
    const int depthColumn = camera->isPerspective() ? 3 : 2;
    for (int r = 0; r < 4; ++r) {
        record.rows[r] = float(p[r][depthColumn]);
        record.rows[4 + r] = float(p[r][0]);
        record.rows[8 + r] = float(p[r][1]);
    }
    const Wm4::Matrix4<float>& viewInverse = camera->getViewInverse();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += double(viewInverse[r][k]) * ri[k][c];
            record.normal[3 * r + c] = float(sum);
        }
    // Must follow the last write to rows and normal, or the four-lane copies would keep old
    // values.
    record.splat();
}

void srRasterizerWorkers::transformInstanceSlice(unsigned job)
{
    // Rounded up so that no instance is left over: 5 instances on 4 threads give slices of 2, and
    // job 3 starts at 6, past the end at 5, so its loop does not run.
    const unsigned slice = (instanceCount + threadCount - 1) / threadCount;
    const unsigned first = job * slice;
    const unsigned end = std::min(first + slice, instanceCount);
    for (unsigned i = first; i < end; ++i)
        computeProjection(sceneHierarchy->getInstance(i).transformation, instanceProjections[i]);
}

void srRasterizerWorkers::transformInstances()
{
    computeProjection(nullptr, cameraProjection[0]);
    instanceCount = sceneHierarchy->getNoInstances();
    // The array only grows; a smaller scene reuses it, and instanceCount bounds the records in
    // use.
    if (instanceCapacity < instanceCount) {
        instanceProjections.allocate(instanceCount);
        instanceCapacity = instanceCount;
    }
    transformPool->setJobsData(threadCount, this);
    transformPool->start();
}

} // namespace sr
