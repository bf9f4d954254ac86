/*
 * Extracts the lines of a mesh cluster and works out which parts of them are hidden. Setting the
 * cluster bakes its meshes and the occluders through the stored projection space, so the space has
 * to be set first. The main computation then gathers creases and silhouettes, runs both through
 * the occlusion pass, which records clip data and hidden intervals per segment, and finally
 * derives intersection lines from the baked triangles. The notifier is asked between these stages
 * and during the occlusion loop, and a cancel ends the work early with partial results.
 */
#include "contouring/features/GeometricFeaturesGenerator.h"

#include "contouring/exact/IntervalTools.h"
#include "contouring/features/GeometricFeatures.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/lines/detail/LineGeometry.h"
#include "contouring/occlusion/BakedTriangles.h"
#include "contouring/occlusion/TrianglesIntersection.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"
#include "system/oxProgressNotifier.h"

namespace ctr {

namespace {

// The angle between vertex normals above which a shared edge is drawn.
constexpr float kCreaseAngleDegrees = 5.0f;

uint32_t segmentsOf(const LineSegmentSet* set)
{
    return set ? set->getSegmentQuantity() : 0;
}

// Fuses the sets in order and deletes them.
LineSegmentSet* fuseAndRelease(std::vector<LineSegmentSet*>& sets)
{
    // The fused set has to stand on its own, because the sets it was made from are deleted right
    // after.
    LineSegmentSet* fused = LineSegmentSet::FuseLineSegmentSets(sets);
    for (LineSegmentSet* set : sets)
        delete set;
    sets.clear();
    return fused;
}

} // namespace

// The outer index of the vectors is the cluster number. The occluder list may be empty, but both
// baked vectors hold one entry per cluster. The baked entries are given the address of the space;
// it is declared before them and so is destroyed after them.
struct GeometricFeaturesGenerator::Data {
    DiscreteProjectionSpace space;
    std::vector<std::vector<const ox::oxTriMesh*>> clusters;
    std::vector<std::vector<const ox::oxTriMesh*>> occluders;
    std::vector<BakedTriangles> bakedClusters;
    std::vector<BakedTriangles> bakedOccluders;
    ox::oxProgressNotifierInterface* notifier = nullptr;
};

GeometricFeaturesGenerator::GeometricFeaturesGenerator() : mData(std::make_unique<Data>())
{}

GeometricFeaturesGenerator::~GeometricFeaturesGenerator() = default;

void GeometricFeaturesGenerator::setProjectionSpace(const DiscreteProjectionSpace& space)
{
    // Assigned in place, so the address handed to the baked triangles stays valid. The occlusion
    // pass clips with this space directly, so clipping and baked data agree only if the cluster is
    // set again after a change.
    mData->space = space;
}

void GeometricFeaturesGenerator::setProgressNotifier(ox::oxProgressNotifierInterface* notifier)
{
    mData->notifier = notifier;
}

bool GeometricFeaturesGenerator::cancelled() const
{
    return mData->notifier && mData->notifier->shouldCancel();
}

void GeometricFeaturesGenerator::setSingleExportCluster(const std::vector<const ox::oxTriMesh*>& meshes,
                                                        const std::vector<const ox::oxTriMesh*>* occluders)
{
    Data& d = *mData;
    d.clusters.assign(1, meshes);
    d.occluders.clear();
    if (occluders && !occluders->empty())
        d.occluders.push_back(*occluders);
    // Cleared before resizing so that each entry is newly built; a resize to the same count would
    // keep the objects of the previous cluster.
    d.bakedClusters.clear();
    d.bakedOccluders.clear();
    d.bakedClusters.resize(d.clusters.size());
    d.bakedOccluders.resize(d.clusters.size());
    for (size_t i = 0; i < d.clusters.size(); ++i) {
        d.bakedClusters[i].setProjectionSpace(&d.space);
        d.bakedClusters[i].setMeshes(d.clusters[i]);
        d.bakedClusters[i].initialize();
        d.bakedOccluders[i].setProjectionSpace(&d.space);
        // Without occluders an empty mesh list is baked, so the occlusion pass can use the entry
        // without a special case.
        d.bakedOccluders[i].setMeshes(i < d.occluders.size() ? d.occluders[i] : std::vector<const ox::oxTriMesh*>());
        d.bakedOccluders[i].initialize();
    }
}

// The cluster number must be in range, as it is not checked here. The reference ends with the next
// setSingleExportCluster, which rebuilds the vector.
const BakedTriangles& GeometricFeaturesGenerator::getBakedTriangles(uint32_t cluster) const
{
    return mData->bakedClusters[cluster];
}

LineSegmentSet* GeometricFeaturesGenerator::computeCreaseEdges(uint32_t cluster) const
{
    if (cluster >= mData->clusters.size())
        return nullptr;
    const std::vector<const ox::oxTriMesh*>& meshes = mData->clusters[cluster];
    // Meshes are independent but for shared vertex buffers: each group of
    // them on one thread, the sets fused in mesh order as before.
    const std::vector<std::vector<size_t>> groups = impl::groupsBySharedVertexBuffer(meshes);
    // One slot per mesh, allocated before the threads start. Each mesh index occurs in exactly one
    // group, so no two threads write the same slot, and the order of the result does not depend on
    // timing.
    std::vector<LineSegmentSet*> perMesh(meshes.size(), nullptr);
    (void)ox::parallelFor(groups.size(), 4, [&](const ox::ParallelChunk& chunk) {
        for (size_t g = chunk.begin; g < chunk.end; ++g)
            for (size_t k : groups[g]) {
                if (const ox::oxTriMesh* mesh = meshes[k])
                    perMesh[k] = LineSegmentSet::GetCreaseEdgesFromMesh(mesh->getVertexBuffer(), mesh->getIndexBuffer(),
                                                                        mesh->getWorldTransform(), nullptr,
                                                                        kCreaseAngleDegrees, false);
            }
    });
    std::vector<LineSegmentSet*> sets;
    for (size_t k = 0; k < meshes.size(); ++k) {
        if (meshes[k])
            sets.push_back(perMesh[k]);
    }
    return fuseAndRelease(sets);
}

// Returns a set the caller has to take over, or null for a cluster number out of range.
LineSegmentSet* GeometricFeaturesGenerator::computeSilhouetteEdges(uint32_t cluster) const
{
    if (cluster >= mData->clusters.size())
        return nullptr;
    std::vector<LineSegmentSet*> sets;
    (void)mData->bakedClusters[cluster].computeSilhouetteEdges(sets);
    return fuseAndRelease(sets);
}

// Runs the stages in a fixed order and hands each result to features as soon as it exists. After a
// cancel, members of stages not yet reached keep what the caller passed in, and sets already
// stored may lack occlusion data. A cluster out of range sets all three members to null.
void GeometricFeaturesGenerator::computeGeometricFeatures(GeometricFeatures& features, uint32_t cluster,
                                                          bool removeCreasesOnSilhouettes)
{
    Data& d = *mData;
    if (cluster >= d.clusters.size()) {
        features.creaseEdges = nullptr;
        features.silhouetteEdges = nullptr;
        features.intersectionEdges = nullptr;
        return;
    }
    features.creaseEdges = computeCreaseEdges(cluster);
    if (cancelled())
        return;
    features.silhouetteEdges = computeSilhouetteEdges(cluster);
    if (removeCreasesOnSilhouettes) {
        LineSegmentSet::RemoveCommonSegments(features.creaseEdges, features.silhouetteEdges);
        // A crease set left without an index buffer has no segments; as null it is skipped by the
        // stages below.
        if (features.creaseEdges && !features.creaseEdges->getIndexBuffer())
            features.creaseEdges = nullptr;
    }
    if (d.notifier) {
        if (d.notifier->shouldCancel())
            return;
        // Counted after the common creases are gone, so only segments still to be tested add to
        // it. With a quantity of 1000, 300 creases and 200 silhouettes the budget is 2500.
        const uint32_t budget = 2 * d.bakedClusters[cluster].getQuantity() + segmentsOf(features.creaseEdges) +
                                segmentsOf(features.silhouetteEdges);
        d.notifier->setCurrentStepMaxProgress(double(float(budget)));
    }
    if (features.creaseEdges) {
        computeOcclusion(*features.creaseEdges, cluster);
        if (cancelled())
            return;
    }
    if (features.silhouetteEdges) {
        computeOcclusion(*features.silhouetteEdges, cluster);
        if (cancelled())
            return;
    }
    // Only the cluster's own triangles go in, so the separate occluders contribute no intersection
    // lines.
    TrianglesIntersection intersection(d.bakedClusters[cluster]);
    intersection.setProgressNotifier(d.notifier);
    features.intersectionEdges = intersection.computeIntersectionEdges();
}

void GeometricFeaturesGenerator::computeOcclusion(LineSegmentSet& set, uint32_t cluster)
{
    Data& d = *mData;
    if (cluster >= d.clusters.size() || !set.getVertexBuffer() || !set.getIndexBuffer())
        return;
    const uint32_t segments = set.getSegmentQuantity();
    // Both arrays get their full size before the loop starts. Inside it each thread writes only
    // the elements of its own segments, and nothing may reallocate them.
    std::vector<LineSegmentSet::tClipData>& clips = set.editPerSegmentClipData();
    // Fresh arrays get their pages on every core first: the fills below are serial.
    if (clips.size() != segments) {
        std::vector<LineSegmentSet::tClipData> fresh;
        ox::reserveHugeTouched(fresh, segments);
        fresh.resize(segments, LineSegmentSet::tClipData{0.0f, 0.0f, 0.0f, 0.0f});
        fresh.swap(clips);
    }
    std::vector<std::vector<RationalInterval>>& lists = set.editPerSegmentOcclusionIntervals();
    // Lists that already match the segment count are kept, because their intervals are the
    // starting point of the merge below. A second call therefore adds to the first.
    if (lists.size() != segments) {
        std::vector<std::vector<RationalInterval>> fresh;
        ox::reserveHugeTouched(fresh, segments);
        fresh.resize(segments);
        fresh.swap(lists);
    }

    const ox::oxVertexBuffer& vertices = *set.getVertexBuffer();
    const int* entries = set.getIndexBuffer()->getData();
    const BakedTriangles& baked = d.bakedClusters[cluster];
    const BakedTriangles& occluders = d.bakedOccluders[cluster];
    const RationalInterval hiddenThroughout = IntervalTools::MakeInterval(Rational(0, 1), Rational(1, 1));
    ox::oxProgressNotifierInterface* notifier = d.notifier;
    std::function<bool(size_t)> poll;
    if (notifier)
        poll = [notifier](size_t finished) {
            // A call with 0 finished only asks whether to go on. Returning false requests a stop,
            // which the caller learns of by asking the notifier itself, as the result of the loop
            // is dropped.
            if (finished != 0)
                notifier->incrementCurrentStepProgress(double(finished));
            return !notifier->shouldCancel();
        };
    // Segments are independent: chunks of them run on every core.
    (void)ox::parallelFor(
        segments, 256,
        [&](const ox::ParallelChunk& chunk) {
            std::vector<RationalInterval> hidden;
            for (size_t i = chunk.begin; i < chunk.end; ++i) {
                const Wm4::Vector3<float> p1 =
                    set.getWorldTransform().ApplyForward(vertices.Position3(entries[2 * i]), true);
                const Wm4::Vector3<float> p2 =
                    set.getWorldTransform().ApplyForward(vertices.Position3(entries[2 * i + 1]), true);
                BakedVertex b1, b2;
                float w1 = 1.0f, w2 = 1.0f;
                const FloatInterval inside = d.space.clipEdgeWorld(p1, p2, b1, b2, w1, w2);
                clips[i] = {inside.start, inside.end, w1, w2};
                // Covers a segment with nothing inside the view and one whose ends fall on the
                // same projected point, such as a line seen end on. Neither has any length to
                // draw, so the whole range 0 to 1 is marked hidden, replacing earlier intervals.
                if (inside.start >= inside.end || (b1.x == b2.x && b1.y == b2.y)) {
                    lists[i].assign(1, hiddenThroughout);
                    continue;
                }
                // One scratch list for the whole chunk: growing a fresh list
                // for every segment costs more than the occlusion tests.
                hidden.assign(lists[i].begin(), lists[i].end());
                baked.computeOcclusionIntervals(b1, b2, hidden);
                occluders.computeOcclusionIntervals(b1, b2, hidden);
                // The cluster and the occluders may hide overlapping stretches: 0 to 1/2 and 1/3
                // to 3/4 become the single interval 0 to 3/4.
                IntervalTools::FuseOverlappingIntervals(hidden);
                // Copied and not swapped, so the scratch list keeps its capacity for the next
                // segment.
                lists[i].assign(hidden.begin(), hidden.end());
            }
        },
        poll);
}

} // namespace ctr
