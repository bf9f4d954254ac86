/*
 * Tests the steps that run before tiles are rasterised: projecting instances into records, sharing
 * that work between threads and sizing the buffers. The records are compared with the same matrix
 * product worked out in double precision. Most tests set the workers' camera, draw buffer and
 * scene directly and call one step at a time; the camera switch test draws whole frames, to see
 * that a reused rasteriser follows the change.
 */
#include "softrenderer/tests/raster/srRasterTestScene.h"

using namespace sr;
using namespace sr::test;

namespace {

using FrontEnd = RasterTest;

// P = H x VP x viewport in double, row-vector convention.
void expectedRows(const ox::oxCamera& camera, const ox::oxGenericTransformation<float>& placement, double width,
                  double height, double out[4][4])
{
    Wm4::Matrix4<float> h;
    placement.GetHomogeneous(h);
    // Maps -1 ... 1 to pixels with an extra half: at width 300 the centre lands on 150.5. Our
    // samples sit on whole numbers, so sample x is window position x - 0.5, the centre of pixel x
    // - 1 in GL's terms. The depth and w columns pass through unchanged.
    const double viewport[4][4] = {{width / 2, 0, 0, 0},
                                   {0, height / 2, 0, 0},
                                   {0, 0, 1, 0},
                                   {width / 2 + 0.5, height / 2 + 0.5, 0, 1}};
    double v[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            v[r][c] = 0;
            for (int k = 0; k < 4; ++k)
                v[r][c] += double(camera.getViewProjection()[r][k]) * viewport[k][c];
        }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            out[r][c] = 0;
            for (int k = 0; k < 4; ++k)
                out[r][c] += double(h[r][k]) * v[k][c];
        }
}

} // namespace

// Ten instances on four threads give slices of ten quarters rounded up, which is 3, and the last
// job takes the one left over.
TEST_F(FrontEnd, InstanceSlicesPerThread)
{
    TestScene scene;
    const unsigned mesh = scene.addMesh({V3(0, 0, -3), V3(1, 0, -3), V3(0, 1, -3)}, {0, 1, 2});
    for (unsigned i = 0; i < 10; ++i)
        scene.addInstance(mesh, i + 1, V3(float(i), 0, 0));
    scene.finish();
    ox::oxCamera camera;
    lookAt(camera, V3(0, 0, 0), V3(0, 0, -1));
    srDrawBuffer buffer;
    buffer.setScreenSize(64, 64);
    srRasterizerWorkers workers;
    workers.camera = &camera;
    workers.drawBuffer = &buffer;
    workers.sceneHierarchy = &scene.hierarchy;
    workers.setNoThreads(4);
    // Run once in full so that the instance count and the records are in place before single
    // slices are called by hand.
    workers.transformInstances();
    EXPECT_EQ(workers.instanceCount, 10u);
    const unsigned expected[4] = {3, 3, 3, 1};
    for (unsigned job = 0; job < 4; ++job) {
        // NaN marks a record as untouched, so counting the other values shows how many this job
        // wrote.
        for (unsigned i = 0; i < 10; ++i)
            workers.instanceProjections[i].rows[0] = NAN;
        workers.transformInstanceSlice(job);
        unsigned written = 0;
        for (unsigned i = 0; i < 10; ++i)
            written += !std::isnan(workers.instanceProjections[i].rows[0]);
        EXPECT_EQ(written, expected[job]) << "job " << job;
    }
}

TEST_F(FrontEnd, RecordsMatchDoublePrecisionProducts)
{
    ox::oxCamera camera;
    srDrawBuffer buffer;
    buffer.setScreenSize(300, 200);
    srRasterizerWorkers workers;
    workers.camera = &camera;
    workers.drawBuffer = &buffer;
    ox::oxGenericTransformation<float> placement;
    Wm4::Matrix3<float> rotation;
    // The axis has length 1 (0.1296 + 0.2304 + 0.64), which FromAxisAngle needs to give a pure
    // rotation.
    rotation.FromAxisAngle(Wm4::Vector3<float>(0.36f, 0.48f, 0.8f), 0.7f);
    placement.SetRotate(rotation);
    // Unequal scales make a mix-up of axes visible. They must not enter the normal matrix, which
    // is checked below against the rotation alone.
    placement.SetScale(V3(2.0f, 0.5f, 1.5f));
    placement.SetTranslate(V3(1, -2, -9));
    for (bool perspective : {true, false}) {
        lookAt(camera, V3(0.5f, 1, 3), V3(0, 0, -8), perspective, 1.5f);
        srInstanceProjection record;
        workers.computeProjection(&placement, record);
        double p[4][4];
        expectedRows(camera, placement, 300, 200, p);
        // A perspective record takes its depth from w, column 3, and a parallel one from z, column
        // 2.
        const int depthColumn = perspective ? 3 : 2;
        for (int r = 0; r < 4; ++r) {
            // The tolerance grows with the value but does not drop below 1e-6: an entry of 150 may
            // be off by about 0.00015.
            EXPECT_NEAR(record.rows[r], p[r][depthColumn], 1e-6 * (1 + std::fabs(p[r][depthColumn])));
            EXPECT_NEAR(record.rows[4 + r], p[r][0], 1e-6 * (1 + std::fabs(p[r][0])));
            EXPECT_NEAR(record.rows[8 + r], p[r][1], 1e-6 * (1 + std::fabs(p[r][1])));
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(record.depthRow[r][k], record.rows[r]);
        }
        // The normal matrix: camera axes (rows r, u, d) times the rotation.
        const V3 axes[3] = {camera.GetRVector(), camera.GetUVector(), camera.GetDVector()};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += double(axes[r][k]) * rotation[k][c];
                EXPECT_NEAR(record.normal[3 * r + c], sum, 1e-6) << r << "," << c;
            }
    }
}

TEST_F(FrontEnd, ACameraSwitchChangesTheDepthColumnAndTheVariant)
{
    TestScene scene;
    scene.addInstance(scene.addMesh({V3(-1, -1, -3), V3(1, -1, -3), V3(0, 1, -3)}, {0, 1, 2}), 4);
    scene.finish();
    ox::oxCamera camera;
    // The same rasteriser serves both cameras, so anything kept from the perspective frame would
    // show up in the parallel one.
    srRasterizer rasterizer;
    rasterizer.setNoThreads(2);
    rasterizer.setCamera(&camera);
    rasterizer.setSceneHierarchy(&scene.hierarchy);
    srDrawBuffer buffer;
    srRasterizerWorkers& workers = rasterizer.editWorkers();
    for (bool perspective : {true, false}) {
        lookAt(camera, V3(0, 0, 0), V3(0, 0, -1), perspective);
        drawFrame(rasterizer, buffer, 64, 64);
        const Wm4::Matrix4<float>& vp = camera.getViewProjection();
        const int column = perspective ? 3 : 2;
        // The viewport leaves the depth columns alone, so the camera's own record must repeat the
        // view projection column directly.
        for (int r = 0; r < 4; ++r)
            EXPECT_FLOAT_EQ(workers.cameraProjection[0].rows[r], vp[r][column]) << perspective;
        EXPECT_EQ(workers.currentVariant(), perspective ? 3 : 4);
        EXPECT_EQ(idAt(buffer, 32, 32), 4u) << perspective;
    }
}

// Both 200 x 100 and 250 x 120 need 2 x 1 tiles of 128 and planes of 256 x 128, so the second call
// must hand back the same memory. Comparing addresses shows that nothing was allocated again.
TEST_F(FrontEnd, BufferSizingEdgeCases)
{
    srDrawBuffer buffer;
    buffer.setScreenSize(200, 100);
    const float* hierarchy = buffer.getTiles()[1].getData();
    const std::uint32_t* depth = buffer.getScreenBuffer().getPlane(0);
    buffer.setScreenSize(250, 120);
    EXPECT_EQ(buffer.getTiles()[1].getData(), hierarchy) << "the same tile count keeps the hierarchies";
    EXPECT_EQ(buffer.getScreenBuffer().getPlane(0), depth) << "the same padded size keeps the planes";
    // A zero size drops the tiles but leaves the planes as they were, so the two parts no longer
    // describe the same area.
    buffer.setScreenSize(0, 0);
    EXPECT_EQ(buffer.getTiles(), nullptr);
    EXPECT_EQ(buffer.getScreenBuffer().getWidth(), 256u) << "no resize to a zero area";
    EXPECT_NE(buffer.getScreenBuffer().getPlane(0), nullptr);
    // Clearing has to cope with having no tiles at all.
    buffer.clearTileHierarchies();
}
