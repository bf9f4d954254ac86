/*
 * Checks that the AVX2 and SSE2 vertex transforms give identical results, first on the projected
 * vertex arrays and then on all planes of a frame. The path is a global setting chosen through
 * srSetTransformPath, which returns false for a path the processor lacks; the comparing tests then
 * skip. Each path is selected before its vertices are projected, and both get the same seeded
 * input.
 */
#include "softrenderer/tests/raster/srRasterTestScene.h"

#include <cstring>

using namespace sr;
using namespace sr::test;

namespace {

using TransformPaths = RasterTest;

// Restores the processor's own choice whatever the test does.
struct tpPathGuard {
    // Runs on every way out, including the early returns of GTEST_SKIP and a failed ASSERT, so a
    // forced path does not leak into later tests.
    ~tpPathGuard() { srSetTransformPath(srSimdPath::eAuto); }
};

std::vector<std::vector<float>> tpProjectedCache(srSimdPath path, unsigned n, bool perspective)
{
    EXPECT_TRUE(srSetTransformPath(path));
    ox::oxCamera camera;
    lookAt(camera, V3(0.3f, -0.2f, 2), V3(0, 0, -8), perspective, 4.0f / 3.0f);
    srRasterizer rasterizer;
    rasterizer.setCamera(&camera);
    srDrawBuffer buffer;
    buffer.setScreenSize(160, 120);
    rasterizer.setDrawBuffer(&buffer);
    ox::oxGenericTransformation<float> placement;
    placement.SetTranslate(V3(0.5f, -0.25f, -3.0f));
    placement.SetUniformScale(1.7f);
    srInstanceProjection record;
    rasterizer.editWorkers().computeProjection(&placement, record);
    srRasterThreadContext context;
    context.tileOriginX[0] = context.tileOriginX[1] = context.tileOriginX[2] = context.tileOriginX[3] = 32.0f;
    context.tileOriginY[0] = context.tileOriginY[1] = context.tileOriginY[2] = context.tileOriginY[3] = 64.0f;
    reserveVertexCache(context, n);
    // Seeding with n gives both paths the same vertices for a given count.
    std::mt19937 random(n);
    std::uniform_real_distribution<float> any(-3.0f, 3.0f);
    // Vertices are projected in groups of four, so 13 becomes 16. The padding is set to 0 because
    // its results are compared as well and must not depend on leftover memory.
    const unsigned rounded = (n + 3) & ~3u;
    for (unsigned a : {srRasterThreadContext::eX, srRasterThreadContext::eY, srRasterThreadContext::eZ,
                       srRasterThreadContext::eNX, srRasterThreadContext::eNY, srRasterThreadContext::eNZ})
        for (unsigned k = 0; k < rounded; ++k)
            context.vertices[a][k] = k < n ? any(random) : 0.0f;
    if (perspective)
        projectVertexCacheWithNormals<true>(record, context, n);
    else
        projectVertexCacheWithNormals<false>(record, context, n);
    std::vector<std::vector<float>> arrays;
    for (unsigned a = srRasterThreadContext::eD; a < srRasterThreadContext::kVertexArrays; ++a) {
        // The object normals lie among the output arrays by index but are inputs, filled above. eQ
        // is compared in perspective only.
        if (a >= srRasterThreadContext::eNX && a <= srRasterThreadContext::eNZ)
            continue;
        if (a == srRasterThreadContext::eQ && !perspective)
            continue;
        arrays.emplace_back(context.vertices[a], context.vertices[a] + rounded);
    }
    return arrays;
}

} // namespace

TEST_F(TransformPaths, AVX2AndSSE2ProjectToTheSameBytes)
{
    tpPathGuard guard;
    if (!srSetTransformPath(srSimdPath::eAVX2))
        GTEST_SKIP() << "no AVX2 on this processor";
    EXPECT_EQ(srGetTransformPath(), srSimdPath::eAVX2);
    // AVX2 handles eight floats at a time. Counts 1 and 4 round to 4 and leave half a register, 8
    // fills one, and 13, 16 and 61 round to 16, 16 and 64, which are whole multiples.
    for (bool perspective : {true, false})
        for (unsigned n : {1u, 4u, 8u, 13u, 16u, 61u}) {
            SCOPED_TRACE(::testing::Message() << "n " << n << (perspective ? " perspective" : " parallel"));
            const auto sse2 = tpProjectedCache(srSimdPath::eSSE2, n, perspective);
            const auto avx2 = tpProjectedCache(srSimdPath::eAVX2, n, perspective);
            ASSERT_EQ(sse2.size(), avx2.size());
            // memcmp is stricter than comparing floats: 0 and -0 differ, and a NaN matches a NaN
            // with the same bits.
            for (std::size_t a = 0; a < sse2.size(); ++a)
                EXPECT_EQ(std::memcmp(sse2[a].data(), avx2[a].data(), sse2[a].size() * sizeof(float)), 0)
                    << "array " << a;
        }
}

TEST_F(TransformPaths, WholeFramesAreTheSameOnEitherPath)
{
    tpPathGuard guard;
    if (!srSetTransformPath(srSimdPath::eAVX2))
        GTEST_SKIP() << "no AVX2 on this processor";
    TestScene scene;
    randomSoupScene(scene, 5, 8, 60);
    // Index 0 holds the SSE2 frame and index 1 the AVX2 frame; everything but the scene is rebuilt
    // for each.
    std::vector<std::vector<std::uint32_t>> planes[2];
    for (int p = 0; p < 2; ++p) {
        ASSERT_TRUE(srSetTransformPath(p == 0 ? srSimdPath::eSSE2 : srSimdPath::eAVX2));
        ox::oxCamera camera;
        lookAt(camera, V3(0, 0, 2), V3(0, 0, -8), true, 160.0f / 120.0f);
        srRasterizer rasterizer;
        rasterizer.setNoThreads(2);
        rasterizer.setCamera(&camera);
        rasterizer.setSceneHierarchy(&scene.hierarchy);
        srDrawBuffer buffer;
        buffer.editScreenBuffer().setContents(0x1F);
        buffer.setTilePixelSize(32);
        drawFrame(rasterizer, buffer, 160, 120);
        for (int plane = 0; plane < 5; ++plane)
            planes[p].push_back(planeImage(buffer, plane));
    }
    for (int plane = 0; plane < 5; ++plane)
        EXPECT_EQ(planes[0][std::size_t(plane)], planes[1][std::size_t(plane)]) << "plane " << plane;
}

TEST(TransformPathChoice, AutoFollowsTheProcessor)
{
    ASSERT_TRUE(srSetTransformPath(srSimdPath::eAuto));
    EXPECT_EQ(srGetTransformPath(), __builtin_cpu_supports("avx2") ? srSimdPath::eAVX2 : srSimdPath::eSSE2);
    EXPECT_TRUE(srSetTransformPath(srSimdPath::eSSE2));
    EXPECT_EQ(srGetTransformPath(), srSimdPath::eSSE2);
    // This test has no guard, so it puts the automatic choice back itself.
    EXPECT_TRUE(srSetTransformPath(srSimdPath::eAuto));
}
