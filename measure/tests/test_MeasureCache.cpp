/*
 * These tests drive the cache through its request cycle: a compute call returns a request id, a
 * worker does the job, and updateController hands the result over and emits featureProcessed.
 * Caches with four workers run real jobs and are drained with settle; caches with none keep
 * requests queued, so cancelling, timeouts and id numbering can be checked without a race. An id
 * of 0 means that no request was made. The last test runs a table of measurement modes with their
 * expected lengths.
 */
#include "measure/cache/oxMeasureCache.h"
#include "measure/edges/oxEdgeFeaturesData.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/measurement/oxMeasurementObject.h"
#include "measure/tests/oxMeasureTestFeatures.h"

#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>

using namespace ox::measuretest;
using ox::oxMeasureCache;
using ox::oxMeasurementObject;
using ox::oxPointer;
using ox::oxSingleFeature;

namespace {

// With this budget, tests that are not about eviction can still look up what they stored.
constexpr std::uint32_t kLargeBudget = 0x20000000u;

// Counts every featureProcessed of a cache by id.
struct Delivered {
    // The lambda keeps this object's address, so the object must not move while the cache can
    // still emit. The connection names no receiver, so the lambda runs in the emitting thread, and
    // the map has no lock.
    explicit Delivered(oxMeasureCache& cache)
    {
        QObject::connect(&cache, &oxMeasureCache::featureProcessed, [this](ox::oxUInt32 id) { ++counts[id]; });
    }
    int of(std::uint32_t id) const
    {
        // Uses find, not operator[], which would insert a zero entry and spoil the checks on the
        // size of counts.
        const auto it = counts.find(id);
        return it == counts.end() ? 0 : it->second;
    }
    std::map<std::uint32_t, int> counts;
};

// Delivers until the cache is idle (or two seconds passed).
void settle(oxMeasureCache& cache)
{
    // 200 rounds of at most 10 ms waiting give the two seconds. Running out of rounds is not
    // reported here; the caller's expectations have to catch it.
    for (int i = 0; i < 200 && cache.isComputing(); ++i) {
        cache.waitForComputation(10);
        cache.updateController(nullptr);
    }
    // Needed when the cache was idle on entry: the loop body never ran, yet a result such as a
    // cache hit may be waiting for a frame.
    cache.updateController(nullptr);
}

class MeasureCache : public SystemTest {};

// A rotation about z and a shift of 5 along x, with no scale: lengths and angles of the shape stay
// the same.
ox::oxGenericTransformation<float> rotatedAbout(float radians)
{
    ox::oxGenericTransformation<float> t;
    t.SetRotate(Wm4::Matrix3<float>(Vec3(0, 0, 1), radians));
    t.SetTranslate(Vec3(5, 0, 0));
    return t;
}

oxPointer<ox::oxTriMesh> cubeOfSize(float size)
{
    return box({0, 0, 0}, {size, size, size});
}

} // namespace

TEST_F(MeasureCache, CacheHitArrivesAtTheNextFrame)
{
    oxMeasureCache cache(kLargeBudget, 4);
    Delivered delivered(cache);
    auto cube = cubeOfSize(1);
    auto holder = meshHolder(*cube);
    // Two kinds of number are in play: 7 is the key under which getFeature finds the entry, while
    // the returned id names this one request and is what featureProcessed carries.
    const std::uint32_t first = cache.computeFeature(7, holder);
    ASSERT_NE(first, 0u);
    settle(cache);
    EXPECT_EQ(delivered.of(first), 1);
    ASSERT_TRUE(cache.getFeature(7, {}));
    // A cube has 12 edges; the diagonals that split its faces into triangles must not be counted
    // as lines.
    EXPECT_EQ(cache.getFeature(7, {})->getNbLines(), 12u);

    // No worker runs any more: a hit needs none. A rotation keeps the shape.
    cache.stopAllComputations();
    auto moved = meshHolder(*cube, rotatedAbout(0.7f));
    const std::uint32_t hit = cache.computeFeature(7, moved);
    ASSERT_NE(hit, 0u);
    // The caller must get the id back before the signal that carries it, otherwise it could not
    // match the two.
    EXPECT_EQ(delivered.of(hit), 0) << "delivered at the frame, not at once";
    cache.updateController(nullptr);
    EXPECT_EQ(delivered.of(hit), 1);
    // The same pointer for both transformations shows that one entry serves them, not two equal
    // copies.
    EXPECT_EQ(cache.getFeature(7, rotatedAbout(0.7f)).get(), cache.getFeature(7, {}).get());
}

TEST_F(MeasureCache, LookupsNearTheToleranceAgreeWithTheTest)
{
    oxMeasureCache cache(kLargeBudget, 4);
    auto cube = cubeOfSize(1);
    ox::oxGenericTransformation<float> stretched;
    // The x scale of 2 makes the stored shape differ from the plain cube, and the probes below
    // then vary y alone.
    stretched.SetScale(Vec3(2, 1, 1));
    auto holder = meshHolder(*cube, stretched);
    ASSERT_NE(cache.computeFeature(3, holder), 0u);
    settle(cache);
    const ox::oxTransformationEquivalent stored(stretched);
    for (float y : {1.0f, 1.0018f, 1.0021f, 1.004f, 0.9979f}) {
        ox::oxGenericTransformation<float> probe;
        probe.SetScale(Vec3(2, y, 1));
        // The expected answer is taken from isEquivalent, so the tolerance is not written down
        // here. What fails the test is a lookup that misses an entry isEquivalent accepts, or
        // returns one it rejects, for example just beside a rounding step of a key.
        const bool equivalent = stored.isEquivalent(ox::oxTransformationEquivalent(probe));
        EXPECT_EQ(bool(cache.getFeature(3, probe)), equivalent) << "y " << y;
    }
}

TEST_F(MeasureCache, CancelledRequestsGiveNoSignal)
{
    // Queued: a cache without workers keeps it queued.
    {
        oxMeasureCache idle(kLargeBudget, 0);
        Delivered delivered(idle);
        auto cube = cubeOfSize(1);
        auto holder = meshHolder(*cube);
        oxPointer<ox::oxGeometryFeature> whole(new ox::oxGeometryFeature(ox::oxGenericTransformation<float>()));
        const std::uint32_t queued = idle.computeFeature(1, holder);
        // Both kinds of request draw their ids from the same source, and cancelComputation takes
        // either.
        const std::uint32_t box = idle.computeGeometryFeature(whole, holder);
        EXPECT_TRUE(whole->isComputing());
        idle.cancelComputation(queued);
        idle.cancelComputation(box);
        EXPECT_FALSE(whole->isComputing()) << "a cancelled computation clears the flag";
        EXPECT_FALSE(idle.isComputing());
        idle.updateController(nullptr);
        // The map as a whole is checked, so a signal under an unexpected id would fail the test
        // too.
        EXPECT_TRUE(delivered.counts.empty());
    }
    // Running or finished: whichever it is when cancelled, nothing is delivered.
    oxMeasureCache cache(kLargeBudget, 4);
    Delivered delivered(cache);
    auto cylinder = ctr::test::makeBox({0, 0, 0}, {1, 1, 1});
    auto holder = meshHolder(*cylinder);
    oxPointer<ox::oxGeometryFeature> whole(new ox::oxGeometryFeature(ox::oxGenericTransformation<float>()));
    const std::uint32_t running = cache.computeFeature(2, holder);
    const std::uint32_t box = cache.computeGeometryFeature(whole, holder);
    // The workers may not have started, may be busy or may be done at this point. The expectations
    // hold for each case, so the test does not depend on timing.
    cache.cancelComputation(running);
    cache.cancelComputation(box);
    settle(cache);
    EXPECT_EQ(delivered.of(running), 0);
    EXPECT_EQ(delivered.of(box), 0);
    EXPECT_FALSE(whole->isComputing());
    const std::uint32_t finished = cache.computeFeature(4, holder);
    // True here means that the worker is done, but nothing is delivered until updateController
    // runs. The cancel falls into that gap.
    ASSERT_TRUE(cache.waitForComputation(5000));
    cache.cancelComputation(finished);
    cache.updateController(nullptr);
    EXPECT_EQ(delivered.of(finished), 0);
    // A cancelled result is not stored either, so a later lookup for 4 finds nothing.
    EXPECT_FALSE(cache.getFeature(4, {}));
}

TEST_F(MeasureCache, LeastRecentlyUsedEntriesAreEvicted)
{
    auto cube = cubeOfSize(1);
    auto holder = meshHolder(*cube);
    // The size of one entry.
    std::uint32_t entry = 0;
    {
        oxMeasureCache probe(kLargeBudget, 4);
        probe.computeFeature(1, holder);
        settle(probe);
        // All entries in this test come from the same mesh, so this one size holds for each of
        // them and the budgets below can be given in entries.
        entry = probe.getCurrentCacheSize();
        ASSERT_GT(entry, 0u);
    }
    // Room for two and a half entries. With an entry of 1000 the budget is 2500: two take 2000, a
    // third would make 3000, so one has to go and 2000 remain.
    oxMeasureCache cache(2 * entry + entry / 2, 4);
    for (std::uint32_t id : {1u, 2u}) {
        cache.computeFeature(id, holder);
        settle(cache);
    }
    // A hit on 1 makes 2 the least recently used.
    cache.computeFeature(1, holder);
    // Delivers the hit before 3 is requested, so the use of 1 is on record when room is needed.
    cache.updateController(nullptr);
    cache.computeFeature(3, holder);
    settle(cache);
    EXPECT_TRUE(cache.getFeature(1, {}));
    EXPECT_FALSE(cache.getFeature(2, {}));
    EXPECT_TRUE(cache.getFeature(3, {}));
    EXPECT_EQ(cache.getCurrentCacheSize(), 2 * entry);

    // Half an entry: even a single one is over budget. Storing 2 pushes out 1 but must keep 2
    // itself, or a request could finish with nothing to look up.
    oxMeasureCache tiny(entry / 2, 4);
    for (std::uint32_t id : {1u, 2u}) {
        tiny.computeFeature(id, holder);
        settle(tiny);
    }
    EXPECT_FALSE(tiny.getFeature(1, {}));
    EXPECT_TRUE(tiny.getFeature(2, {})) << "a new entry is never evicted by its own insertion";
    EXPECT_EQ(tiny.getCurrentCacheSize(), entry);
    // The maximum is therefore not a hard bound: one entry larger than the budget stays in place.
    EXPECT_GT(tiny.getCurrentCacheSize(), tiny.getMaxCacheSize());
}

TEST_F(MeasureCache, IdsWrapToOneAndUnusableInputsTakeNone)
{
    oxMeasureCache cache(kLargeBudget, 0);
    auto cube = cubeOfSize(1);
    auto holder = meshHolder(*cube);
    // The counter is static and shared by all caches. From 0xFFFFFFFE the next id is 0xFFFFFFFF,
    // and the one after that skips 0, which stands for "no request", and becomes 1.
    oxMeasureCache::msMeasureId = 0xFFFFFFFEu;
    EXPECT_EQ(cache.computeFeature(1, holder), 0xFFFFFFFFu);
    EXPECT_EQ(cache.computeFeature(1, holder), 1u);

    // Two geometries under one node: no request, no id used.
    ox::oxPointer<ox::oxNode> node(new ox::oxNode);
    node->attachChild(cubeOfSize(1).get());
    node->attachChild(cubeOfSize(2).get());
    auto pair = oxMeasureCache::CreateGeometryHolder(node.get(), false);
    ASSERT_TRUE(pair);
    // The holder itself is valid and keeps both geometries; it is computeFeature that accepts no
    // more than one.
    EXPECT_EQ(pair->getGeometryCount(), 2u);
    EXPECT_EQ(cache.computeFeature(1, pair), 0u);
    // A whole-geometry feature with an empty holder gives no request either.
    std::shared_ptr<ox::oxGeometryHolder> none;
    oxPointer<ox::oxGeometryFeature> whole(new ox::oxGeometryFeature(ox::oxGenericTransformation<float>()));
    EXPECT_EQ(cache.computeGeometryFeature(whole, none), 0u);
    // A refused request must leave the flag alone, since no delivery or cancel would ever clear
    // it.
    EXPECT_FALSE(whole->isComputing());
    // Still the last id handed out above: the two refused calls did not advance the counter.
    EXPECT_EQ(oxMeasureCache::msMeasureId, 1u);
    cache.clearCache();
}

TEST_F(MeasureCache, WaitForComputationTimesOut)
{
    oxMeasureCache cache(kLargeBudget, 0);
    // An idle cache answers true even with a timeout of 0, since there is nothing to wait for.
    EXPECT_TRUE(cache.waitForComputation(0)) << "idle";
    auto cube = cubeOfSize(1);
    auto holder = meshHolder(*cube);
    cache.computeFeature(1, holder);
    const auto start = std::chrono::steady_clock::now();
    // A timeout of 0 only polls: the request is queued and no worker will take it, so the answer
    // is false at once.
    EXPECT_FALSE(cache.waitForComputation(0));
    EXPECT_FALSE(cache.waitForComputation(30));
    // One millisecond less than the timeout, as a margin for clock and timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    // The queued request is deleted, and clearing does not wait for a worker that does not exist.
    cache.clearCache();
    EXPECT_TRUE(cache.waitForComputation(0));
}

TEST_F(MeasureCache, FiveRequestsOnFourWorkersArePostedOnce)
{
    oxMeasureCache cache(kLargeBudget, 4);
    Delivered delivered(cache);
    std::vector<oxPointer<oxMeasurementObject>> measurements;
    std::vector<std::uint32_t> ids;
    std::shared_ptr<ox::oxGeometryHolder> none;
    for (int i = 0; i < 5; ++i) {
        // The vector keeps the measurements alive until their results are read, while the loop's
        // own pointers to a and b end with each round, perhaps before the request has run.
        measurements.emplace_back(new oxMeasurementObject(unsigned(i)));
        auto a = pointFeature({float(i), 10, 0});
        auto b = lineFeature({0, 0, 0}, {10, 0, 0});
        ids.push_back(cache.computeMeasure(measurements.back().get(), a.get(), {}, none, b.get(), {}, none,
                                           oxMeasurementObject::COMPUTATION_MINIMUM));
    }
    settle(cache);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(delivered.of(ids[i]), 1) << i;
        // Point (i, 10, 0) projects to (i, 0, 0), which lies on the segment from 0 to 10 for i = 0
        // to 4, so the distance is 10 each time.
        EXPECT_NEAR(measurements[i]->getComputedDistanceLength(), 10.0f, 1e-5f);
        // Delivery resets the id to 0, so the measurement no longer counts as pending.
        EXPECT_EQ(measurements[i]->getRequestId(), 0u);
    }
    // Exactly five distinct ids were signalled, so nothing came under a stray one.
    EXPECT_EQ(delivered.counts.size(), 5u);
}

TEST_F(MeasureCache, ResultsOfTheModes)
{
    using M = oxMeasurementObject;
    const Vec3 z(0, 0, 1);
    ox::oxGeometryData unitBox;
    // boxMin keeps its default; the expected lengths below rely on that corner being the origin.
    unitBox.boxMax = Vec3(1, 1, 1);
    unitBox.axis0 = Vec3(1, 0, 0);
    unitBox.axis1 = Vec3(0, 1, 0);
    unitBox.axis2 = Vec3(0, 0, 1);
    ox::oxGeometryData farBox = unitBox;
    farBox.boxMin = Vec3(3, 0, 0);
    farBox.boxMax = Vec3(4, 1, 1);
    auto geometry = [](const ox::oxGeometryData& data) {
        return oxPointer<oxSingleFeature>(new ox::oxGeometryFeature(data, ox::oxGenericTransformation<float>()));
    };
    auto pointWithNormal = [](const Vec3& p, const Vec3& n) {
        return oxPointer<oxSingleFeature>(new ox::oxPointFeature(p, n, ox::oxGenericTransformation<float>()));
    };
    ox::oxGenericTransformation<float> doubled, tripled;
    doubled.SetUniformScale(2.0f);
    tripled.SetUniformScale(3.0f);
    // Both planes get the same tilt and stay parallel, but normals carried through this matrix
    // have length 3. Their product is then 9 instead of 1 unless they are normalised, which a
    // parallel test must allow for.
    tripled.SetRotate(Wm4::Matrix3<float>(Vec3(1, 0, 0), 0.01f));

    // One case of the table. A false result means no signal and no valid distance, and length is
    // then not looked at.
    struct Row {
        std::string name;
        M::COMPUTATION_MODE mode;
        oxPointer<oxSingleFeature> a, b;
        ox::oxGenericTransformation<float> Ta, Tb;
        bool result;
        float length;
    };
    // Rows 2 and 3 are used again by index at the end of the test, so new rows belong after them.
    // Plane distances ignore the sideways offset (1, 1) and give 5, or 15 when scaled by 3. Axis
    // distances ignore the height 7 and give 3; with B doubled its centre moves to (6, 0, 14),
    // hence 6. Box to box is the gap 3 - 1 = 2, and the centre at z = 4 is 3 above the box top at
    // 1.
    const std::vector<Row> rows = {
        {"0 minimum", M::COMPUTATION_MINIMUM, pointFeature({0, 0, 0}), pointFeature({3, 4, 0}), {}, {}, true, 5},
        {"2 plane to plane",
         M::COMPUTATION_PLANE_PLANE,
         pointWithNormal({0, 0, 0}, z),
         pointWithNormal({1, 1, 5}, z),
         {},
         {},
         true,
         5},
        {"2 planes scaled by 3", M::COMPUTATION_PLANE_PLANE, pointWithNormal({0, 0, 0}, z),
         pointWithNormal({1, 1, 5}, z), tripled, tripled, true, 15},
        {"2 planes not parallel",
         M::COMPUTATION_PLANE_PLANE,
         pointWithNormal({0, 0, 0}, z),
         pointWithNormal({1, 1, 5}, {1, 0, 0}),
         {},
         {},
         false,
         0},
        {"3 centre to centre",
         M::COMPUTATION_CENTER_CENTER,
         arcFeature({0, 0, 0}, z, {1, 0, 0}, 1, 90),
         arcFeature({3, 4, 0}, z, {1, 0, 0}, 1, 90),
         {},
         {},
         true,
         5},
        {"4 axis to axis",
         M::COMPUTATION_AXIS_AXIS,
         arcFeature({0, 0, 0}, z, {1, 0, 0}, 1, 90),
         arcFeature({3, 0, 7}, z, {1, 0, 0}, 1, 90),
         {},
         {},
         true,
         3},
        {"4 axis to axis, B scaled by 2",
         M::COMPUTATION_AXIS_AXIS,
         arcFeature({0, 0, 0}, z, {1, 0, 0}, 1, 90),
         arcFeature({3, 0, 7}, z, {1, 0, 0}, 1, 90),
         {},
         doubled,
         true,
         6},
        {"5 box to box", M::COMPUTATION_BOX_BOX, geometry(unitBox), geometry(farBox), {}, {}, true, 2},
        {"6 centre to box",
         M::COMPUTATION_CENTER_BOX,
         geometry(unitBox),
         arcFeature({0.5f, 0.5f, 4}, z, {1, 0, 0}, 1, 90),
         {},
         {},
         true,
         3},
        {"7 to centre",
         M::COMPUTATION_TO_CENTER,
         arcFeature({0, 0, 5}, z, {1, 0, 0}, 1, 90),
         pointFeature({0, 0, 0}),
         {},
         {},
         true,
         5},
        {"8 to box", M::COMPUTATION_TO_BOX, pointFeature({0.5f, 0.5f, 3}), geometry(unitBox), {}, {}, true, 2},
        {"8 between two whole geometries",
         M::COMPUTATION_TO_BOX,
         geometry(unitBox),
         geometry(farBox),
         {},
         {},
         false,
         0},
        {"0 whole geometry without triangles",
         M::COMPUTATION_MINIMUM,
         geometry(unitBox),
         pointFeature({0, 0, 0}),
         {},
         {},
         false,
         0},
    };
    oxMeasureCache cache(kLargeBudget, 4);
    Delivered delivered(cache);
    std::shared_ptr<ox::oxGeometryHolder> none;
    std::vector<std::pair<oxPointer<M>, std::uint32_t>> pending;
    for (const Row& row : rows) {
        oxPointer<M> measurement(new M(1));
        const std::uint32_t id =
            cache.computeMeasure(measurement.get(), row.a.get(), row.Ta, none, row.b.get(), row.Tb, none, row.mode);
        // Rows that will give no result still get an id here: their failure shows up when the
        // request is computed, not when it is made.
        ASSERT_NE(id, 0u) << "case " << row.name;
        pending.emplace_back(measurement, id);
    }
    oxPointer<M> unused(new M(2));
    EXPECT_EQ(cache.computeMeasure(unused.get(), pointFeature({0, 0, 0}).get(), {}, none, pointFeature({1, 0, 0}).get(),
                                   {}, none, M::COMPUTATION_UNUSED),
              0u)
        << "mode 1 is never valid";
    settle(cache);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const M& measurement = *pending[i].first;
        // A failed measurement sends no signal at all, so a listener cannot wait for one as a sign
        // of completion.
        EXPECT_EQ(delivered.of(pending[i].second), row.result ? 1 : 0) << "case " << row.name;
        EXPECT_EQ(measurement.isComputedDistanceValid(), row.result) << "case " << row.name;
        if (!row.result)
            continue;
        EXPECT_EQ(measurement.getComputationMode(), row.mode) << "case " << row.name;
        EXPECT_NEAR(measurement.getComputedDistanceLength(), row.length, 1e-4f) << "case " << row.name;
    }
    // Scaled normals stay parallel for the relevance test too.
    EXPECT_TRUE(oxMeasureCache::IsMeasureRelevant(rows[2].a.get(), rows[2].b.get(), tripled, tripled,
                                                  M::COMPUTATION_PLANE_PLANE));
    // The normals z and x are perpendicular, so the pair is turned down here without a request.
    EXPECT_FALSE(
        oxMeasureCache::IsMeasureRelevant(rows[3].a.get(), rows[3].b.get(), {}, {}, M::COMPUTATION_PLANE_PLANE));
}
