/*
 * Draws a mesh of adjoining triangles and checks that it covers the pixels inside its outline and
 * none outside. addGrid jitters the inner vertices only, so the expected silhouette is a plain
 * square. The test draws that grid at four densities in both projections and compares the ids in
 * the buffer with the square.
 */
#include "softrenderer/tests/raster/srRasterTestScene.h"

using namespace sr;
using namespace sr::test;

namespace {

using Watertight = RasterTest;

// An n x n grid of quads over [-1, 1]^2 at depth z, inner vertices jittered.
unsigned addGrid(TestScene& scene, unsigned n, float z, unsigned seed)
{
    std::mt19937 random(seed);
    // Small enough that no triangle folds over.
    std::uniform_real_distribution<float> jitter(-0.15f, 0.15f);
    std::vector<V3> positions;
    std::vector<int> indices;
    const float step = 2.0f / float(n);
    for (unsigned j = 0; j <= n; ++j)
        for (unsigned i = 0; i <= n; ++i) {
            // Border vertices stay in place: the test derives the covered pixels from an exact
            // square.
            const bool inner = i > 0 && j > 0 && i < n && j < n;
            positions.emplace_back(-1.0f + step * (float(i) + (inner ? jitter(random) : 0.0f)),
                                   -1.0f + step * (float(j) + (inner ? jitter(random) : 0.0f)), z);
        }
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            // A row holds n + 1 vertices: for n = 8, i = 2, j = 1, the corners are 11, 12, 20 and
            // 21. Both triangles share the edge a-d.
            const int a = int(j * (n + 1) + i), b = a + 1, c = a + int(n + 1), d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    return scene.addMesh(positions, indices);
}

} // namespace

TEST_F(Watertight, TessellatedQuadsLeaveNoHole)
{
    // At 300 the orthographic square is about 33 pixels wide, so some nine quads fit across one
    // pixel.
    for (unsigned n : {8u, 60u, 150u, 300u}) {
        for (bool perspective : {true, false}) {
            TestScene scene;
            scene.addInstance(addGrid(scene, n, -3.0f, n), 1);
            scene.finish();
            ox::oxCamera camera;
            lookAt(camera, V3(0, 0, 0), V3(0, 0, -1), perspective);
            srRasterizer rasterizer;
            rasterizer.setNoThreads(2);
            rasterizer.setCamera(&camera);
            rasterizer.setSceneHierarchy(&scene.hierarchy);
            srDrawBuffer buffer;
            buffer.setTilePixelSize(32);
            drawFrame(rasterizer, buffer, 200, 200);
            // The grid spans [-1, 1] at distance 3 under a 60 degree field of
            // view, or in an orthographic view of [-6, 6].
            const double half = perspective ? 100.0 / (3.0 * std::tan(3.14159265358979 / 6.0)) : 100.0 / 6.0;
            unsigned holes = 0, outside = 0;
            for (unsigned y = 0; y < 200; ++y)
                for (unsigned x = 0; x < 200; ++x) {
                    const double dx = std::fabs(double(x) - 100.5), dy = std::fabs(double(y) - 100.5);
                    const bool written = idAt(buffer, x, y) != 0;
                    // In perspective half is about 57.74 and dx ends in .5: 57.5 is inside, 58.5
                    // outside, and the 0.01 margin only absorbs rounding.
                    if (dx < half - 0.01 && dy < half - 0.01 && !written)
                        ++holes;
                    if ((dx > half + 0.01 || dy > half + 0.01) && written)
                        ++outside;
                }
            EXPECT_EQ(holes, 0u) << n << " x " << n << ", perspective " << perspective;
            EXPECT_EQ(outside, 0u) << n << " x " << n << ", perspective " << perspective;
        }
    }
}
