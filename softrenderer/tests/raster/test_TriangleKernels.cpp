/*
 * Draws single triangles into one tile and checks coverage, depth keys, ids, normal codes, culling
 * and clipping against values worked out by hand or by a separate ray test. KernelBench skips the
 * scene and the projection: it writes projected corners straight into the vertex cache and calls
 * one kernel variant, chosen by template flags. Samples sit at whole pixel coordinates, and a
 * pixel counts as written when its key is above 0. Many tests end by checking that the depth
 * pyramid still agrees with the depth plane, because the occlusion test depends on it.
 */
#include "softrenderer/tests/raster/srRasterTestScene.h"

#include <array>
#include <cstring>

using namespace sr;
using namespace sr::test;

namespace {

using TriangleKernels = RasterTest;

// One tile at the origin and a context drawing into it. The projection maps
// object (x, y, z) to depth d = z and screen (x, y) (divided by z in
// perspective mode), so tests place corners in tile pixels directly.
class KernelBench {
public:
    explicit KernelBench(unsigned tile, int contents = 0x1F)
    {
        // The screen is as large as the tile, so tile 0 is the whole picture. Contents and sizes
        // come before clearing, and setupTile needs the buffer and the context that setNoThreads
        // creates.
        buffer.editScreenBuffer().setContents(contents);
        buffer.setTilePixelSize(tile);
        buffer.setScreenSize(tile, tile);
        buffer.clearTileHierarchies();
        workers.drawBuffer = &buffer;
        workers.setNoThreads(1);
        workers.setupTile(context(), 0);
        // Three rows of four, giving depth, screen x and screen y: the first picks z, the second
        // x, the third y.
        const float rows[12] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0};
        std::copy(rows, rows + 12, record.rows);
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, record.normal);
        record.splat();
        // The context and the workers point at members of this object, so a bench must not be
        // copied or moved.
        context().material = &material;
    }
    srRasterThreadContext& context() { return workers.contexts[0]; }

    // Corners as object points; normals as camera-space vertex normals.
    void setTriangle(const V3 (&p)[3], bool perspective,
                     const V3 (&normals)[3] = {V3(0, 0, -1), V3(0, 0, -1), V3(0, 0, -1)})
    {
        // The cache is reserved for a full group of four although three corners are used.
        reserveVertexCache(context(), 4);
        float* const* v = context().vertices;
        for (int k = 0; k < 3; ++k) {
            v[srRasterThreadContext::eX][k] = p[k][0];
            v[srRasterThreadContext::eY][k] = p[k][1];
            v[srRasterThreadContext::eZ][k] = p[k][2];
            v[srRasterThreadContext::eD][k] = p[k][2];
            // Does by hand what the projection would: in perspective the corner (2, 18, 2) gets q
            // = 0.5 and lands on screen at (1, 9). A perspective corner must not have z = 0.
            const double q = perspective ? 1.0 / double(p[k][2]) : 1.0;
            v[srRasterThreadContext::eQ][k] = float(q);
            v[srRasterThreadContext::eSX][k] = float(p[k][0] * q);
            v[srRasterThreadContext::eSY][k] = float(p[k][1] * q);
            for (int c = 0; c < 3; ++c)
                v[srRasterThreadContext::eTNX + c][k] = normals[k][c];
        }
    }

    // Culling skips triangles of the wrong winding, Fifth also writes plane 4, Face takes the
    // normal from the triangle instead of the vertices, and Clip applies the clip planes loaded
    // into the context.
    template <bool Orthographic, bool Culling, bool Fifth, bool Face, bool Clip>
    void draw(std::uint32_t id)
    {
        rasterizeTriangle<Orthographic, Culling, Fifth, Face, Clip>(workers, context(), 0, 1, 2, record, id);
    }

    float key(unsigned x, unsigned y) const { return keyAt(buffer, x, y); }
    std::uint32_t plane(int p, unsigned x, unsigned y) const
    {
        return buffer.getScreenBuffer().getPlane(p)[buffer.pixelIndex(x, y)];
    }
    unsigned written() const
    {
        unsigned n = 0;
        for (unsigned y = 0; y < buffer.getScreenHeight(); ++y)
            for (unsigned x = 0; x < buffer.getScreenWidth(); ++x)
                n += key(x, y) > 0.0f;
        return n;
    }

    srDrawBuffer buffer;
    srRasterizerWorkers workers;
    srInstanceProjection record;
    srSceneHierarchy::tMaterialData material{0xA1B2C3D4u, 0x7F000000u};
};

// Every pyramid cell equals the smallest of its children.
void expectPyramidConsistent(const KernelBench& bench)
{
    const srTileHierarchy& tile = bench.buffer.getTiles()[0];
    const unsigned levels = tile.getNoLevels();
    const float* depth = bench.buffer.getScreenBuffer().getDepth();
    for (unsigned level = 0; level < levels; ++level) {
        // Level 0 has 4 cells and each further level four times as many. The children of cell m
        // are 4m to 4m + 3, and below the last level they are pixels of the depth plane in the
        // same order.
        const unsigned cells = 1u << (2 * (level + 1));
        for (unsigned m = 0; m < cells; ++m) {
            float smallest = INFINITY;
            for (unsigned c = 0; c < 4; ++c)
                smallest =
                    std::min(smallest, level + 1 == levels ? depth[4 * m + c] : tile.getTile(level + 1, 4 * m + c));
            // Exact equality is right here, as a minimum is one of its inputs. A cell larger than
            // its smallest child would let the occlusion test drop visible nodes.
            EXPECT_EQ(tile.getTile(level, m), smallest) << "level " << level << " cell " << m;
        }
    }
}

} // namespace

TEST_F(TriangleKernels, CoverageOfHandComputedTriangles)
{
    struct Case {
        const char* name;
        V3 p[3];
        unsigned covered, coveredInTile4; // samples written in an empty tile
        unsigned x = 0, y = 0;            // a covered sample
    };
    // Orthographic, d = 0.5.
    const Case cases[] = {
        {"right triangle, legs 4", {V3(0, 0, 0.5f), V3(4, 0, 0.5f), V3(0, 4, 0.5f)}, 15, 13, 1, 1},
        {"samples on the edges count", {V3(1, 1, 0.5f), V3(3, 1, 0.5f), V3(1, 3, 0.5f)}, 6, 6, 2, 2},
        {"x from 3 to 3.7", {V3(3, 1, 0.5f), V3(3.7f, 1, 0.5f), V3(3.3f, 6, 0.5f)}, 0, 0},
        {"zero area", {V3(1, 1, 0.5f), V3(3, 3, 0.5f), V3(5, 5, 0.5f)}, 0, 0},
        {"one pixel", {V3(2.9f, 2.9f, 0.5f), V3(3.2f, 2.9f, 0.5f), V3(2.9f, 3.2f, 0.5f)}, 1, 1, 3, 3},
        {"d + 1 below zero", {V3(0, 0, -1.5f), V3(4, 0, -1.5f), V3(0, 4, -1.5f)}, 0, 0},
        // interpolated d + 1 is -1.9 + 3.9 (x + y) / 8: written from x + y = 4 on
        {"d + 1 below zero in part", {V3(0, 0, -2.9f), V3(8, 0, 1.0f), V3(0, 8, 1.0f)}, 35, 6, 3, 3},
    };
    // The first triangle covers the samples with x + y <= 4, which are 5 + 4 + 3 + 2 + 1 = 15. A
    // tile of 4 ends at coordinate 3 and loses (4, 0) and (0, 4), leaving 13.
    for (unsigned tile : {4u, 8u, 16u, 128u}) {
        for (const Case& c : cases) {
            KernelBench bench(tile);
            bench.setTriangle(c.p, false);
            bench.draw<true, true, false, true, false>(7);
            // The last case covers x + y from 4 to 8, 45 - 10 = 35 samples. A tile of 8 cuts off
            // (8, 0) and (0, 8), leaving 33; a tile of 4 keeps 3 + 2 + 1 = 6.
            const unsigned expected = tile == 4 ? c.coveredInTile4 : tile == 8 && c.covered == 35 ? 33 : c.covered;
            EXPECT_EQ(bench.written(), expected) << c.name << ", tile " << tile;
            if (c.covered) {
                EXPECT_EQ(bench.plane(1, c.x, c.y), 7u) << c.name;
                EXPECT_GT(bench.key(c.x, c.y), 0.0f) << c.name;
            }
            expectPyramidConsistent(bench);
        }
    }
}

TEST_F(TriangleKernels, DepthTestIsStrictAndTheFirstCoplanarTriangleWins)
{
    KernelBench bench(16);
    const V3 p[3] = {V3(0, 0, 0.5f), V3(12, 0, 0.5f), V3(0, 12, 0.5f)};
    bench.setTriangle(p, false);
    bench.draw<true, false, false, true, false>(1);
    // The same triangle again has equal keys, and equal is not nearer, so id 1 stays.
    bench.draw<true, false, false, true, false>(2);
    EXPECT_EQ(bench.plane(1, 2, 2), 1u);
    const V3 nearer[3] = {V3(0, 0, 0.25f), V3(12, 0, 0.25f), V3(0, 12, 0.25f)};
    bench.setTriangle(nearer, false);
    bench.draw<true, false, false, true, false>(3);
    EXPECT_EQ(bench.plane(1, 2, 2), 3u);
    // In parallel projection the key is 1 / (d + 1): 1 / 1.25 = 0.8 beats the 1 / 1.5 of the first
    // triangles.
    EXPECT_FLOAT_EQ(bench.key(2, 2), 0.8f);
    expectPyramidConsistent(bench);
}

TEST_F(TriangleKernels, FaceNormalCodes)
{
    KernelBench bench(16);
    // The screen triangle faces +z in object space; the normal matrix turns it to +x.
    const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::copy(turn, turn + 9, bench.record.normal);
    const V3 p[3] = {V3(1, 1, 0.5f), V3(9, 1, 0.5f), V3(1, 9, 0.5f)};
    bench.setTriangle(p, false);
    bench.draw<true, false, true, true, false>(1);
    // A field stores K + K a with a = x / sqrt(2 - 2z), for K = 2047. The normal (1, 0, 0) gives a
    // = 0.7071 and 3494.46, cut to 3494, while y = 0 gives the centre, 2047.
    EXPECT_EQ(bench.plane(3, 2, 2) & 0xFFFFFF, 3494u << 12 | 2047u);
    EXPECT_EQ(bench.plane(3, 2, 2) >> 24, 0x7Fu) << "material word 1 is OR-ed in";
    EXPECT_EQ(bench.plane(2, 2, 2), 0xA1B2C3D4u);
    // The fifth plane uses the same formula with K = 32767 and 16 bits per field: 55936.77 is cut
    // to 55936.
    EXPECT_EQ(bench.plane(4, 2, 2), 55936u << 16 | 32767u);

    // A normal matrix that collapses the normal: the centre code, never a
    // conversion of an undefined value.
    KernelBench flat(16);
    std::fill(flat.record.normal, flat.record.normal + 9, 0.0f);
    flat.setTriangle(p, false);
    flat.draw<true, false, true, true, false>(1);
    EXPECT_EQ(flat.plane(3, 2, 2) & 0xFFFFFF, 2047u << 12 | 2047u);
    EXPECT_EQ(flat.plane(4, 2, 2), 32767u << 16 | 32767u);
    // Facing straight away (z = 1): 2 - 2z is 0.
    KernelBench away(16);
    const float keep[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(keep, keep + 9, away.record.normal);
    away.setTriangle(p, false);
    away.draw<true, false, true, true, false>(1);
    // x, y and the root are all 0 here, and the centre code stands in for 0 / 0. It is the code of
    // a normal facing the camera too, so the two cannot be told apart afterwards.
    EXPECT_EQ(away.plane(3, 2, 2) & 0xFFFFFF, 2047u << 12 | 2047u);
    EXPECT_EQ(away.plane(4, 2, 2), 32767u << 16 | 32767u);
}

TEST_F(TriangleKernels, VertexNormalCodesAreRoundedAndStayFinite)
{
    const V3 p[3] = {V3(1, 1, 0.5f), V3(9, 1, 0.5f), V3(1, 9, 0.5f)};
    struct Case {
        const char* name;
        V3 normal;
        std::uint32_t code;
    };
    // Along +x the exact value is 2047 * 1.7071 = 3494.5, along -y it is 2047 * 0.2929 = 599.5.
    // With z = 1.5, which interpolation of unnormalised vectors can approach, 2 - 2z is -1 and has
    // no real root, so the centre code is expected again.
    const Case cases[] = {
        {"facing the camera", V3(0, 0, -1), 2047u << 12 | 2047u},
        {"along +x", V3(1, 0, 0), 3495u << 12 | 2047u},
        {"along -y", V3(0, -1, 0), 2047u << 12 | 600u},
        {"straight away", V3(0, 0, 1), 2047u << 12 | 2047u},
        {"past straight away", V3(0, 0, 1.5f), 2047u << 12 | 2047u},
    };
    for (const Case& c : cases) {
        KernelBench bench(16);
        // Three equal normals interpolate to the same value everywhere, so any covered pixel will
        // do.
        const V3 normals[3] = {c.normal, c.normal, c.normal};
        bench.setTriangle(p, false, normals);
        bench.draw<true, false, false, false, false>(1);
        const std::uint32_t code = bench.plane(3, 2, 2) & 0xFFFFFF;
        // The hardware estimate of 1/sqrt is good to about 12 bits.
        EXPECT_NEAR(double(code >> 12), double(c.code >> 12), 2.0) << c.name;
        EXPECT_NEAR(double(code & 0xFFF), double(c.code & 0xFFF), 2.0) << c.name;
    }
}

TEST_F(TriangleKernels, NormalWordsDecodeToTheNormalWithin2e3)
{
    // The lighting's decode: a field f stands for (f - K) / K; with s = a^2 + b^2
    // the normal is (2 sqrt(1 - s) a, 2 sqrt(1 - s) b, 2 s - 1).
    const auto decode = [](std::uint32_t hi, std::uint32_t lo, double k) {
        // The encoding's normal (1, 0, 0) gives a = 0.7071 and b = 0, so s = 0.5, the factor is
        // 1.4142 and the result is (1, 0, 0) again. The clamp to 0 guards the root when quantised
        // fields push s just over 1.
        const double a = (double(hi) - k) / k, b = (double(lo) - k) / k, s = a * a + b * b;
        const double r = 2.0 * std::sqrt(std::max(0.0, 1.0 - s));
        return std::array<double, 3>{r * a, r * b, 2.0 * s - 1.0};
    };
    const V3 p[3] = {V3(1, 1, 0.5f), V3(9, 1, 0.5f), V3(1, 9, 0.5f)};
    std::mt19937 random(29);
    std::normal_distribution<float> gauss;
    double worstShading = 0.0;
    for (int i = 0; i < 200; ++i) {
        // Three independent Gaussian values, normalised, spread the directions evenly over the
        // sphere; the fixed seed repeats the same sequence.
        V3 n(gauss(random), gauss(random), gauss(random));
        n.Normalize();
        // Fronts and sides: the encoding loses precision only towards +z,
        // straight away from the eye.
        if (n.Z() > 0.5f)
            n = V3(n.X(), n.Y(), -n.Z());
        // z is now at most 0.5, so 2 - 2z is at least 1 and the division stays well conditioned.
        KernelBench bench(16);
        const V3 normals[3] = {n, n, n};
        bench.setTriangle(p, false, normals);
        bench.draw<true, false, false, false, false>(1);
        const std::uint32_t code = bench.plane(3, 2, 2);
        const auto d = decode((code >> 12) & 0xFFF, code & 0xFFF, 2047.0);
        for (int c = 0; c < 3; ++c)
            worstShading = std::max(worstShading, std::fabs(d[std::size_t(c)] - double(n[c])));
    }
    // One step of a 12-bit field changes a by 1 / 2047, about 4.9e-4. Near a = 0 decoding doubles
    // that to about 1e-3, so the bound leaves little beyond quantisation and the root estimate.
    EXPECT_LE(worstShading, 2e-3);
}

TEST_F(TriangleKernels, BackFacesAreFlippedOrSkipped)
{
    // These are the corners of the face normal test with the last two swapped, which reverses the
    // winding on screen.
    const V3 clockwise[3] = {V3(1, 1, 0.5f), V3(1, 9, 0.5f), V3(9, 1, 0.5f)};
    const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    KernelBench flipped(16);
    std::copy(turn, turn + 9, flipped.record.normal);
    flipped.setTriangle(clockwise, false);
    flipped.draw<true, false, true, true, false>(4);
    EXPECT_EQ(flipped.plane(1, 2, 2), 4u);
    // Shaded as seen from its other side: the normal still maps to +x.
    EXPECT_EQ(flipped.plane(3, 2, 2) & 0xFFFFFF, 3494u << 12 | 2047u);

    KernelBench culled(16);
    culled.setTriangle(clockwise, false);
    culled.draw<true, true, true, true, false>(4);
    EXPECT_EQ(culled.written(), 0u);
    // A skipped triangle must leave the pyramid alone as well as the pixels.
    for (unsigned m = 0; m < 4; ++m)
        EXPECT_EQ(culled.buffer.getTiles()[0].getTile(0, m), 0.0f);

    // Perspective: the winding decides as well.
    KernelBench perspective(16);
    // Division by z = 2 puts the corners at (1, 1), (1, 9) and (9, 1), the same clockwise triangle
    // as above.
    const V3 far[3] = {V3(2, 2, 2), V3(2, 18, 2), V3(18, 2, 2)};
    perspective.setTriangle(far, true);
    perspective.draw<false, true, false, true, false>(4);
    EXPECT_EQ(perspective.written(), 0u);
    // The same bench can be reused because the culled draw wrote nothing.
    perspective.draw<false, false, false, true, false>(4);
    EXPECT_GT(perspective.written(), 0u);
}

TEST_F(TriangleKernels, TrianglesCrossingTheEyePlaneCoverWhatTheirRaysMeetInFront)
{
    // Camera rays through tile sample (x, y) run along (x, y, 1); a point is
    // in front when its z is positive.
    struct Case {
        const char* name;
        V3 p[3];
    };
    const Case cases[] = {
        {"one corner behind", {V3(2, 2, 1), V3(20, 4, 1), V3(-4, 3, -2)}},
        {"two corners behind", {V3(6, 6, 1), V3(-3, 8, -1), V3(10, -5, -2)}},
        {"all in front", {V3(2, 2, 1), V3(30, 4, 2), V3(6, 40, 4)}},
        {"all behind", {V3(2, 2, -1), V3(30, 4, -2), V3(6, 40, -4)}},
    };
    for (const Case& c : cases) {
        for (bool culling : {false, true}) {
            KernelBench bench(32);
            // A corner behind the eye lands mirrored: (-4, 3, -2) goes to (2, -1.5). The three
            // screen positions therefore do not outline the visible part, and the expected result
            // is computed from the object points instead.
            bench.setTriangle(c.p, true);
            if (culling)
                bench.draw<false, true, false, true, false>(9);
            else
                bench.draw<false, false, false, true, false>(9);
            const V3 e1 = c.p[1] - c.p[0], e2 = c.p[2] - c.p[0];
            V3 n = e1.Cross(e2);
            unsigned checked = 0, hits = 0;
            bool anyWritten = false;
            for (unsigned y = 0; y < 32; ++y)
                for (unsigned x = 0; x < 32; ++x) {
                    // Ray (x, y, 1) t meets the plane at t; inside when the
                    // three sub-triangle volumes agree in sign.
                    const V3 ray(float(x), float(y), 1.0f);
                    const double denominator = n.Dot(ray);
                    // The ray runs parallel to the triangle's plane, so the division below would
                    // have no useful result.
                    if (std::fabs(denominator) < 1e-9)
                        continue;
                    // The ray has z = 1, so t is the depth of the hit and its key should be 1 / t.
                    // A negative t is a hit behind the eye.
                    const double t = n.Dot(c.p[0]) / denominator;
                    double s[3];
                    double smallest = 1e30;
                    for (int k = 0; k < 3; ++k) {
                        const V3& a = c.p[k];
                        const V3& b = c.p[(k + 1) % 3];
                        s[k] = double(a.Cross(b).Dot(ray));
                        // Dividing by both lengths gives the sine of the angle between the ray and
                        // the plane through the eye and this edge, which makes one threshold fit
                        // all edges. The 1e-12 prevents division by zero when the two corners are
                        // collinear with the eye.
                        smallest = std::min(smallest, std::fabs(s[k]) / ray.Length() / (a.Cross(b).Length() + 1e-12));
                    }
                    const bool inside = (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0);
                    const bool expected = inside && t > 0;
                    const bool written = bench.key(x, y) > 0.0f;
                    // Recorded before the rays near an edge are skipped, so the case behind the
                    // eye allows no written sample at all.
                    anyWritten |= written;
                    if (smallest < 1e-3)
                        continue;
                    ++checked;
                    if (culling && written)
                        continue;
                    // With culling on, the winding may drop the triangle, so samples are matched
                    // to the rays only with culling off. Both settings still check the case behind
                    // the eye and the pyramid.
                    if (!culling) {
                        EXPECT_EQ(written, expected) << c.name << " at " << x << "," << y;
                        if (written && expected) {
                            EXPECT_NEAR(bench.key(x, y), 1.0 / t, 1e-3 / t) << c.name;
                            ++hits;
                        }
                    }
                }
            // At least 701 of the 1024 samples must lie clear of the edges, so the skips cannot
            // empty the test.
            EXPECT_GT(checked, 700u) << c.name;
            if (std::string(c.name) == "all behind") {
                EXPECT_FALSE(anyWritten);
            } else if (!culling) {
                EXPECT_GT(hits, 10u) << c.name;
            }
            expectPyramidConsistent(bench);
        }
    }
}

TEST_F(TriangleKernels, ClipGroups)
{
    // A group removes what lies on the non-negative side of all its planes:
    // 8 - x, 6 - y and x - 3.
    const Wm4::Vector4<float> planes[3] = {Wm4::Vector4<float>(-1, 0, 0, 8), Wm4::Vector4<float>(0, -1, 0, 6),
                                           Wm4::Vector4<float>(1, 0, 0, -3)};
    const unsigned ids[3] = {0, 0, 0};
    struct Case {
        const char* name;
        std::vector<unsigned> groups;
        unsigned planeCount;
        bool (*written)(unsigned x, unsigned y);
    };
    // groups lists how many planes each group takes, in order, and planeCount is their sum. With
    // {1, 2} the first removes x <= 8 and the second removes y <= 6 where x >= 3. What is left is
    // x > 8 and y > 6, since x < 3 cannot hold beyond 8.
    const Case cases[] = {
        {"no group", {}, 0, [](unsigned, unsigned) { return true; }},
        {"one plane", {1}, 1, [](unsigned x, unsigned) { return x > 8; }},
        {"a group of two", {2}, 2, [](unsigned x, unsigned y) { return x > 8 || y > 6; }},
        {"two groups", {1, 2}, 3, [](unsigned x, unsigned y) { return x > 8 && y > 6; }},
    };
    // The legs of 15.5 keep the triangle inside the tile and cover every sample with x + y <= 15;
    // the loop below stops one diagonal earlier, off the long edge.
    const V3 p[3] = {V3(0, 0, 0.5f), V3(15.5f, 0, 0.5f), V3(0, 15.5f, 0.5f)};
    for (bool perspective : {false, true}) {
        for (const Case& c : cases) {
            KernelBench bench(16);
            // The planes are set on the workers first and then loaded into the context, both
            // before the draw with Clip on reads them.
            bench.workers.setClipPlanes(planes, ids, c.groups.data(), c.planeCount, unsigned(c.groups.size()));
            bench.workers.loadInstanceClipPlanes(bench.context(), nullptr, 0);
            V3 corners[3] = {p[0], p[1], p[2]};
            if (perspective)
                for (V3& v : corners)
                    v[2] = 1.0f; // w = 1: the same screen positions
            bench.setTriangle(corners, perspective);
            if (perspective)
                bench.draw<false, false, false, true, true>(5);
            else
                bench.draw<true, false, false, true, true>(5);
            for (unsigned y = 0; y < 16; ++y)
                for (unsigned x = 0; x + y < 15; ++x) {
                    // On these lines a plane's value is exactly 0, where rounding could decide
                    // either way.
                    if (x == 8 || y == 6 || x == 3)
                        continue;
                    // Pixels not drawn keep the cleared id, which differs from 5, so the id alone
                    // tells whether the sample was written.
                    EXPECT_EQ(bench.plane(1, x, y) == 5u, c.written(x, y))
                        << c.name << " at " << x << "," << y << (perspective ? " perspective" : "");
                }
        }
    }
}
