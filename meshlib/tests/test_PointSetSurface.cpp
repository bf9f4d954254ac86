/*
 * Checks the two point set surfaces, one fitting algebraic spheres and one robust planes, together
 * with the direction clusters and the sphere algebra they come with. The basic operations are
 * compared with values worked out by hand, the surfaces with spheres and planes whose signed
 * distance and normal are known. A surface works in the frame of the query it is given, so tests
 * convert with toQuery before a call and fromQuery after it where the frames matter. The cluster
 * table is shared by the whole process, so the size asked for first also holds for later tests.
 */
#include "meshlib/pointset/oxAPSSSurface.h"
#include "meshlib/pointset/oxPointSetSurface.h"
#include "meshlib/pointset/oxRIMLSSurface.h"
#include "meshlib/tests/oxPointSetSurfaceSamples.h"

#include "meshlib/pointset/oxPointSetProcessing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ox {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Clusterizer = oxPointSetSurface::NormalsClusterizer;

constexpr float kSurfInf = std::numeric_limits<float>::infinity();

float surfAngleDegrees(const Vec3& a, const Vec3& b)
{
    // Dividing by both lengths lets callers pass vectors that are not normalised, as long as
    // neither is zero. The clamp below is needed because rounding can push the cosine of parallel
    // vectors just past 1, where acos gives not-a-number.
    const float c = a.Dot(b) / (a.Length() * b.Length());
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
}

TEST(PointSetSurface, WeightFunctionIsCompactAndSmooth)
{
    // The values agree with (1 - t * t)^4: at 0.5 that is 0.75^4 = 81 / 256 = 0.31640625, which a
    // float holds exactly, so the comparison can be exact. At 1.5 the same formula would give
    // about 2.44, so the rows beyond 1 check that the function is cut off there.
    const struct {
        float t;
        float expected;
    } rows[] = {{0.0f, 1.0f}, {0.5f, 0.31640625f}, {-0.5f, 0.31640625f}, {1.0f, 0.0f}, {1.5f, 0.0f}, {-3.0f, 0.0f}};
    for (const auto& row : rows)
        EXPECT_EQ(oxPointSetSurface::WeightFunction(row.t), row.expected) << "t = " << row.t;
}

TEST(PointSetSurface, ClusterizerFromNothingHasEightMirroredUnitDirections)
{
    Clusterizer clusters(0, false);
    EXPECT_EQ(clusters.getNoClusters(), 0u);
    // A clusterizer made with 0 clusters has none until this call, which then falls back to eight.
    // The argument is the number of relaxation passes.
    clusters.initClusters(200);
    ASSERT_EQ(clusters.getNoClusters(), 8u);
    for (unsigned m = 0; m < 4; ++m) {
        // The second half of the records mirrors the first: record 4 is the negative of record 0,
        // and so on. The comparison is exact, so the mirrored half has to be a copy with the sign
        // changed and not relaxed on its own.
        EXPECT_EQ(clusters.getCluster(4 + m).direction, -clusters.getCluster(m).direction) << m;
        EXPECT_NEAR(clusters.getCluster(m).direction.Length(), 1.0f, 1e-5f) << m;
        EXPECT_EQ(clusters.getCluster(m).count, 0u);
    }
    // A single relaxation pass takes the full step instead of dividing by 0.
    Clusterizer once(16, false);
    once.initClusters(1);
    for (unsigned i = 0; i < once.getNoClusters(); ++i)
        EXPECT_NEAR(once.getCluster(i).direction.Length(), 1.0f, 1e-5f) << i;

    // toVertexBuffer returns a plain pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<oxVertexBuffer> buffer(clusters.toVertexBuffer());
    ASSERT_EQ(buffer->GetVertexQuantity(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(buffer->Position3(i), clusters.getCluster(unsigned(i)).direction);
        EXPECT_EQ(buffer->Normal3(i), clusters.getCluster(unsigned(i)).direction);
    }
}

TEST(PointSetSurface, PushSampleGoesToTheClosestDirectionLowerIndexOnTies)
{
    // Directions are set by hand and initClusters is not called, so the winner of every sample is
    // known beforehand.
    Clusterizer clusters(3, false);
    clusters.getCluster(0).direction = Vec3(1.0f, 0.0f, 0.0f);
    clusters.getCluster(1).direction = Vec3(0.0f, 1.0f, 0.0f);
    clusters.getCluster(2).direction = Vec3(0.0f, 0.0f, 1.0f);

    const Vec3 diagonal = Vec3(1.0f, 1.0f, 0.0f) / std::sqrt(2.0f);
    // The diagonal has the same dot product, about 0.707, with records 0 and 1, and the lower
    // index must win. The third argument is the weight, which scales all that is added up: offset
    // 0.5 * 2 = 1, position (1, 2, 3) * 2 = (2, 4, 6).
    clusters.pushSample(diagonal, 0.5f, 2.0f, Vec3(1.0f, 2.0f, 3.0f));
    clusters.pushSample(Vec3(0.1f, 0.2f, 0.97f), -1.0f, 0.5f, Vec3(0.0f, 0.0f, 4.0f));
    // No dot product above -1: record 0.
    Clusterizer opposite(2, false);
    opposite.getCluster(0).direction = Vec3(1.0f, 0.0f, 0.0f);
    opposite.getCluster(1).direction = Vec3(1.0f, 0.0f, 0.0f);
    opposite.pushSample(Vec3(-1.0f, 0.0f, 0.0f), 0.0f, 1.0f, Vec3(0.0f, 0.0f, 0.0f));

    const auto& tie = clusters.getCluster(0);
    EXPECT_EQ(tie.count, 1u);
    EXPECT_EQ(clusters.getCluster(1).count, 0u);
    EXPECT_EQ(tie.normalSum, diagonal * 2.0f);
    EXPECT_EQ(tie.offsetSum, 1.0f);
    EXPECT_EQ(tie.positionSum, Vec3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(tie.weightSum, 2.0f);
    EXPECT_EQ(clusters.getCluster(2).count, 1u);
    // Offset -1 times weight 0.5.
    EXPECT_EQ(clusters.getCluster(2).offsetSum, -0.5f);
    EXPECT_EQ(opposite.getCluster(0).count, 1u);

    Clusterizer moved(std::move(clusters));
    EXPECT_EQ(moved.getNoClusters(), 3u);
    EXPECT_EQ(clusters.getNoClusters(), 0u); // NOLINT(bugprone-use-after-move): a move leaves it empty
}

TEST(PointSetSurface, SharedClustersKeepTheirFirstSizeAndOppositeSetsSpareThirtyDegrees)
{
    // The size counts only when the table is first created: the later request for 5 returns the
    // same object with its 128 records. The assertion on 128 therefore needs that no earlier call
    // in this process picked another size.
    const Clusterizer& shared = oxPointSetSurface::GetOrCreateNormalClusters(128);
    const Clusterizer& again = oxPointSetSurface::GetOrCreateNormalClusters(5);
    EXPECT_EQ(&shared, &again);
    ASSERT_EQ(shared.getNoClusters(), 128u);
    // The cosine of 30 degrees, about 0.866. A direction belongs to the opposite set when its dot
    // product is below this, which means more than 30 degrees away, so a set holds far more than
    // the directions facing backwards.
    const float limit = std::cos(0.5235988f);
    for (unsigned i = 0; i < 128; ++i) {
        const Vec3& d = shared.getCluster(i).direction;
        EXPECT_EQ(shared.getCluster((i + 64) % 128).direction, -d) << i;
        const std::set<unsigned>& opposite = oxPointSetSurface::GetOppositeNormalClusters(i);
        EXPECT_TRUE(opposite.count((i + 64) % 128)) << "the antipode of " << i;
        // Checks all 128 * 128 pairs for membership and for absence. A direction is never in its
        // own set, since its dot product with itself is 1.
        for (unsigned j = 0; j < 128; ++j)
            EXPECT_EQ(opposite.count(j) == 1, d.Dot(shared.getCluster(j).direction) < limit) << i << " " << j;
    }
    // The valid indices end at 127; one past the end gives an empty set and no failure.
    EXPECT_TRUE(oxPointSetSurface::GetOppositeNormalClusters(128).empty());
}

TEST(PointSetSurface, RacingFirstCallsSeeFilledOppositeSets)
{
    // Run alone (one test per process) these are the very first calls.
    std::atomic<int> waiting{8};
    // One slot per thread, and the vector is not resized while they run, so the threads can write
    // without a lock.
    std::vector<std::size_t> sizes(8, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes `t` while earlier threads are still
    // running.
    for (unsigned t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread reports in and then spins until all eight have done so, which makes the
            // calls below start as close together as possible.
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            sizes[t] = oxPointSetSurface::GetOppositeNormalClusters(t).size();
        });
    // The joins must come before `sizes` is read: they make the threads' writes visible here.
    for (std::thread& thread : threads)
        thread.join();
    // By now the sets are complete, so a thread that was handed a partly filled one would have
    // recorded a smaller size.
    for (unsigned t = 0; t < 8; ++t)
        EXPECT_EQ(sizes[t], oxPointSetSurface::GetOppositeNormalClusters(t).size()) << t;
    // Of any mirrored pair at least one direction is more than 30 degrees away, which gives 64 out
    // of 128. Pairs lying sideways count twice and push the size above that.
    EXPECT_GT(sizes[0], 64u) << "the antipodal half and more";
}

TEST(PointSetSurface, AlgebraicSphereOperations)
{
    using Sphere = oxAPSSSurface::oxAlgebraicSphere;
    Sphere s;
    // The expected coefficients are those of u0 + u123 . x + u4 * |x|^2 with u4 = -1/2 and u123
    // the centre. Then u0 = (r^2 - |c|^2) / 2 = (4 - 14) / 2 = -5.
    s.setCenterRadius(Vec3(1.0f, 2.0f, 3.0f), 2.0f);
    EXPECT_EQ(s.getU0(), -5.0f);
    EXPECT_EQ(s.getU123(), Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(s.getU4(), -0.5f);
    EXPECT_EQ(s.getCenter(), Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(s.getRadius(), 2.0f);
    EXPECT_FALSE(s.isInvalid());

    Sphere unit;
    unit.setCenterRadius(Vec3(0.0f, 0.0f, 0.0f), 1.0f);
    const struct {
        const char* name;
        Vec3 from;
        Vec3 expected;
    } projections[] = {{"outside", Vec3(3.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f)},
                       {"inside", Vec3(0.5f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f)},
                       {"off axis", Vec3(0.0f, -2.0f, 2.0f), Vec3(0.0f, -0.70710678f, 0.70710678f)}};
    for (const auto& row : projections) {
        // For a unit sphere at the origin the projection is the location divided by its length:
        // (0, -2, 2) has length 2.828, which gives 0.7071 per component.
        const Vec3 p = unit.projectOntoSphere(row.from);
        EXPECT_NEAR((p - row.expected).Length(), 0.0f, 1e-6f) << row.name;
    }
    EXPECT_FLOAT_EQ(unit.distanceToSurface(Vec3(3.0f, 0.0f, 0.0f)), 2.0f);

    // Of the two roots the smaller one in size is expected. From (-3, 0, 0) along +x they are 2
    // and 4, so t = 2; along -x they are -2 and -4, so t = -2 and still a hit. A caller that wants
    // hits in front only must test the sign itself.
    const struct {
        const char* name;
        Vec3 origin;
        Vec3 direction;
        bool hit;
        float t;
    } rays[] = {{"from inside: the exit", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), true, 1.0f},
                {"towards it: the entry", Vec3(-3.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), true, 2.0f},
                {"away from it: the nearer root behind", Vec3(-3.0f, 0.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f), true, -2.0f},
                {"in units of the direction", Vec3(-3.0f, 0.0f, 0.0f), Vec3(2.0f, 0.0f, 0.0f), true, 1.0f},
                {"missing it", Vec3(-3.0f, 2.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), false, 0.0f}};
    for (const auto& row : rays) {
        // A value that no row expects, so a hit that forgets to write t is noticed. After a miss t
        // is not looked at.
        float t = 123.0f;
        ASSERT_EQ(unit.intersectRay(row.origin, row.direction, t), row.hit) << row.name;
        if (row.hit) {
            EXPECT_FLOAT_EQ(t, row.t) << row.name;
        }
    }

    // The direction points from the location to the centre. It is normalised at (3, 0, 0), but a
    // vector as short as 5e-5 comes back with its own length, so callers cannot count on a unit
    // vector close to the centre.
    EXPECT_EQ(unit.getProjectDirection(Vec3(3.0f, 0.0f, 0.0f)), Vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(unit.getProjectDirection(Vec3(0.0f, 5e-5f, 0.0f)), Vec3(0.0f, -5e-5f, 0.0f)) << "too short to normalise";

    // Only the constant term is set, so there is neither a centre nor a plane and the sphere
    // counts as invalid. Normalising gives 2 / (2 * 2) = 0.5.
    Sphere scaled(2.0f, Vec3(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_TRUE(scaled.isInvalid());
    scaled.normalize();
    EXPECT_EQ(scaled.getU0(), 0.5f) << "divided by the sum of squares";
    const Sphere fallback(kSurfInf, Vec3(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(fallback.distanceToSurface(Vec3(0.0f, 0.0f, 0.0f)), kSurfInf);
}

// One surface over one analytic shape: the signed distance and normal of
// the shape in the query's frame.
struct SurfCase {
    std::string name;
    test::OrientedPoints points;
    float noise;
    // Both functions take points in the coordinates of the samples: a location before toQuery, or
    // a projection after fromQuery. The distance is negative inside the sphere and below the
    // plane.
    std::function<float(const Vec3&)> distance;
    std::function<Vec3(const Vec3&)> normal;
};

std::vector<SurfCase> surfShapes()
{
    // The noisy sphere is also measured against the exact one, so its error includes the noise of
    // the samples.
    auto sphereDistance = [](const Vec3& p) { return p.Length() - 1.0f; };
    auto sphereNormal = [](const Vec3& p) { return p / p.Length(); };
    auto planeDistance = [](const Vec3& p) { return p.Z(); };
    auto planeNormal = [](const Vec3&) { return Vec3(0.0f, 0.0f, 1.0f); };
    return {{"sphere", test::fibonacciSphere(10000, 1.0f), 0.0f, sphereDistance, sphereNormal},
            {"noisy sphere", test::fibonacciSphere(10000, 1.0f, 0.01f), 0.01f, sphereDistance, sphereNormal},
            {"plane", test::planeGrid(100), 0.0f, planeDistance, planeNormal}};
}

// Locations near the shape's surface, kept away from the plane's border.
std::vector<Vec3> surfLocations(const SurfCase& shape, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Vec3> out;
    // Draws until 60 locations have been accepted. The seed is fixed, so a given library draws the
    // same ones on each run.
    while (out.size() < 60) {
        Vec3 p(u(random), u(random), u(random));
        if (shape.name == "plane") {
            p = Vec3(0.6f * p.X(), 0.6f * p.Y(), 0.05f * p.Z());
        } else {
            // Too close to the origin the direction is badly defined, and the next step divides by
            // the length.
            if (p.Length() < 0.1f)
                continue;
            // Puts the location in a shell between radius 0.95 and 1.05, close enough to the
            // samples to have neighbours.
            p = p / p.Length() * (1.0f + 0.05f * u(random));
        }
        // Closer than 0.005 a small fitting error could flip the sign of the potential, and the
        // test compares signs.
        if (std::fabs(shape.distance(p)) > 0.005f)
            out.push_back(p);
    }
    return out;
}

TEST(PointSetSurface, BothSurfacesMatchSpheresAndPlanes)
{
    for (const SurfCase& shape : surfShapes()) {
        test::PreparedSet set(shape.points);
        const oxAPSSSurface apss(set.query.get());
        const oxRIMLSSurface rimls(set.query.get());
        const struct {
            const char* name;
            const oxPointSetSurface* surface;
            float tolerance;
        } surfaces[] = {{"algebraic spheres", &apss, 1e-4f}, {"robust planes", &rimls, 0.005f}};
        for (const auto& s : surfaces) {
            const std::string label = shape.name + " / " + s.name;
            // With noise in the samples the fit cannot be expected to be better than the noise, so
            // 0.01 replaces the tolerance of the surface.
            const float tolerance = shape.noise > 0.0f ? shape.noise : s.tolerance;
            for (const Vec3& x : surfLocations(shape, 7)) {
                const Vec3 xq = set.toQuery(x);
                const float potential = s.surface->computePotential(xq);
                EXPECT_EQ(potential < 0.0f, shape.distance(x) < 0.0f)
                    << label << " at " << x.X() << " " << x.Y() << " " << x.Z();
                const Vec3 gradient = s.surface->computeGradient(xq);
                EXPECT_LT(surfAngleDegrees(gradient, shape.normal(x)), 2.0f) << label;
                Vec3 unitGradient;
                // The combined call must return exactly the potential of the single one, and it
                // gives a unit gradient.
                EXPECT_EQ(s.surface->computePotentialAndGradient(xq, unitGradient), potential) << label;
                EXPECT_NEAR(unitGradient.Length(), 1.0f, 1e-5f) << label;
                // Measured in the query's frame, where the fits live.
                const Vec3 projected = set.fromQuery(s.surface->projectOntoSurface(xq, nullptr, 4));
                // fromQuery led back to sample coordinates, so the distance is divided by the
                // scale to express it in the query's units, which the tolerances are given in.
                EXPECT_LT(std::fabs(shape.distance(projected)) / set.query->getScale(), tolerance) << label;
                // With a step count of 0 the location comes back unchanged.
                EXPECT_EQ(s.surface->projectOntoSurface(xq, nullptr, 0), xq) << label;
            }
        }
    }
}

TEST(PointSetSurface, TooFewNeighboursGiveInfinitePotentialsAndNoGradient)
{
    test::PreparedSet sphere(test::fibonacciSphere(2000, 1.0f));
    test::PreparedSet plane(test::planeGrid(40));
    // These locations are already in the query's frame and are passed on without toQuery. The sign
    // of the infinity still tells the side: the sphere's centre lies behind the samples' outward
    // normals and gets minus infinity, while a location beyond them gets plus infinity.
    const struct {
        const char* name;
        const test::PreparedSet* set;
        Vec3 location;
        float expected;
    } rows[] = {{"sphere centre", &sphere, Vec3(0.0f, 0.0f, 0.0f), -kSurfInf},
                {"beyond the sphere", &sphere, Vec3(0.0f, 0.0f, 3.0f), kSurfInf},
                {"above the plane", &plane, Vec3(0.1f, 0.2f, 0.8f), kSurfInf},
                {"below the plane", &plane, Vec3(0.1f, 0.2f, -0.8f), -kSurfInf}};
    for (const auto& row : rows) {
        const oxAPSSSurface apss(row.set->query.get());
        const oxRIMLSSurface rimls(row.set->query.get());
        // The casts give both list elements one pointer type, without which the braced list has no
        // element type to deduce.
        for (const oxPointSetSurface* s :
             {static_cast<const oxPointSetSurface*>(&apss), static_cast<const oxPointSetSurface*>(&rimls)}) {
            EXPECT_EQ(s->computePotential(row.location), row.expected) << row.name;
            EXPECT_EQ(s->computeGradient(row.location), Vec3(0.0f, 0.0f, 0.0f)) << row.name;
            // Preset to ones, so that the zero expected below must have been written by the call.
            Vec3 gradient(1.0f, 1.0f, 1.0f);
            EXPECT_EQ(s->computePotentialAndGradient(row.location, gradient), row.expected) << row.name;
            EXPECT_EQ(gradient, Vec3(0.0f, 0.0f, 0.0f)) << row.name;
        }
        // The two surfaces report a failed projection differently: the spheres answer the origin,
        // the planes a location more than 1e30 away. Neither is a point on the surface, so code
        // that projects has to recognise both.
        EXPECT_EQ(apss.projectOntoSurface(row.location, nullptr, 3), Vec3(0.0f, 0.0f, 0.0f)) << row.name;
        EXPECT_GT(rimls.projectOntoSurface(row.location, nullptr, 1).Length(), 1e30f) << row.name;
    }
}

TEST(PointSetSurface, EmptyAndCoincidentSetsFallBackWithoutNotANumber)
{
    // Nothing to read: outside everywhere.
    test::PreparedSet empty(test::OrientedPoints{});
    const oxAPSSSurface emptyApss(empty.query.get());
    const oxRIMLSSurface emptyRimls(empty.query.get());
    EXPECT_EQ(emptyApss.computePotential(Vec3(0.0f, 0.0f, 0.0f)), kSurfInf);
    EXPECT_EQ(emptyRimls.computePotential(Vec3(0.0f, 0.0f, 0.0f)), kSurfInf);
    EXPECT_EQ(emptyApss.computeGradient(Vec3(0.0f, 0.0f, 0.0f)), Vec3(0.0f, 0.0f, 0.0f));

    // Ten points at one place with radii given: neighbours that fix no
    // sphere.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetPSizeChannels(1);
    oxPointer<oxVertexBuffer> buffer(new oxVertexBuffer(layout, 10));
    // All points share one place and normal, with a radius of 0.5. The locations tested below are
    // 0.25 away from it, so they do have neighbours, and it is the fit that fails.
    for (int i = 0; i < 10; ++i) {
        buffer->Position3(i) = Vec3(0.25f, 0.0f, 0.0f);
        buffer->Normal3(i) = Vec3(1.0f, 0.0f, 0.0f);
        buffer->PSize1(i) = 0.5f;
    }
    const std::uint32_t stride = std::uint32_t(buffer->GetVertexSizeByte()) / sizeof(float);
    oxPointSetProcessing::oxMiniBVH bvh;
    bvh.build(buffer->PositionTuple(0), 10, stride, 21, 16);
    // The radii are given and computePointRadii is not called here, so the boxes have to be
    // computed from them by hand, after the build.
    bvh.computeBBoxes(buffer->PSizeTuple(0), stride);
    oxPointSetProcessing::KNN knn;
    oxPointSetQuery query(buffer.get(), &bvh, &knn);
    const oxAPSSSurface apss(&query);
    EXPECT_TRUE(apss.fitSphere(Vec3(0.0f, 0.0f, 0.0f)).isInvalid());
    // The side follows from the offset along the normal: 0 - 0.25 is negative here, and 0.5 - 0.25
    // is positive in the next check.
    EXPECT_EQ(apss.computePotential(Vec3(0.0f, 0.0f, 0.0f)), -kSurfInf) << "behind the point's tangent plane";
    EXPECT_EQ(apss.computePotential(Vec3(0.5f, 0.0f, 0.0f)), kSurfInf);
    EXPECT_EQ(apss.computeGradient(Vec3(0.0f, 0.0f, 0.0f)), Vec3(0.0f, 0.0f, 0.0f));
}

TEST(PointSetSurface, RobustPlanesWithoutPassesAreZero)
{
    test::PreparedSet plane(test::planeGrid(40));
    oxRIMLSSurface rimls(plane.query.get());
    EXPECT_EQ(rimls.getFitPasses(), 4u);
    EXPECT_EQ(rimls.getSigma(), 0.5f);
    // With no pass the plane keeps its zero coefficients. The potential is then 0, which elsewhere
    // would mean a location on the surface, and not one of the infinities.
    rimls.setFitPasses(0);
    const Vec3 x(0.1f, 0.1f, 0.02f);
    const oxRIMLSSurface::oxAlgebraicPlane p = rimls.fitPlane(x, nullptr);
    EXPECT_EQ(p.getU0(), 0.0f);
    EXPECT_EQ(p.getU123(), Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rimls.computePotential(x), 0.0f);
    EXPECT_EQ(rimls.computeGradient(x), Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(oxRIMLSSurface::GaussianWeightFunction(0.5f, 0.25f), std::exp(-2.0f));
}

TEST(PointSetSurface, RobustFitNearAnEdgeLeansToTheGivenSide)
{
    test::PreparedSet wedge(test::rightAngleWedge(40));
    // This one keeps the default of four passes and is given the normal of the wanted side. The
    // other makes one pass without a hint, so near the edge both faces pull at its plane.
    const oxRIMLSSurface robust(wedge.query.get());
    oxRIMLSSurface single(wedge.query.get());
    single.setFitPasses(1);
    const Vec3 up(0.0f, 0.0f, 1.0f);
    const Vec3 side(1.0f, 0.0f, 0.0f);
    for (const float along : {0.02f, 0.04f}) {
        // The top face lies at z = 0 and x below 0, the side face at x = 0 and z below 0, so both
        // locations are `along` away from their common edge.
        const Vec3 onTop = wedge.toQuery(Vec3(-along, 0.1f, 0.0f));
        const Vec3 onSide = wedge.toQuery(Vec3(0.0f, 0.1f, -along));
        const float topRobust = surfAngleDegrees(robust.fitPlane(onTop, &up).getU123(), up);
        const float topSingle = surfAngleDegrees(single.fitPlane(onTop, nullptr).getU123(), up);
        EXPECT_LT(topRobust, topSingle) << along;
        EXPECT_LT(topRobust, 10.0f) << along;
        const float sideRobust = surfAngleDegrees(robust.fitPlane(onSide, &side).getU123(), side);
        const float sideSingle = surfAngleDegrees(single.fitPlane(onSide, nullptr).getU123(), side);
        EXPECT_LT(sideRobust, sideSingle) << along;
        EXPECT_LT(sideRobust, 10.0f) << along;
    }
}

} // namespace
} // namespace ox
