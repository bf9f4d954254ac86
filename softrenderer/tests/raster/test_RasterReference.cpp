/*
 * Draws random triangle scenes through the whole rasteriser and checks the resulting planes either
 * against a scalar reference image or against another run with different settings. Runs that
 * differ in thread count or occlusion culling must match bit for bit. Runs with another tile size,
 * like the comparison with the reference, skip the pixels marked ambiguous and allow keys a
 * relative error of 1e-3. Each frame has its own rasteriser and buffer, so runs share the scene
 * alone.
 */
#include "softrenderer/tests/raster/srRasterTestScene.h"

#include <cstring>

using namespace sr;
using namespace sr::test;

namespace {

using RasterReference = RasterTest;
using RasterThreads = RasterTest;

// compared and covered show whether a scene exercised enough pixels. The other three count
// disagreements, and one pixel can add to ids as well as to coverage or keys.
struct Mismatches {
    unsigned compared = 0, covered = 0, ids = 0, keys = 0, coverage = 0;
};

// Planes of the rasteriser against the scalar reference, away from edges and depth ties.
Mismatches compareWithReference(const srDrawBuffer& buffer, const ReferenceImage& reference)
{
    Mismatches result;
    for (unsigned y = 0; y < reference.height; ++y)
        for (unsigned x = 0; x < reference.width; ++x) {
            const std::size_t pixel = std::size_t(y) * reference.width + x;
            if (reference.ambiguous[pixel])
                continue;
            ++result.compared;
            result.covered += reference.key[pixel] > 0.0;
            const float key = keyAt(buffer, x, y);
            // A key of 0 means nothing was drawn. The relative test therefore runs only where both
            // images have a surface: a key of 0.5 may be off by 0.0005.
            if ((key > 0.0f) != (reference.key[pixel] > 0.0))
                ++result.coverage;
            else if (reference.key[pixel] > 0.0 && std::fabs(key - reference.key[pixel]) > 1e-3 * reference.key[pixel])
                ++result.keys;
            // Empty pixels take part too, so an id left behind where nothing was drawn counts as a
            // mismatch.
            if (idAt(buffer, x, y) != reference.id[pixel])
                ++result.ids;
        }
    return result;
}

} // namespace

TEST_F(RasterReference, RandomScenesMatchTheScalarReference)
{
    struct Case {
        const char* name;
        unsigned seed, instances, triangles, width, height, tile;
    };
    // The odd screen leaves partial tiles on two sides: 131 is 8 tiles of 16 and 3 pixels, 77 is 4
    // tiles and 13 pixels.
    const Case cases[] = {
        {"one instance, 128", 1, 1, 60, 200, 150, 128},
        {"many instances, 32", 2, 12, 40, 256, 192, 32},
        {"odd screen, 16", 3, 6, 50, 131, 77, 16},
        {"tiny tiles", 4, 4, 30, 64, 48, 4},
    };
    for (const Case& c : cases) {
        TestScene scene;
        randomSoupScene(scene, c.seed, c.instances, c.triangles);
        ox::oxCamera camera;
        lookAt(camera, V3(0, 0, 2), V3(0, 0, -8), true, float(c.width) / float(c.height));
        srRasterizer rasterizer;
        rasterizer.setNoThreads(3);
        rasterizer.setBackFaceCullingState(false);
        rasterizer.setCamera(&camera);
        rasterizer.setSceneHierarchy(&scene.hierarchy);
        srDrawBuffer buffer;
        buffer.setTilePixelSize(c.tile);
        drawFrame(rasterizer, buffer, c.width, c.height);
        const ReferenceImage reference = referenceRaster(scene, rasterizer.editWorkers(), c.width, c.height);
        const Mismatches m = compareWithReference(buffer, reference);
        // Keeps the zero counts below from passing on an empty picture: at 200 by 150, more than
        // 15000 pixels must be compared.
        EXPECT_GT(m.compared, c.width * c.height / 2) << c.name;
        EXPECT_GT(m.covered, m.compared / 8) << c.name;
        EXPECT_EQ(m.coverage, 0u) << c.name;
        EXPECT_EQ(m.keys, 0u) << c.name;
        EXPECT_EQ(m.ids, 0u) << c.name;
    }
}

namespace {

// All five planes of a frame of a dense scene (instances behind one another,
// so that the occlusion test drops nodes), with contours on.
std::vector<std::vector<std::uint32_t>> framePlanes(TestScene& scene, unsigned threads, unsigned tile,
                                                    bool occlusion, bool perspective = true)
{
    ox::oxCamera camera;
    lookAt(camera, V3(0, 0, 2), V3(0, 0, -8), perspective, 160.0f / 120.0f);
    srRasterizer rasterizer;
    rasterizer.setNoThreads(threads);
    rasterizer.setCamera(&camera);
    rasterizer.setSceneHierarchy(&scene.hierarchy);
    rasterizer.editWorkers().occlusionCulling = occlusion;
    srDrawBuffer buffer;
    buffer.editScreenBuffer().setContents(0x1F);
    buffer.setTilePixelSize(tile);
    drawFrame(rasterizer, buffer, 160, 120);
    // Keys are kept as raw 32-bit words, so == on the result means identical bits.
    std::vector<std::vector<std::uint32_t>> planes;
    for (int p = 0; p < 5; ++p)
        planes.push_back(planeImage(buffer, p));
    return planes;
}

} // namespace

TEST_F(RasterThreads, PlanesDoNotDependOnTheThreadCount)
{
    TestScene scene;
    randomSoupScene(scene, 7, 16, 60);
    for (bool perspective : {true, false}) {
        const auto one = framePlanes(scene, 1, 32, true, perspective);
        for (unsigned threads : {2u, 3u, 8u})
            EXPECT_TRUE(framePlanes(scene, threads, 32, true, perspective) == one)
                << threads << " threads, perspective " << perspective;
    }
}

// The id plane is compared as well, so culling must not change which of two equal depths wins. The
// occlusion test and the depth test agree on this: both drop equal keys.
TEST_F(RasterReference, OcclusionCullingChangesNoPlane)
{
    TestScene scene;
    randomSoupScene(scene, 8, 20, 80);
    for (unsigned tile : {8u, 64u})
        EXPECT_TRUE(framePlanes(scene, 2, tile, true) == framePlanes(scene, 2, tile, false)) << "tile " << tile;
}

TEST_F(RasterReference, TileSizesAgreeAwayFromEdges)
{
    TestScene scene;
    randomSoupScene(scene, 9, 6, 50);
    ox::oxCamera camera;
    lookAt(camera, V3(0, 0, 2), V3(0, 0, -8), true, 160.0f / 120.0f);
    // The probe draws nothing; it supplies workers that have the camera and a buffer of the frame
    // size to referenceRaster.
    srRasterizer probe;
    probe.setCamera(&camera);
    srDrawBuffer sized;
    sized.setScreenSize(160, 120);
    probe.setDrawBuffer(&sized);
    const ReferenceImage reference = referenceRaster(scene, probe.editWorkers(), 160, 120, 5e-3);
    const auto base = framePlanes(scene, 2, 128, true);
    for (unsigned tile : {4u, 8u, 16u, 32u, 64u, 256u}) {
        const auto planes = framePlanes(scene, 2, tile, true);
        // Edge values are taken relative to the tile origin and descend in
        // float steps, so keys agree within the reference's tolerance only.
        unsigned differences = 0;
        for (std::size_t pixel = 0; pixel < base[1].size(); ++pixel) {
            // Plane 0 holds keys as bits, and memcpy reads them as floats without breaking the
            // aliasing rules. Where the base key is 0 the tolerance is 0 too, so a surface drawn
            // there by the other tile size counts.
            float key, baseKey;
            std::memcpy(&key, &planes[0][pixel], 4);
            std::memcpy(&baseKey, &base[0][pixel], 4);
            if (!reference.ambiguous[pixel] &&
                (planes[1][pixel] != base[1][pixel] || std::fabs(key - baseKey) > 1e-3f * baseKey))
                ++differences;
        }
        EXPECT_EQ(differences, 0u) << "tile " << tile;
    }
}
