/*
 * Checks oxSurfacicDistanceField, its potential adapter and the vertex projection built on it
 * against exact or brute-force distances and small hand-computed cases. Building a field may
 * rotate the corners of the mesh's triangles, so tests that look at indices read them afterwards.
 * Queries then run singly, in batches or along rays; batch samples lie in padded groups of four,
 * and an adapter may carry the nearest triangles of one query into the next. Several tests
 * therefore demand bit-equal answers whatever the batch form, the triangle order or the earlier
 * queries.
 */
#include "meshlib/distancefield/detail/oxNearestPoint.h"
#include "meshlib/distancefield/detail/oxStencil.h"
#include "meshlib/distancefield/oxPotentialFromDF.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/tests/oxDistanceFieldTestSupport.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace ox {
namespace {

using dftest::Vec3;
// Stands for no distance: queries out of reach return it, and ray intervals start from it.
constexpr float kDfInf = std::numeric_limits<float>::infinity();

oxPointer<oxTriMesh> dfTriangle(const Vec3& p, const Vec3& q, const Vec3& r)
{
    test::MeshData m;
    m.positions = {p, q, r};
    m.indices = {0, 1, 2};
    return dftest::plainMesh(m);
}

// Call this after a field has been built on the mesh, because the constructor can reorder the
// three indices in place.
std::array<int, 3> dfIndices(const oxTriMesh& mesh, int t)
{
    const oxIndexBuffer& ib = *mesh.getIndexBuffer();
    return {ib[3 * t], ib[3 * t + 1], ib[3 * t + 2]};
}

TEST(SurfacicDistanceField, ObtuseCornerComesFirstKeepingTheCycle)
{
    struct Row {
        const char* name;
        Vec3 p, q, r;
        std::array<int, 3> expected;
    };
    // In the first row the edges leaving Q are (-1, -0.2) and (1, -0.2), whose dot product is
    // -0.96, so the angle there is obtuse. The expected order {1, 2, 0} is a rotation, which keeps
    // the winding and with it the normal.
    const Row rows[] = {
        {"obtuse at Q", Vec3(-1, 0, 0), Vec3(0, 0.2f, 0), Vec3(1, 0, 0), {1, 2, 0}},
        {"obtuse at R", Vec3(-1, 0, 0), Vec3(1, 0, 0), Vec3(0, 0.2f, 0), {2, 0, 1}},
        {"right angle", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), {0, 1, 2}},
        {"obtuse at P", Vec3(0, 0.2f, 0), Vec3(-1, 0, 0), Vec3(1, 0, 0), {0, 1, 2}},
    };
    for (const Row& row : rows) {
        auto mesh = dfTriangle(row.p, row.q, row.r);
        const oxSurfacicDistanceField field(mesh.get());
        EXPECT_EQ(dfIndices(*mesh, 0), row.expected) << "case " << row.name;
        // Only the right-angled row expects false: its largest angle has a dot product of exactly
        // 0, which does not count as obtuse.
        EXPECT_EQ(field.getUVMatrix(0).isObtuse(), std::string(row.name) != "right angle") << "case " << row.name;
        EXPECT_FALSE(field.getUVMatrix(0).isDegenerate()) << "case " << row.name;
    }
}

TEST(SurfacicDistanceField, CollinearTrianglesAreNeverNearest)
{
    test::MeshData m;
    m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 1), Vec3(0, 1, 1)};
    // Triangle 0 lies flat on the x axis and has no area; triangle 1 is a proper one at z = 1.
    m.indices = {0, 1, 2, 3, 4, 5};
    auto mesh = dftest::plainMesh(m);
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(10.0f);
    EXPECT_TRUE(field.getUVMatrix(0).isDegenerate());
    EXPECT_EQ(field.getUVMatrix(0).normal(), Vec3(0, 0, 0));
    // An infinite coordinate makes the distance to this point infinite as well, so a degenerate
    // triangle loses each comparison without a test of its own.
    EXPECT_EQ(field.computeNearestTrianglePoint(0, Vec3(1, 0, 0)).X(), kDfInf);
    Vec3 nearest;
    unsigned t = 0;
    // On the collinear triangle itself: the other one still wins.
    const float d2 = field.findNearest(Vec3(1, 0, 0), nearest, t);
    EXPECT_EQ(t, 1u);
    // findNearest returns a squared distance. The winner is the corner (1, 0, 1), straight above
    // the query at distance 1.
    EXPECT_NEAR(d2, 1.0f, 1e-5f);
}

// Random, obtuse, needle and nearly degenerate triangles against the exact
// reference, queries spread around each.
TEST(SurfacicDistanceField, NearestPointsMatchAnExactReference)
{
    // A fixed seed repeats the same triangles and queries, so a failure reported by shape,
    // triangle and query number can be found again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto rnd = [&] { return Vec3(unit(random), unit(random), unit(random)); };
    int queries = 0;
    for (int shape = 0; shape < 4; ++shape) {
        for (int tri = 0; tri < 250; ++tri) {
            Vec3 p = rnd(), q = rnd(), r = rnd();
            if (shape == 1) // obtuse: apex close to the long edge
                r = (p + q) * 0.5f + rnd() * 0.05f;
            else if (shape == 2) // needle
                r = q + rnd() * 1e-3f;
            else if (shape == 3) // a sliver, its apex near the long edge
                r = p + (q - p) * 0.3f + rnd() * 2e-3f;
            auto mesh = dfTriangle(p, q, r);
            const oxSurfacicDistanceField field(mesh.get());
            // Such a triangle answers with infinity, which has no counterpart in the reference.
            if (field.getUVMatrix(0).isDegenerate())
                continue;
            const auto c = dfIndices(*mesh, 0);
            const Vec3 a = mesh->getVertexBuffer()->Position3(c[0]), b = mesh->getVertexBuffer()->Position3(c[1]),
                       cc = mesh->getVertexBuffer()->Position3(c[2]);
            for (int k = 0; k < 100; ++k, ++queries) {
                const Vec3 x = rnd() * 1.5f;
                const Vec3 n = field.computeNearestTrianglePoint(0, x);
                const double got = std::sqrt(double((n - x).SquaredLength()));
                // Distances are compared, not points, because rounding can move the nearest point
                // along a needle or sliver while the distance hardly changes.
                const double want = dftest::exactDistance(a, b, cc, x);
                ASSERT_NEAR(got, want, 2e-4) << "shape " << shape << " triangle " << tri << " query " << k;
            }
        }
    }
    // Four shapes of 250 triangles with 100 queries make 100000. The bound lets at most 100
    // triangles be skipped as degenerate, so the test cannot pass by skipping nearly everything.
    EXPECT_GE(queries, 90000);
}

// The batch's samples must end the same, bit for bit, whichever form ran and
// in whichever order the triangles came: the octree shares samples between
// batches. Acute, obtuse and sliver triangles, each twice (every sample a
// tie), against batches of every tail length and odd and even group counts,
// all groups or a few (alone in their pair, or last).
TEST(SurfacicDistanceField, EightAndFourLaneBatchesAgreeToTheBit)
{
    // The eight-lane form needs AVX2 instructions and must not be called on a processor that lacks
    // them.
    if (!detail::hasEightLanes())
        GTEST_SKIP() << "no AVX2";
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto rnd = [&] { return Vec3(unit(random), unit(random), unit(random)); };
    test::MeshData m;
    for (int k = 0; k < 12; ++k) {
        const Vec3 p = rnd(), q = rnd();
        Vec3 r = rnd();
        if (k % 3 == 1) // obtuse
            r = (p + q) * 0.5f + rnd() * 0.05f;
        else if (k % 3 == 2) // sliver
            r = p + (q - p) * 0.3f + rnd() * 2e-3f;
        // Each copy gets its own three vertices, so triangles 2k and 2k + 1 have equal corners but
        // different indices, and only the index can break their tie.
        for (int copy = 0; copy < 2; ++copy)
            for (const Vec3& v : {p, q, r}) {
                m.indices.push_back(uint32_t(m.positions.size()));
                m.positions.push_back(v);
            }
    }
    auto mesh = dftest::plainMesh(m);
    const oxSurfacicDistanceField field(mesh.get());
    // Each member holds 64 four-byte values, which leaves no padding between or after them. The
    // memcmp calls below therefore compare nothing but results.
    struct Batch {
        alignas(16) float x[3][64];
        alignas(16) float v[3][64];
        alignas(16) float squared[64];
        unsigned triangles[64];
    };
    // A bit stands for a group of four samples. The first entry, 0, means that no mask is passed;
    // the others select all groups, groups 0, 2, 3 and 6, group 15 alone, and groups 2 and 4.
    const std::uint64_t masks[] = {0, ~std::uint64_t(0), 0b1001101, 0b1000000000000000, 0b10100};
    // Runs through 1 to 12, then 19, 26 and so on up to 61, so each remainder modulo four occurs
    // in short and long batches.
    for (unsigned count = 1; count <= 64; count += count < 12 ? 1 : 7) {
        Batch start;
        for (unsigned i = 0; i < 64; ++i) {
            const Vec3 q = rnd() * 1.5f;
            for (int a = 0; a < 3; ++a) {
                start.x[a][i] = q[a];
                start.v[a][i] = 0.0f;
            }
            // Some samples already nearer than any triangle, most not.
            start.squared[i] = i % 5 == 0 ? 1e-4f : kDfInf;
            start.triangles[i] = ~0u;
        }
        for (const std::uint64_t mask : masks) {
            Batch four = start, eight = start, fourBackwards = start;
            // Drops the bits of groups beyond the batch. Nine samples fill (9 + 3) / 4 = 3 groups,
            // so the mask 0b1001101 becomes 0b101. At most 16 bits remain, well within the shift's
            // range.
            const std::uint64_t groups = mask & ((std::uint64_t(1) << ((count + 3) / 4)) - 1);
            const unsigned triangles = unsigned(field.getNoTriangles());
            for (unsigned k = 0; k < triangles; ++k) {
                for (Batch* b : {&four, &eight, &fourBackwards}) {
                    // The backward run meets each duplicate before its twin but still passes the
                    // true index, so keeping whichever came first would give a different winner.
                    const unsigned t = b == &fourBackwards ? triangles - 1 - k : k;
                    const auto& record = field.getUVMatrix(t);
                    if (record.isDegenerate())
                        continue;
                    auto run = b == &eight ? detail::nearestToSamplesEightLanes : detail::nearestToSamplesFourLanes;
                    // The call updates the batch in place, so a snapshot is needed to see which
                    // samples this one triangle took.
                    const Batch before = *b;
                    std::uint64_t changed = 0;
                    run(record, field.corner(t, 0), field.corner(t, 1), field.corner(t, 2), t, b->x[0], b->x[1],
                        b->x[2], b->v[0], b->v[1], b->v[2], b->squared, b->triangles, count,
                        mask == 0 ? nullptr : &groups, mask == 0 ? nullptr : &changed);
                    // The batch refreshes its bounds only for the groups
                    // flagged: each group that took a lane must be.
                    std::uint64_t taken = 0;
                    // Covers all 64 places, not just count, so a write into an unused lane shows
                    // up too. Sample 9 belongs to bit 9 / 4 = 2.
                    for (unsigned i = 0; i < 64; ++i)
                        if (b->triangles[i] != before.triangles[i])
                            taken |= std::uint64_t(1) << (i / 4);
                    if (mask != 0)
                        EXPECT_EQ(changed, taken) << "triangle " << t << " count " << count << " mask " << mask;
                }
            }
            // A byte comparison is stricter than comparing floats: it also tells 0 from -0.
            EXPECT_EQ(std::memcmp(&four, &eight, sizeof(Batch)), 0) << "count " << count << " mask " << mask;
            EXPECT_EQ(std::memcmp(&four, &fourBackwards, sizeof(Batch)), 0)
                << "backwards, count " << count << " mask " << mask;
        }
    }
}

// Two mirrored triangles, z = -1 (index 0) and z = +1 (indices 1 and 2, the
// same triangle twice), share their nearest corner's distance from every
// point of the plane z = 0 but pull it opposite ways. Whether the point is
// asked alone or in a batch, at any place of the batch, after a query that
// made the upper triangle the seed or not, the smallest index must win: the
// octree's cells share samples, which must not depend on who asked first.
TEST(SurfacicDistanceField, EquallyNearTrianglesGoToTheSmallestIndexWhateverTheOrder)
{
    test::MeshData m;
    m.positions = {Vec3(-1, -1, -1), Vec3(-1, 2, -1), Vec3(2, -1, -1), Vec3(-1, -1, 1), Vec3(2, -1, 1), Vec3(-1, 2, 1)};
    m.indices = {0, 1, 2, 3, 4, 5, 3, 4, 5};
    auto mesh = dftest::plainMesh(m);
    oxSurfacicDistanceField field(mesh.get());
    // The query point lies sqrt(1.5), about 1.22, from the surface and thus outside this offset,
    // yet findNearest and the adapter must still answer it.
    field.setSurfaceOffset(0.5f);
    // The corners (-1, -1, -1) and (-1, -1, 1) are nearest, exactly.
    const Vec3 point(-1.5f, -1.5f, 0.0f), besideUpper(-1.5f, -1.5f, 0.75f);

    Vec3 nearest;
    unsigned t = 99;
    // The offsets to either corner are 0.5, 0.5 and 1, so the squared distance is 0.25 + 0.25 + 1
    // = 1.5. These numbers have exact float forms, which makes the tie a true one and allows
    // EXPECT_EQ.
    EXPECT_EQ(field.findNearest(point, nearest, t), 1.5f);
    EXPECT_EQ(t, 0u) << "findNearest";
    EXPECT_EQ(nearest, Vec3(-1, -1, -1));
    const float expectedValue = std::sqrt(1.5f) - 0.5f;
    // The second argument is the target potential. This adapter has answered nothing yet, so its
    // result serves as the reference free of any seed.
    const oxSurfacicDistanceField::tPotentialFromDF reference(&field, -0.5f);
    Vec3 expectedGradient;
    ASSERT_EQ(reference.samplePotentialAndGradient(point, expectedGradient), expectedValue);
    ASSERT_GT(expectedGradient.Z(), 0.0f) << "away from the lower triangle";

    struct Way {
        const char* name;
        bool seededUpper; // a query beside the upper triangle first
        unsigned count;   // 0: a single query; else the batch size, the point last
    };
    const Way ways[] = {{"single after the upper", true, 0},        {"batch of one", false, 1},
                        {"batch of one after the upper", true, 1},  {"last of seven", false, 7},
                        {"last of seven after the upper", true, 7}, {"last of 300 after the upper", true, 300}};
    for (const Way& way : ways) {
        // A single query uses 0 as its count, but the arrays still need at least one element.
        const unsigned count = std::max(way.count, 1u);
        // The adapter writes the nearest triangle of each sample here. The start value is no valid
        // index, and the size includes the padding of the last group.
        std::vector<unsigned> winners(tSOAMultipleVector3f::paddedCount(count), 0xFFFFFFFFu);
        // Built anew for each way, so that a seed left by one row cannot influence the next.
        const oxSurfacicDistanceField::tPotentialFromDF adapter(&field, -0.5f, winners.data());
        Vec3 g;
        float value = 0.0f;
        if (way.count == 0) {
            // The squared distance from this point is 0.5625 to the upper corner and 3.5625 to the
            // lower one, so the upper triangle wins clearly and becomes the seed.
            adapter.samplePotentialAndGradient(besideUpper, g);
            value = adapter.samplePotentialAndGradient(point, g);
        } else {
            tSOAMultipleVector3f samples(count), gradients(count);
            tAlignedFloats values(count);
            // The others, and the point in the seeding batch, lie beside the
            // upper triangle.
            auto fill = [&](bool seeding) {
                oxBBox box;
                // Also fills the padding lanes, so that none holds an unset value, but only real
                // samples extend the box.
                for (unsigned i = 0; i < tSOAMultipleVector3f::paddedCount(count); ++i) {
                    const Vec3 p =
                        i + 1 == count && !seeding ? point : besideUpper + Vec3(0.001f * float(i % 17), 0.0f, 0.0f);
                    samples.set(i, p);
                    if (i < count)
                        box.selfExpand(p);
                }
                return box;
            };
            if (way.seededUpper) {
                const oxBBox box = fill(true);
                adapter.multisamplePotentialAndGradient(samples, count, box, values.data, gradients);
                // Confirms that the seeding took effect, without which the second batch would
                // prove nothing. Triangles 1 and 2 coincide, and the smaller index is expected
                // here too.
                ASSERT_EQ(winners[count - 1], 1u) << way.name << ": the seeding batch met the upper triangle";
            }
            const oxBBox box = fill(false);
            adapter.multisamplePotentialAndGradient(samples, count, box, values.data, gradients);
            value = values[count - 1];
            g = gradients.get(count - 1);
            // The seed offers triangle 1 at the same distance, so a search that accepts only
            // strictly nearer triangles would wrongly keep it.
            EXPECT_EQ(winners[count - 1], 0u) << way.name;
        }
        EXPECT_EQ(value, expectedValue) << way.name;
        EXPECT_EQ(g, expectedGradient) << way.name;
    }
}

TEST(SurfacicDistanceField, PotentialIsMinusOffsetOnTheSurfaceAndInfiniteFarAway)
{
    auto mesh = dftest::plainMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1)));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.1f);
    // Starts with values no gradient has, so a call that leaves the argument untouched is noticed.
    Vec3 g(9, 9, 9);
    EXPECT_FLOAT_EQ(field.computePotentialAndGradient(Vec3(0.5f, 0.5f, 1.0f), g), -0.1f);
    EXPECT_EQ(g, Vec3(0, 0, 0)) << "on the surface the gradient is zero, never NaN";
    // The point is 0.15 above the top face, and 0.15 - 0.1 = 0.05: a value just outside the offset
    // is still finite. At 0.5 above, further down, it is infinite.
    EXPECT_NEAR(field.computePotential(Vec3(0.5f, 0.5f, 1.15f)), 0.05f, 1e-6f);
    field.computeGradient(Vec3(0.5f, 0.5f, 1.15f), g);
    EXPECT_NEAR(g.Z(), -1.0f, 1e-6f) << "towards the surface, downwards";
    EXPECT_EQ(field.computePotential(Vec3(0.5f, 0.5f, 1.5f)), kDfInf);
    field.computeGradient(Vec3(0.5f, 0.5f, 1.5f), g);
    EXPECT_EQ(g, Vec3(0, 0, 0));
}

TEST(SurfacicDistanceField, OffsetRelativeToTheLargestExtent)
{
    auto mesh = dftest::plainMesh(dftest::boxMesh(Vec3(1, -2, 0), Vec3(3, 3, 3)));
    oxSurfacicDistanceField field(mesh.get());
    EXPECT_EQ(field.getSurfaceOffset(), 1.0f);
    field.setSurfaceOffsetWRTObjectScale(0.01f);
    // The box measures 2 x 5 x 3, so one percent of the largest extent is 0.05. The line before
    // the setter pins the default offset of 1.
    EXPECT_FLOAT_EQ(field.getSurfaceOffset(), 0.05f);
}

TEST(SurfacicDistanceField, SingleBatchedAndBruteForcePotentialsAgree)
{
    auto mesh = dftest::plainMesh(test::noisy(test::icosphere(2), 0.05f, 3));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.2f);
    const oxSurfacicDistanceField::tPotentialFromDF adapter(&field, -0.2f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> around(-0.08f, 0.08f);
    const int triangles = int(field.getNoTriangles());
    // Sizes 1 to 9 cover batches below, at and above one and two full groups of four.
    for (unsigned count = 1; count <= 9; ++count) {
        // A mesh vertex pushed out by ten percent keeps the samples close to the surface, on a
        // different part of it for each count.
        const Vec3 centre = mesh->getVertexBuffer()->Position3(int(count)) * 1.1f;
        tSOAMultipleVector3f samples(count), gradients(count);
        tAlignedFloats values(count);
        oxBBox box;
        for (unsigned i = 0; i < count; ++i) {
            const Vec3 p = centre + Vec3(around(random), around(random), around(random));
            samples.set(i, p);
            box.selfExpand(p);
        }
        // The lanes after the last sample get a harmless point; they are neither in the box nor
        // checked.
        for (unsigned i = count; i < tSOAMultipleVector3f::paddedCount(count); ++i)
            samples.set(i, centre);
        adapter.multisamplePotentialAndGradient(samples, count, box, values.data, gradients);
        for (unsigned i = 0; i < count; ++i) {
            const Vec3 p = samples.get(i);
            double brute = 1e30;
            for (int t = 0; t < triangles; ++t)
                brute = std::min(brute,
                                 dftest::exactDistance(field.corner(t, 0), field.corner(t, 1), field.corner(t, 2), p));
            Vec3 g;
            EXPECT_NEAR(field.computePotential(p), brute - 0.2, 1e-5) << "count " << count << " sample " << i;
            EXPECT_NEAR(values[i], brute - 0.2, 1e-5) << "count " << count << " sample " << i;
            EXPECT_NEAR(adapter.samplePotentialAndGradient(p, g), brute - 0.2, 1e-5);
            Vec3 towards;
            field.computeGradient(p, towards);
            // The field's gradient points towards the surface and the adapter's away from it, so
            // the two must cancel. Mixing them up would reverse the direction.
            EXPECT_NEAR((gradients.get(i) + towards).Length(), 0.0f, 1e-4f) << "opposite directions";
            EXPECT_NEAR((g - gradients.get(i)).Length(), 0.0f, 1e-4f);
        }
    }
}

TEST(SurfacicDistanceField, MovedAndCopiedFieldsAnswerAsTheOriginalDid)
{
    // The walks read each triangle's box from a table beside the hierarchy:
    // it must travel with it.
    auto mesh = dftest::plainMesh(test::noisy(test::icosphere(2), 0.05f, 5));
    oxSurfacicDistanceField original(mesh.get());
    original.setSurfaceOffset(0.1f);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> inCube(-1.3f, 1.3f);
    std::vector<Vec3> points(40);
    for (Vec3& p : points)
        p = Vec3(inCube(random), inCube(random), inCube(random));
    // Recorded now because original is moved from below and cannot be asked afterwards. The block
    // also ends the adapter that points to it.
    std::vector<float> expected;
    {
        const oxSurfacicDistanceField::tPotentialFromDF adapter(&original, -0.1f);
        for (const Vec3& p : points) {
            Vec3 g;
            expected.push_back(adapter.samplePotentialAndGradient(p, g));
        }
    }
    // The copy has to come before the move, while original still holds its data.
    const oxSurfacicDistanceField copied(original);
    oxSurfacicDistanceField moved(std::move(original));
    // Begins as a complete field of its own, so the assignment has to replace existing tables and
    // not merely fill empty ones.
    oxSurfacicDistanceField assigned(mesh.get());
    assigned = std::move(moved);
    const oxSurfacicDistanceField* const fields[] = {&copied, &assigned};
    for (const oxSurfacicDistanceField* field : fields) {
        const oxSurfacicDistanceField::tPotentialFromDF adapter(field, -0.1f);
        for (std::size_t i = 0; i < points.size(); ++i) {
            Vec3 g;
            // The same tables must lead to the same arithmetic, hence exact equality and no
            // tolerance.
            EXPECT_EQ(adapter.samplePotentialAndGradient(points[i], g), expected[i])
                << (field == &copied ? "copied" : "moved") << ", point " << i;
        }
    }
}

// Batches as the octree sends them: a cell's 5 x 5 x 5 grid, whose groups of
// four samples are skipped by triangles out of their reach, and a batch
// larger than the grouped search keeps, on cells near, across and away from
// the surface. Every sample gets the brute-force distance and the nearest
// triangle reported for it lies at that distance.
TEST(SurfacicDistanceField, CellGridBatchesGetTheBruteForceDistances)
{
    auto mesh = dftest::plainMesh(test::noisy(test::icosphere(3), 0.03f, 5));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.05f);
    const int triangles = int(field.getNoTriangles());
    // Carries the nearest triangles of each batch over to the next one.
    const oxSurfacicDistanceField::tPotentialFromDF shared(&field, -0.05f);
    struct Case {
        Vec3 centre;
        float side;
        unsigned perEdge;
    };
    // Five samples per edge make 125 samples in 32 groups. Seven make 343, more than the 256 that
    // a 64-bit mask with one bit per four samples can describe, and two make just 8.
    const Case cases[] = {{Vec3(1.0f, 0.0f, 0.0f), 0.04f, 5},  {Vec3(0.6f, 0.6f, 0.5f), 0.1f, 5},
                          {Vec3(0.0f, 0.0f, 1.3f), 0.2f, 5},   {Vec3(0.2f, -0.1f, 0.1f), 0.3f, 5},
                          {Vec3(0.0f, 0.98f, 0.1f), 0.08f, 7}, {Vec3(-0.7f, 0.0f, 0.7f), 0.05f, 2}};
    for (const Case& c : cases) {
        const unsigned n = c.perEdge, count = n * n * n;
        std::vector<unsigned> nearest(tSOAMultipleVector3f::paddedCount(count), 0xFFFFFFFFu);
        const oxSurfacicDistanceField::tPotentialFromDF adapter(&field, -0.05f, nearest.data());
        tSOAMultipleVector3f samples(count), gradients(count);
        tAlignedFloats values(count);
        const Vec3 low = c.centre - Vec3(c.side, c.side, c.side) * 0.5f;
        const oxBBox box = oxBBox::Make(low, low + Vec3(c.side, c.side, c.side));
        // Puts the first and last samples on the cell's faces: a side of 0.04 with five samples
        // gives steps of 0.01. perEdge must be at least 2, or this divides by zero.
        const float step = c.side / float(n - 1);
        // i runs fastest, so a group of four holds neighbours along x, apart from where it wraps
        // to the next row. For n = 5, (1, 2, 3) is stored at 1 + 10 + 75 = 86.
        for (unsigned k = 0; k < n; ++k)
            for (unsigned j = 0; j < n; ++j)
                for (unsigned i = 0; i < n; ++i)
                    samples.set(i + n * j + n * n * k, low + Vec3(float(i), float(j), float(k)) * step);
        adapter.multisamplePotentialAndGradient(samples, count, box, values.data, gradients);
        tSOAMultipleVector3f sharedGradients(count);
        tAlignedFloats sharedValues(count);
        shared.multisamplePotentialAndGradient(samples, count, box, sharedValues.data, sharedGradients);
        for (unsigned s = 0; s < count; ++s) {
            // The shared adapter starts from the previous cell's triangles and the other from
            // none. A seed may change the work done but not a single bit of the value.
            ASSERT_EQ(sharedValues[s], values[s]) << "cell at " << c.centre.X() << " sample " << s;
            const Vec3 p = samples.get(s);
            double brute = 1e30;
            for (int t = 0; t < triangles; ++t)
                brute = std::min(brute,
                                 dftest::exactDistance(field.corner(t, 0), field.corner(t, 1), field.corner(t, 2), p));
            ASSERT_NEAR(values[s], brute - 0.05, 1e-5) << "cell at " << c.centre.X() << " sample " << s;
            // Catches an entry still at its start value before it is used as a triangle index.
            ASSERT_LT(nearest[s], unsigned(triangles));
            const unsigned t = nearest[s];
            // Checks the distance of the reported triangle and not its index, since several
            // triangles meet at an edge or vertex and may tie.
            EXPECT_NEAR(dftest::exactDistance(field.corner(t, 0), field.corner(t, 1), field.corner(t, 2), p), brute,
                        1e-5);
            EXPECT_NEAR(gradients.get(s).Length(), brute > 0.0 ? 1.0f : 0.0f, 1e-4f);
        }
    }
}

TEST(SurfacicDistanceField, DetectInnerTrianglesRefusesAMeshWithFewerTriangles)
{
    auto big = dftest::plainMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1)));
    oxSurfacicDistanceField field(big.get());
    auto small = dfTriangle(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    std::vector<bool> flags;
    EXPECT_FALSE(oxSurfacicDistanceFieldTestAccess::detectInnerTriangles(field, *small, flags));
    // The flags are sized to the mesh passed in, here one triangle, and stay false. The field
    // itself was built on the twelve triangles of the box.
    EXPECT_EQ(flags, std::vector<bool>{false});
    auto same = dftest::plainMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1)));
    EXPECT_TRUE(oxSurfacicDistanceFieldTestAccess::detectInnerTriangles(field, *same, flags));
    EXPECT_EQ(flags.size(), 12u);
}

// --- rays -----------------------------------------------------------------

TEST(SurfacicDistanceFieldRays, ParallelAndCulledRaysMiss)
{
    auto mesh = dfTriangle(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)); // normal +z
    oxSurfacicDistanceField field(mesh.get());
    float h = 0;
    EXPECT_FALSE(field.intersectTriangle(0, Vec3(0.2f, 0.2f, 0), Vec3(1, 0, 0), h, false)) << "parallel";
    // The last argument turns on culling, which rejects rays running against the normal and keeps
    // those running along it, as the hit from below shows.
    EXPECT_FALSE(field.intersectTriangle(0, Vec3(0.2f, 0.2f, 1), Vec3(0, 0, -1), h, true)) << "against the normal";
    EXPECT_TRUE(field.intersectTriangle(0, Vec3(0.2f, 0.2f, 1), Vec3(0, 0, -1), h, false));
    EXPECT_FLOAT_EQ(h, 1.0f);
    EXPECT_TRUE(field.intersectTriangle(0, Vec3(0.2f, 0.2f, -1), Vec3(0, 0, 1), h, true)) << "the back";
    EXPECT_FLOAT_EQ(h, 1.0f);
}

TEST(SurfacicDistanceFieldRays, ASharedEdgeIsHitOnce)
{
    auto mesh = dftest::plainMesh(test::grid(1, 2.0f));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.1f);
    // Through the diagonal shared by the two triangles.
    float tMin = 0.0f, tMax = 10.0f;
    unsigned t = 99;
    // Vertices 0 and 3 are the ends of the shared diagonal, so their midpoint lies exactly on the
    // common edge.
    const Vec3 low = mesh->getVertexBuffer()->Position3(0), high = mesh->getVertexBuffer()->Position3(3);
    const Vec3 mid = (low + high) * 0.5f;
    ASSERT_TRUE(field.intersectRay(mid + Vec3(0, 0, 2), Vec3(0, 0, -1), tMin, tMax, t, false));
    // Either triangle may claim the edge, but one has to: a gap between the two edge tests would
    // let the ray through.
    EXPECT_LT(t, 2u);
    // A hit shortens tMax to its distance, here the starting height of 2, while tMin stays as
    // given.
    EXPECT_FLOAT_EQ(tMax, 2.0f);
    EXPECT_EQ(tMin, 0.0f);
    // Outside the interval: no hit, tMax kept.
    tMax = 1.5f;
    // The surface is 2 away and the interval ends at 1.5, so the hit is rejected and must not be
    // written back.
    EXPECT_FALSE(field.intersectRay(mid + Vec3(0, 0, 2), Vec3(0, 0, -1), tMin, tMax, t, false));
    EXPECT_EQ(tMax, 1.5f);
}

TEST(SurfacicDistanceFieldRays, PaddedIntervalCoversTheShell)
{
    auto mesh = dfTriangle(Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 3, 0));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.25f);
    // The reversed bounds form an empty interval, which the call widens by whatever part of the
    // shell the ray crosses. They must be reset before each new check.
    float lo = kDfInf, hi = -kDfInf;
    field.intersectPaddedTriangle(0, Vec3(1, 1, 5), Vec3(0, 0, -1), lo, hi);
    EXPECT_NEAR(lo, 5.0f - 0.25f, 1e-5f);
    EXPECT_NEAR(hi, 5.0f + 0.25f, 1e-5f);
    lo = kDfInf, hi = -kDfInf;
    // The ray passes about 1.41 from the nearest corner, far outside the offset of 0.25.
    field.intersectPaddedTriangle(0, Vec3(-1, -1, 5), Vec3(0, 0, -1), lo, hi);
    EXPECT_EQ(lo, kDfInf) << "a miss leaves the interval empty";
    EXPECT_EQ(hi, -kDfInf);
    // Beside an edge, within the offset: the cylinder alone.
    lo = kDfInf, hi = -kDfInf;
    field.intersectPaddedTriangle(0, Vec3(1.5f, -0.1f, 5), Vec3(0, 0, -1), lo, hi);
    // The ray passes 0.1 from the edge, so it crosses the cylinder of radius 0.25 along a chord
    // with half length sqrt(0.0625 - 0.01), about 0.229.
    const float half = std::sqrt(0.25f * 0.25f - 0.01f);
    EXPECT_NEAR(lo, 5.0f - half, 1e-4f);
    EXPECT_NEAR(hi, 5.0f + half, 1e-4f);
}

// --- the potential-field adapter --------------------------------------------

TEST(SurfacicDistanceFieldAdapter, SamplesBoxesAndLines)
{
    auto mesh = dftest::plainMesh(dftest::boxMesh(Vec3(0, 0, 0), Vec3(1, 1, 1)));
    oxSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.1f);
    const oxSurfacicDistanceField::tPotentialFromDF adapter(&field, -0.1f);
    EXPECT_FLOAT_EQ(adapter.getTargetPotentialValue(), -0.1f);
    Vec3 g;
    EXPECT_NEAR(adapter.samplePotentialAndGradient(Vec3(0.3f, 0.4f, 1.0f), g), -0.1f, 1e-6f);
    EXPECT_NEAR(adapter.samplePotentialAndGradient(Vec3(0.3f, 0.4f, 1.2f), g), 0.1f, 1e-6f);
    EXPECT_NEAR(g.Z(), 1.0f, 1e-6f) << "away from the surface";

    // Both boxes lie above the top face at z = 1. The first starts 0.05 above it, within the
    // offset of 0.1, and counts; the second starts 0.15 above and does not.
    EXPECT_TRUE(adapter.isosurfaceInsideBBox(oxBBox::Make(Vec3(0.2f, 0.2f, 1.05f), Vec3(0.3f, 0.3f, 1.08f))));
    EXPECT_FALSE(adapter.isosurfaceInsideBBox(oxBBox::Make(Vec3(0.2f, 0.2f, 1.15f), Vec3(0.3f, 0.3f, 1.2f))));

    tSOAMultipleVector3f none(0), noneGradients(0);
    float untouched = 42.0f;
    // An empty batch comes with an empty box and must return without writing, which the value 42
    // would reveal.
    adapter.multisamplePotentialAndGradient(none, 0, oxBBox(), &untouched, noneGradients);
    EXPECT_EQ(untouched, 42.0f);

    // Along the z axis through the box top's shell [0.9, 1.1].
    tSOAMultipleVector3f lineGradients(3);
    // The values are input as well as output: a positive entry asks for its sample, and any other
    // is answered with infinity and a zero gradient. The fourth entry only pads the group.
    alignas(16) float values[4] = {1.0f, 0.0f, -2.0f, 0};
    alignas(16) float params[4] = {0.8f, 1.0f, 1.3f, 0};
    adapter.multiSamplePotentialAndGradientAlongLine(Vec3(0.5f, 0.5f, 0.0f), Vec3(0, 0, 1), 3, values, params,
                                                     lineGradients);
    // The sample at z = 0.8 is inside the box, 0.2 below the top, and gets 0.2 - 0.1 = 0.1. The
    // distance carries no sign for inside or outside.
    EXPECT_NEAR(values[0], 0.1f, 1e-5f);
    EXPECT_EQ(values[1], kDfInf) << "a non-positive sample is skipped";
    EXPECT_EQ(values[2], kDfInf);
    EXPECT_EQ(lineGradients.get(1), Vec3(0, 0, 0));
}

// --- quadric projection -----------------------------------------------------

TEST(QuadricProjection, StencilIsAGeodesicSphereWithOpposites)
{
    const auto& stencil = detail::stencilDirections();
    EXPECT_NEAR(stencil[0].X(), 0.8506508f, 1e-6f);
    EXPECT_NEAR(stencil[0].Y(), 0.5257311f, 1e-6f);
    for (size_t i = 0; i < stencil.size(); ++i) {
        EXPECT_NEAR(stencil[i].Length(), 1.0f, 1e-6f) << i;
        bool opposite = false;
        float closest = 10.0f;
        for (size_t j = 0; j < stencil.size(); ++j) {
            // Two unit vectors add up to zero only when they are opposite, so a tiny sum
            // identifies the partner.
            opposite = opposite || (stencil[i] + stencil[j]).Length() < 1e-5f;
            if (j != i)
                closest = std::min(closest, (stencil[i] - stencil[j]).Length());
            if (j > i) {
                ASSERT_GT((stencil[i] - stencil[j]).Length(), 1e-3f) << "duplicates " << i << " " << j;
            }
        }
        EXPECT_TRUE(opposite) << i;
        // Converts the chord between unit vectors into an angle: a chord of 0.2 gives 2 *
        // asin(0.1), about 11.5 degrees. The limits keep the directions evenly spread, without
        // crowding or holes.
        const float degrees = 2.0f * std::asin(closest * 0.5f) * 180.0f / 3.14159265f;
        EXPECT_GE(degrees, 10.9f) << i;
        EXPECT_LE(degrees, 14.1f) << i;
        // The first twelve directions are the icosahedron's vertices, with coordinates 0, 0.5257
        // and 0.8507 in some order and sign. The sum of absolute values checks them without fixing
        // that order.
        if (i < 12) {
            EXPECT_NEAR(std::fabs(stencil[i].X()) + std::fabs(stencil[i].Y()) + std::fabs(stencil[i].Z()),
                        0.8506508f + 0.5257311f, 1e-5f)
                << "icosahedron vertex " << i;
        }
    }
}

// Records every progress value.
class QpRecorder : public oxProgressNotifier {
public:
    void setCurrentStepProgress(double value) override { values.push_back(value); }
    std::vector<double> values;
};

TEST(QuadricProjection, FlatVerticesLandOnThePlaneAndUnusedOnesStay)
{
    auto target = dftest::plainMesh(dftest::boxMesh(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    oxSurfacicDistanceField field(target.get());
    field.setSurfaceOffset(0.2f);
    // A small patch above the top face, and a vertex no triangle uses.
    test::MeshData patch;
    // The three patch vertices hover 0.08 to 0.12 above the top face, within the offset of 0.2.
    patch.positions = {Vec3(-0.3f, -0.3f, 1.1f), Vec3(0.3f, -0.3f, 1.12f), Vec3(0.0f, 0.3f, 1.08f),
                       Vec3(5.0f, 5.0f, 5.0f)};
    patch.indices = {0, 1, 2};
    auto mesh = dftest::plainMesh(patch);
    // With the last argument false the vertices must keep their exact positions, so the same mesh
    // can serve for the real projection below.
    oxSurfacicDistanceFieldTestAccess::projectToSurface(field, *mesh, false);
    EXPECT_EQ(mesh->getVertexBuffer()->Position3(0), Vec3(-0.3f, -0.3f, 1.1f)) << "no quadric step, no move";

    QpRecorder progress;
    field.setProgressNotifier(&progress);
    oxSurfacicDistanceFieldTestAccess::projectToSurface(field, *mesh, true);
    const oxVertexBuffer& vb = *mesh->getVertexBuffer();
    // One flat triangle fixes only the height. The position within the plane comes from the mass
    // point, so vertex 0 moves from x = -0.3 to the centroid's (-0.3 + 0.3 + 0) / 3 = 0.
    for (int v = 0; v < 3; ++v)
        EXPECT_NEAR(vb.Position3(v).Z(), 1.0f, 1e-4f) << "vertex " << v;
    // The mass point of a lone triangle: the nearest point of its centroid.
    EXPECT_NEAR(vb.Position3(0).X(), 0.0f, 1e-4f);
    EXPECT_EQ(vb.Position3(3), Vec3(5, 5, 5)) << "an unused vertex keeps its place";
    EXPECT_EQ(progress.values, std::vector<double>{0.0}) << "one triangle: progress 0, not 0/0";
}

TEST(QuadricProjection, AVertexNearACubeCornerMovesOntoIt)
{
    auto target = dftest::plainMesh(dftest::boxMesh(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    oxSurfacicDistanceField field(target.get());
    field.setSurfaceOffset(0.2f);
    // A fan of three triangles around a vertex off the corner (1, 1, 1), one
    // over each face.
    test::MeshData fan;
    fan.positions = {Vec3(1.05f, 1.05f, 1.05f), Vec3(0.7f, 0.75f, 1.02f), Vec3(1.02f, 0.7f, 0.75f),
                     Vec3(0.75f, 1.02f, 0.7f)};
    // The centroid of the first triangle is about (0.92, 0.83, 0.94), nearest to the face z = 1;
    // the other two are nearest to x = 1 and y = 1. Vertex 0 belongs to all three, and those
    // planes meet only in the corner.
    fan.indices = {0, 1, 2, 0, 2, 3, 0, 3, 1};
    auto mesh = dftest::plainMesh(fan);
    oxSurfacicDistanceFieldTestAccess::projectToSurface(field, *mesh, true);
    EXPECT_LT((mesh->getVertexBuffer()->Position3(0) - Vec3(1, 1, 1)).Length(), 1e-3f);
}

} // namespace
} // namespace ox
