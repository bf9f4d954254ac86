/*
 * Runs the features generator on small scenes and checks the crease, silhouette and intersection
 * lines it makes, along with the hidden intervals stored per segment. Tests hand over meshes as a
 * cluster, call computeGeometricFeatures with a cluster index and read the line sets from
 * GeometricFeatures, whose pointers may be null. For random scenes the lines are put on the
 * integer grid again and sampled by covered, a floating-point ray cast over the generator's own
 * baked triangles. The other tests use counts that can be worked out by hand, two equivalent
 * clusters, and a notifier that cancels at a chosen poll.
 */
#include "contouring/exact/IntervalTools.h"
#include "contouring/features/GeometricFeatures.h"
#include "contouring/features/GeometricFeaturesGenerator.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/occlusion/BakedTriangles.h"
#include "contouring/testsupport/oxTestContouringScenes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/testsupport/oxTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using ctr::BakedTriangles;
using ctr::BakedVertex;
using ctr::DiscreteProjectionSpace;
using ctr::GeometricFeatures;
using ctr::GeometricFeaturesGenerator;
using ctr::LineSegmentSet;
using ctr::RationalInterval;
using ctr::test::Vec3;

namespace {

// Gives exactly 0.0 for 0/d and 1.0 for d/d, and the same double as the literal 0.1 for 1/10,
// which the EXPECT_EQ checks below depend on.
double value(const ctr::Rational& r)
{
    return double(r[0]) / double(r[1]);
}

// Brute force in grid space, a ray cast along z: is the point inside a stored
// triangle's projection by at least margin steps, at least margin steps
// behind its plane? A negative margin asks for "covered or nearly".
bool covered(const BakedTriangles& baked, double x, double y, double z, double margin)
{
    for (uint32_t t = 0; t < baked.getQuantity(); ++t) {
        uint32_t i[3];
        baked.getTriangleIndices(t, i[0], i[1], i[2]);
        double vx[3], vy[3], vz[3];
        for (int k = 0; k < 3; ++k) {
            const BakedVertex& v = baked.getBakedVertex(i[k]);
            vx[k] = v.x;
            vy[k] = v.y;
            vz[k] = v.z;
        }
        bool inside = true;
        // The distance is signed and positive to the left of an edge, so the corners must run
        // counter-clockwise in x and y. Margin 2 wants the point two steps inside each edge,
        // margin -2 accepts it up to two steps outside. An edge without length on screen gives
        // 0/0, and NaN fails the comparison, so such a triangle covers nothing.
        for (int k = 0; k < 3 && inside; ++k) {
            const int n = (k + 1) % 3;
            const double ex = vx[n] - vx[k], ey = vy[n] - vy[k];
            const double distance = (ex * (y - vy[k]) - ey * (x - vx[k])) / std::sqrt(ex * ex + ey * ey);
            inside = distance >= margin;
        }
        if (!inside)
            continue;
        // Perpendicular distance to the plane, positive in front of it: steep
        // triangles make a depth difference much larger than the rounding.
        const ctr::Vector3i64& nrm = baked.getTriangleNormal(t);
        const double nx = double(nrm[0]), ny = double(nrm[1]), nz = double(nrm[2]);
        const double d =
            (nx * (x - vx[0]) + ny * (y - vy[0]) + nz * (z - vz[0])) / std::sqrt(nx * nx + ny * ny + nz * nz);
        // With margin 2 the point must be at least two steps behind the plane, with -2 it may be
        // up to two steps in front. A positive margin also keeps a triangle from covering points
        // of its own plane.
        if (d <= -margin)
            return true;
    }
    return false;
}

} // namespace

TEST(GeometricFeaturesGenerator, RandomScenesAgreeWithRayCasts)
{
    const DiscreteProjectionSpace space;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coordinate(-0.9f, 0.9f);
        std::vector<Vec3> positions;
        std::vector<int> triangles;
        for (int t = 0; t < 30; ++t) {
            // C++ leaves the evaluation order of these arguments open, so a seed may give another
            // scene with another compiler. The checks below therefore use lower limits on counts,
            // not exact ones.
            const Vec3 centre(coordinate(random), coordinate(random), coordinate(random));
            for (int k = 0; k < 3; ++k) {
                triangles.push_back(int(positions.size()));
                positions.push_back(centre + Vec3(coordinate(random), coordinate(random), coordinate(random)) * 0.4f);
            }
        }
        auto mesh = ctr::test::makeFlatMesh(positions, triangles);
        GeometricFeaturesGenerator generator;
        generator.setProjectionSpace(space);
        generator.setSingleExportCluster({mesh.get()}, nullptr);
        GeometricFeatures features;
        generator.computeGeometricFeatures(features, 0, true);
        const BakedTriangles& baked = generator.getBakedTriangles(0);
        ASSERT_TRUE(features.silhouetteEdges) << "seed " << seed;

        const LineSegmentSet& edges = *features.silhouetteEdges;
        const int* e = edges.getIndexBuffer()->getData();
        int visibleChecked = 0, hiddenChecked = 0;
        for (uint32_t i = 0; i < edges.getSegmentQuantity(); ++i) {
            BakedVertex b1, b2;
            float w1 = 0.0f, w2 = 0.0f;
            // Segment i takes entries 2i and 2i + 1 of the index buffer. The call fills b1 and b2
            // with grid positions, and the occlusion parameters are applied between those two. An
            // empty range means that no part of the segment is inside to be sampled.
            const ctr::FloatInterval inside =
                space.clipEdgeWorld(edges.getVertexBuffer()->Position3(e[2 * i]),
                                    edges.getVertexBuffer()->Position3(e[2 * i + 1]), b1, b2, w1, w2);
            if (inside.start >= inside.end)
                continue;
            const auto& hidden = edges.getPerSegmentOcclusionIntervals()[i];
            std::vector<RationalInterval> visible;
            // The gaps of the hidden list within 0 to 1; an empty hidden list yields one visible
            // piece for the whole segment.
            ctr::IntervalTools::BuildOppositeIntervals(hidden, visible, false);
            const auto at = [&](double t, double margin) {
                return covered(baked, b1.x + t * (b2.x - b1.x), b1.y + t * (b2.y - b1.y), b1.z + t * (b2.z - b1.z),
                               margin);
            };
            // Screen length in grid steps, without depth. Rounding matters too much for pieces
            // under 8 steps, so they are skipped: on a segment of 100 steps, the piece from 0.25
            // to 0.30 has only 5.
            const double length = std::hypot(double(b2.x) - b1.x, double(b2.y) - b1.y);
            for (const RationalInterval& piece : visible) {
                const double s = value(piece.start), t = value(piece.end);
                if ((t - s) * length < 8.0)
                    continue;
                // Margin 2 leaves out triangles whose plane passes within two steps of the sample,
                // such as those the edge itself belongs to.
                EXPECT_FALSE(at((s + t) / 2, 2.0)) << "seed " << seed << " segment " << i << " visible piece";
                ++visibleChecked;
            }
            for (const RationalInterval& piece : hidden) {
                const double s = value(piece.start), t = value(piece.end);
                if ((t - s) * length < 8.0)
                    continue;
                EXPECT_TRUE(at((s + t) / 2, -2.0)) << "seed " << seed << " segment " << i << " hidden interval";
                ++hiddenChecked;
            }
        }
        // Without these minimums a seed whose pieces were all skipped would pass with nothing
        // checked.
        EXPECT_GT(visibleChecked, 20) << "seed " << seed;
        EXPECT_GT(hiddenChecked, 5) << "seed " << seed;

        // Visible intersection pieces: nothing but their own two triangles at their midpoints.
        if (features.intersectionEdges) {
            const LineSegmentSet& cuts = *features.intersectionEdges;
            const ox::oxVertexBuffer& v = *cuts.getVertexBuffer();
            // Pieces are read as consecutive vertex pairs, without the index buffer. A midpoint
            // lies on both crossing triangles up to rounding, hence the wider margin of 3.
            for (int k = 0; k + 1 < v.GetVertexQuantity(); k += 2) {
                const BakedVertex a = space.bakeVertexWorld(v.Position3(k));
                const BakedVertex b = space.bakeVertexWorld(v.Position3(k + 1));
                if (std::hypot(double(b.x) - a.x, double(b.y) - a.y) < 8.0)
                    continue;
                EXPECT_FALSE(covered(baked, (a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0, 3.0))
                    << "seed " << seed << " intersection piece " << k / 2;
            }
        }
    }
}

TEST(GeometricFeaturesGenerator, ClustersRemovalAndOcclusionLists)
{
    const DiscreteProjectionSpace space = ctr::test::orthographicSpace(30.0f, 25.0f, 1.0f, 0.5f);
    auto cube = ctr::test::makeBox(Vec3(-0.3f, -0.3f, -0.3f), Vec3(0.3f, 0.3f, 0.3f));
    GeometricFeaturesGenerator generator;
    generator.setProjectionSpace(space);
    std::vector<const ox::oxTriMesh*> none;
    generator.setSingleExportCluster({cube.get()}, &none);

    GeometricFeatures kept;
    generator.computeGeometricFeatures(kept, 0, false);
    ASSERT_TRUE(kept.creaseEdges && kept.silhouetteEdges);
    // Seen at an angle, the cube has a hexagonal outline: 6 of its 12 edges are silhouettes, 3
    // meet at the near corner and 3 at the far one. Removing the outline from the creases later
    // leaves 12 - 6 = 6.
    EXPECT_EQ(kept.creaseEdges->getSegmentQuantity(), 12u);
    EXPECT_EQ(kept.silhouetteEdges->getSegmentQuantity(), 6u);
    EXPECT_FALSE(kept.intersectionEdges);
    // The three edges meeting at the far corner are hidden throughout, the others visible.
    int hiddenThroughout = 0;
    // An empty list means visible from end to end. A hidden edge must have one interval from 0 to
    // 1, even where several triangles cover it in turn.
    for (const auto& list : kept.creaseEdges->getPerSegmentOcclusionIntervals()) {
        if (!list.empty()) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(value(list[0].start), 0.0);
            EXPECT_EQ(value(list[0].end), 1.0);
            ++hiddenThroughout;
        }
    }
    EXPECT_EQ(hiddenThroughout, 3);

    GeometricFeatures removed;
    generator.computeGeometricFeatures(removed, 0, true);
    ASSERT_TRUE(removed.creaseEdges);
    EXPECT_EQ(removed.creaseEdges->getSegmentQuantity(), 6u) << "creases on the outline are left to the silhouette";

    // Beyond the clusters: everything null.
    generator.computeGeometricFeatures(removed, 1, true);
    // The previous call had filled these members, so null shows that an index past the last
    // cluster resets them.
    EXPECT_FALSE(removed.creaseEdges || removed.silhouetteEdges || removed.intersectionEdges);

    // A flat quad: every crease is a silhouette edge, so no crease set is left. Without normals: no creases at all.
    auto quad = ctr::test::makeFlatMesh({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
                                        {0, 1, 2, 0, 2, 3});
    auto bare = ctr::test::makeMesh({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}}, {0, 1, 2}, {});
    // The same generator takes both meshes, each call replacing its cluster. The quad's diagonal
    // joins two coplanar triangles and so is no crease.
    for (const ox::oxTriMesh* mesh : {quad.get(), bare.get()}) {
        generator.setSingleExportCluster({mesh}, nullptr);
        GeometricFeatures flat;
        generator.computeGeometricFeatures(flat, 0, true);
        EXPECT_FALSE(flat.creaseEdges);
        EXPECT_TRUE(flat.silhouetteEdges);
    }

    // Outside the view, or on a single grid point: hidden throughout. A second pass merges, never shrinks.
    GeometricFeaturesGenerator plain;
    plain.setSingleExportCluster({cube.get()}, nullptr);
    // Segment 0 lies outside the view, segment 1 shrinks to one grid point, and segment 2 runs at
    // y = 0.9, clear of the cube that ends at 0.3. Nothing hides the last one, so its list should
    // hold just the interval preset below.
    auto lines = ctr::test::makeLineSet(
        {{5, 5, 0}, {6, 5, 0}, {0, 0, 0}, {0, 0, 1e-9f}, {-0.9f, 0.9f, -0.9f}, {0.9f, 0.9f, -0.9f}},
        {0, 1, 2, 3, 4, 5});
    lines->editPerSegmentOcclusionIntervals() = {{}, {}, {ctr::IntervalTools::MakeInterval({1, 10}, {2, 10})}};
    plain.computeOcclusion(*lines, 0);
    const auto& lists = lines->getPerSegmentOcclusionIntervals();
    ASSERT_EQ(lists.size(), 3u);
    for (int k : {0, 1}) {
        ASSERT_EQ(lists[size_t(k)].size(), 1u) << k;
        EXPECT_EQ(value(lists[size_t(k)][0].end), 1.0) << k;
    }
    ASSERT_EQ(lists[2].size(), 1u) << "the given interval is kept";
    EXPECT_EQ(value(lists[2][0].start), 0.1);
    EXPECT_EQ(lines->getPerSegmentClipData()[0].tStart, 1.0f);
    // The lists now carry the first pass's results. Merging must leave one interval per list here,
    // not a second copy.
    plain.computeOcclusion(*lines, 0);
    EXPECT_EQ(lines->getPerSegmentOcclusionIntervals()[2].size(), 1u);
    EXPECT_EQ(value(lines->getPerSegmentOcclusionIntervals()[2][0].start), 0.1);
}

// Creases and silhouettes are made per mesh on several threads, instances
// sharing a vertex buffer on one: a cluster of interleaved instances and
// plain meshes draws the same lines, in the same order, as the same cluster
// made of separate copies, and leaves the shared buffer's count as it was.
TEST(GeometricFeaturesGenerator, InstancesSharingABufferDrawLikeSeparateCopies)
{
    const DiscreteProjectionSpace space = ctr::test::orthographicSpace(30.0f, 25.0f, 0.08f, 0.05f);
    auto shape = ctr::test::makeBox(Vec3(-0.4f, -0.3f, -0.2f), Vec3(0.4f, 0.3f, 0.2f));
    ox::oxVertexBuffer* shared = shape->getVertexBuffer();
    const int sharedCount = shared->GetReferences();
    std::vector<ox::oxPointer<ox::oxTriMesh>> instances, copies;
    for (int k = 0; k < 24; ++k) {
        const Wm4::Vector3<float> place(float(k % 6) * 1.5f - 4.0f, float(k / 6) * 1.5f - 2.5f, 0.1f * float(k % 3));
        // Every other mesh an instance of the shared buffer; the rest boxes of their own.
        auto own = ctr::test::makeBox(Vec3(-0.2f, -0.5f, -0.3f), Vec3(0.2f, 0.5f, 0.3f));
        // For odd k both lists share one box; for even k the instance uses the shared buffer and
        // the copy has buffers of its own, so the clusters differ in sharing alone. The oxPointers
        // filled at the end of the body take hold of the meshes before own goes out of scope.
        ox::oxTriMesh* instance = k % 2 ? own.get() : new ox::oxTriMesh(shared, shape->getIndexBuffer(), false, -2);
        ox::oxTriMesh* copy = k % 2 ? own.get()
                                    : new ox::oxTriMesh(new ox::oxVertexBuffer(shared),
                                                        new ox::oxIndexBuffer(shape->getIndexBuffer()), false, -2);
        for (ox::oxTriMesh* mesh : {instance, copy})
            mesh->editWorldTransform(true).SetTranslate(place);
        instances.emplace_back(instance);
        copies.emplace_back(copy);
    }
    const auto linesOf = [&space](const std::vector<ox::oxPointer<ox::oxTriMesh>>& meshes) {
        std::vector<const ox::oxTriMesh*> cluster;
        for (const auto& mesh : meshes)
            cluster.push_back(mesh.get());
        // A null entry amid the meshes must be passed over without changing the order of the
        // lines. The offset needs at least five meshes.
        cluster.insert(cluster.begin() + 5, nullptr);
        GeometricFeaturesGenerator generator;
        generator.setProjectionSpace(space);
        generator.setSingleExportCluster(cluster, nullptr);
        GeometricFeatures features;
        generator.computeGeometricFeatures(features, 0, false);
        std::vector<std::vector<Vec3>> lines;
        // The empty list is added before the null test, so index 0 stays the creases and index 1
        // the silhouettes even when a set is missing. Points are compared in world space, after
        // each set's own transform.
        for (const LineSegmentSet* set : {features.creaseEdges.get(), features.silhouetteEdges.get()}) {
            lines.emplace_back();
            if (!set)
                continue;
            const int* entries = set->getIndexBuffer()->getData();
            for (int i = 0; i < set->getIndexBuffer()->GetIndexQuantity(); ++i)
                lines.back().push_back(
                    set->getWorldTransform().ApplyForward(set->getVertexBuffer()->Position3(entries[i]), true));
        }
        return lines;
    };
    const std::vector<std::vector<Vec3>> fromInstances = linesOf(instances);
    const std::vector<std::vector<Vec3>> fromCopies = linesOf(copies);
    ASSERT_EQ(fromInstances.size(), 2u);
    // Two end points for each of 12 edges on 24 boxes, 576 in all; the false passed above keeps
    // the creases on the outline.
    EXPECT_EQ(fromInstances[0].size(), 2u * 12u * 24u) << "every box edge is a crease";
    EXPECT_FALSE(fromInstances[1].empty());
    EXPECT_EQ(fromInstances, fromCopies);
    // The 12 instances with even k hold one reference each. The generators inside linesOf are gone
    // by now, so none of theirs may remain.
    EXPECT_EQ(shared->GetReferences(), sharedCount + 12);
}

TEST(GeometricFeaturesGenerator, CancellationAtEachPollLeavesLaterMembersAlone)
{
    // Two crossing boxes: creases, silhouettes and intersections all present.
    const DiscreteProjectionSpace space = ctr::test::orthographicSpace(20.0f, 15.0f, 1.0f, 0.5f);
    auto a = ctr::test::makeBox(Vec3(-0.4f, -0.2f, -0.2f), Vec3(0.4f, 0.2f, 0.2f));
    auto b = ctr::test::makeBox(Vec3(-0.1f, -0.5f, -0.1f), Vec3(0.1f, 0.5f, 0.1f));
    GeometricFeaturesGenerator generator;
    generator.setProjectionSpace(space);
    generator.setSingleExportCluster({a.get(), b.get()}, nullptr);

    // With 0 the run is counted but not cancelled, which gives the range of polls to try below.
    ctr::test::CancellingNotifier counting(0);
    generator.setProgressNotifier(&counting);
    GeometricFeatures full;
    generator.computeGeometricFeatures(full, 0, true);
    ASSERT_TRUE(full.creaseEdges && full.silhouetteEdges && full.intersectionEdges);
    const uint32_t creases = full.creaseEdges->getSegmentQuantity();
    const uint32_t silhouettes = full.silhouetteEdges->getSegmentQuantity();
    // Small enough for one chunk per pass, so the polls are known: after the
    // creases, before the budget, before and after each occlusion pass's
    // chunk and after the pass, then the intersection's own.
    ASSERT_LT(creases + silhouettes, 256u);
    // Creases and budget take polls 1 and 2, then each of the two occlusion passes takes 3. That
    // makes 8, so the intersection begins at poll 9. The next check asks for at least 10, so that
    // it can also be cancelled after its first poll.
    const uint32_t intersectionStart = 2 + 2 + 1 + 2 + 1;
    ASSERT_GT(counting.calls(), intersectionStart + 1);

    // One set serves as a mark in both members: finding the same pointer after a run shows that
    // the member was not replaced.
    const ox::oxPointer<LineSegmentSet> marker = new LineSegmentSet;
    for (uint32_t poll = 1; poll <= counting.calls(); ++poll) {
        // Lives for one round only, so the generator must be given the new one before it runs
        // again.
        ctr::test::CancellingNotifier cancelling(poll);
        generator.setProgressNotifier(&cancelling);
        GeometricFeatures features;
        features.silhouetteEdges = marker;
        features.intersectionEdges = marker;
        generator.computeGeometricFeatures(features, 0, true);
        EXPECT_LE(cancelling.calls(), poll + 1) << "poll " << poll << ": stops at once";
        EXPECT_TRUE(features.creaseEdges) << "poll " << poll;
        // By poll 2 the silhouettes have been assigned, ahead of both occlusion passes, so
        // cancelling during those no longer leaves the mark in place.
        if (poll == 1) {
            EXPECT_EQ(features.silhouetteEdges.get(), marker.get()) << "cancelled after the creases";
        } else {
            EXPECT_NE(features.silhouetteEdges.get(), marker.get()) << "poll " << poll;
        }
        // Up to poll 8 the intersection member is untouched. From 9 on, a cancellation that was
        // reached leaves null, and a run that finished earlier has its full result: if counting
        // saw 12 polls and this run needs 11, poll 12 never comes.
        if (poll <= intersectionStart)
            EXPECT_EQ(features.intersectionEdges.get(), marker.get()) << "poll " << poll;
        else if (cancelling.calls() >= poll)
            EXPECT_FALSE(features.intersectionEdges) << "poll " << poll << ": a cancelled intersection is null";
        else
            // The parallel intersection polls once per finished batch of
            // chunks, so a run may end in fewer polls than the counting run.
            EXPECT_TRUE(features.intersectionEdges && features.intersectionEdges.get() != marker.get())
                << "poll " << poll << ": never cancelled";
    }
}
