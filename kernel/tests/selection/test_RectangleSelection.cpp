/*
 * Checks which geometries a screen rectangle picks up, both by calling
 * RectangleSelection::DoSelect directly and by sending a picking request to the renderer. The
 * fixture sets up a camera and three boxes whose places relative to the rectangle are known, saves
 * their buffers to files and keeps the boxes as the candidate list. The tests then vary one
 * condition, such as the corner order, the buffer residency, the render state or a cut plane, and
 * compare the returned list with the expected boxes in candidate order. Boxes are made after the
 * scene graph is initialised and released before it is terminated.
 */
#include "../application/kydTestApplication.h"

#include "kernel/application/KydPickingListener.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/RectangleSelection.h"
#include "kernel/testsupport/kydClipTestMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kyd {
namespace {

using test::TestApplication;
using Vec3 = Wm4::Vector3<float>;
using Vec2 = Wm4::Vector2<float>;
using State = ox::oxDynamicLoadingResource::DynamicResourceState;

// A camera at (0, 0, 10) looking down -z with a 60 degree view: at z = 0 the
// rectangle (-0.5, -0.5) .. (0.5, 0.5) spans x and y within +-2.89.
// Boxes: "inside" within it, "crossing" over its right border, "outside"
// beyond the view's right border. Their buffers were saved to a file, so
// that their data can be dropped and read back.
class RectangleSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSceneGraph();
        mCamera = new ox::oxCamera;
        mCamera->SetFrame(Vec3(0, 0, 10), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0));
        mCamera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        mCamera->updateMatrices();
        inside = add("inside", Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
        crossing = add("crossing", Vec3(2.0f, -0.5f, -0.5f), Vec3(4.0f, 0.5f, 0.5f));
        // The view itself reaches x = 5.77 at z = 0 and 6.06 at the back of the boxes, so a box
        // that starts at x = 7 stays out even of the full rectangle from -1 to 1.
        outside = add("outside", Vec3(7.0f, -0.5f, -0.5f), Vec3(8.0f, 0.5f, 0.5f));
    }
    void TearDown() override
    {
        // The raw pointers go first, because the smart pointers in mGeometries are what keeps the
        // boxes alive.
        mCandidates.clear();
        mGeometries.clear();
        ox::terminateOxSceneGraph();
    }

    // Gives the box its own render state, brings its world data up to date and writes both buffers
    // to one file named after it. The returned pointer is borrowed: mGeometries holds the
    // reference, so it stays valid until TearDown. The order of calls fixes the candidate order,
    // which the expected lists rely on.
    ox::oxGeometry* add(const std::string& name, const Vec3& low, const Vec3& high)
    {
        ox::oxPointer<ox::oxGeometry> geometry = test::makeBox(low, high).geometry();
        geometry->setMetadata(new RendererMetaData);
        geometry->UpdateGS(true);
        const std::string path = mDir.file(name + ".oxs");
        EXPECT_TRUE(ox::test::saveStreamFile(path, {geometry->getVertexBuffer(), geometry->getIndexBuffer()},
                                             ox::test::kV630));
        mPaths.push_back(path);
        mGeometries.push_back(geometry);
        mCandidates.push_back(geometry.get());
        return geometry.get();
    }

    // The buffers leave memory, as the resource controller leaves them.
    static void dropData(ox::oxGeometry* geometry, State state)
    {
        for (ox::oxDynamicLoadingResource* resource :
             {static_cast<ox::oxDynamicLoadingResource*>(geometry->getVertexBuffer()),
              static_cast<ox::oxDynamicLoadingResource*>(geometry->getIndexBuffer())}) {
            // The buffer is uncontrolled only while its data is deleted. The state the test asked
            // for is set last, so that the selection meets a buffer that has this state but no
            // data in CPU memory.
            resource->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
            ox::oxRendererInterface::DeleteCPUData(resource, false);
            resource->setResourceState(state);
        }
    }

    // The result list starts with a stale entry, so a test that expects an empty list also proves
    // that DoSelect discards what was in it before.
    std::vector<ox::oxGeometry*> select(const Vec2& a, const Vec2& b, const oxDMRenderer* renderer = nullptr,
                                        CutPlaneManager* manager = nullptr) const
    {
        std::vector<ox::oxGeometry*> out{inside};
        RectangleSelection::DoSelect(mCamera.get(), mCandidates, a, b, out, renderer, manager);
        return out;
    }

    // The result of the lookup is dereferenced unchecked, so the geometry must still carry its
    // render state. It cannot be used on a box after clearAllMetadatas.
    static RendererMetaData& md(ox::oxGeometry* geometry)
    {
        return *ox::oxStaticCast<RendererMetaData>(geometry->findMetadata(RendererMetaData::MetadataTypeId));
    }

    ox::test::oxTestTempDir mDir{"rectangle"};
    ox::oxPointer<ox::oxCamera> mCamera;
    std::vector<ox::oxPointer<ox::oxGeometry>> mGeometries;
    std::vector<ox::oxRenderableSpatial*> mCandidates;
    std::vector<std::string> mPaths;
    ox::oxGeometry* inside = nullptr;
    ox::oxGeometry* crossing = nullptr;
    ox::oxGeometry* outside = nullptr;
};

TEST_F(RectangleSelect, CornersInAnyOrderSelectWhatReachesIntoTheRectangle)
{
    struct Row {
        const char* name;
        Vec2 a, b;
        std::vector<ox::oxGeometry*> selected;
    };
    // The left half ends at x = 0, which cuts through the inside box but stays clear of the
    // crossing one, whose lowest x is 2. A rectangle without width selects nothing, although the
    // line x = 0 runs through the inside box.
    const Row rows[] = {
        {"dragged down and right", {-0.5f, 0.5f}, {0.5f, -0.5f}, {inside, crossing}},
        {"dragged up and left", {0.5f, 0.5f}, {-0.5f, -0.5f}, {inside, crossing}},
        {"dragged up and right", {-0.5f, -0.5f}, {0.5f, 0.5f}, {inside, crossing}},
        {"left half only", {-1.0f, -1.0f}, {0.0f, 1.0f}, {inside}},
        {"zero width", {0.0f, -0.5f}, {0.0f, 0.5f}, {}},
        {"zero height", {-0.5f, 0.2f}, {0.5f, 0.2f}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(select(row.a, row.b), row.selected) << "case " << row.name;

    // Without a camera the list must still be emptied, not left with its old entry.
    std::vector<ox::oxGeometry*> out{inside};
    RectangleSelection::DoSelect(nullptr, mCandidates, Vec2(-1, -1), Vec2(1, 1), out, nullptr, nullptr);
    EXPECT_TRUE(out.empty()) << "no camera";
}

TEST_F(RectangleSelect, TrianglesAreReadOnlyWhereTheBoundIsCutAndGivenBack)
{
    // The two boxes get different states, so that a selection which put one fixed state on the
    // buffers it had touched would fail for one of them.
    dropData(inside, ox::oxDynamicLoadingResource::DRS_CONTROLLED);
    dropData(crossing, ox::oxDynamicLoadingResource::DRS_INITIAL);
    ox::test::oxTestLogCapture log;
    EXPECT_EQ(select(Vec2(-0.5f, -0.5f), Vec2(0.5f, 0.5f)), (std::vector<ox::oxGeometry*>{inside, crossing}));
    EXPECT_EQ(log.count("WARNING"), 0);
    // The crossing box can only be decided by its triangles, which had to come back from its file.
    // Afterwards that data must be gone again, or a selection would leave buffers in memory that
    // were not there before.
    for (ox::oxGeometry* geometry : {inside, crossing}) {
        EXPECT_FALSE(geometry->getVertexBuffer()->isCPUResident()) << "left as found";
        EXPECT_FALSE(geometry->getIndexBuffer()->isCPUResident()) << "left as found";
    }
    EXPECT_EQ(inside->getVertexBuffer()->getResourceState(), ox::oxDynamicLoadingResource::DRS_CONTROLLED);
    EXPECT_EQ(crossing->getVertexBuffer()->getResourceState(), ox::oxDynamicLoadingResource::DRS_INITIAL);
    EXPECT_EQ(crossing->getIndexBuffer()->getResourceState(), ox::oxDynamicLoadingResource::DRS_INITIAL);
}

TEST_F(RectangleSelect, ACrossingGeometryWhoseTrianglesCannotBeReadIsLeftOutWithOneWarning)
{
    dropData(crossing, ox::oxDynamicLoadingResource::DRS_CONTROLLED);
    // With the files gone, the dropped buffers of the crossing box have no source left. The inside
    // box keeps its data here, since only the crossing one was dropped.
    for (const std::string& path : mPaths)
        std::remove(path.c_str());
    ox::test::oxTestLogCapture log;
    EXPECT_EQ(select(Vec2(-0.5f, -0.5f), Vec2(0.5f, 0.5f)), (std::vector<ox::oxGeometry*>{inside}))
        << "a bound decides the one inside without reading it";
    // Counting by record type makes sure that two unreadable buffers of one geometry still give a
    // single warning.
    int warnings = 0;
    for (const auto& record : log.records())
        warnings += record.type == ox::oxLogType::WARNING ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    // A failed read has to restore the state just as a successful one does.
    EXPECT_EQ(crossing->getVertexBuffer()->getResourceState(), ox::oxDynamicLoadingResource::DRS_CONTROLLED);
}

TEST_F(RectangleSelect, GhostsCountOnlyInTheGhostSpaceOrWhenSelected)
{
    TestApplication application;
    oxDMRenderer& renderer = application.renderer();
    const Vec2 a(-0.5f, -0.5f), b(0.5f, 0.5f);
    // One box is ghosted and the other x-rayed, because both flags must have the same effect on
    // the selection.
    md(inside).setGhosted(true);
    md(crossing).setXRay(true);
    EXPECT_TRUE(select(a, b, &renderer).empty()) << "normal space";
    renderer.setVisibleSpace(oxDMRenderer::HiddenSpace);
    EXPECT_TRUE(select(a, b, &renderer).empty()) << "hidden space";
    // Being selected overrides the ghost rule even while the hidden space is shown. The crossing
    // box stays unselected and is left out.
    md(inside).setSelected(true);
    EXPECT_EQ(select(a, b, &renderer), std::vector<ox::oxGeometry*>{inside}) << "a selected ghost";
    md(inside).setSelected(false);
    renderer.setVisibleSpace(oxDMRenderer::GhostSpace);
    EXPECT_EQ(select(a, b, &renderer), (std::vector<ox::oxGeometry*>{inside, crossing})) << "ghost space";
    // This comes last because md would dereference null for this box from here on. When a renderer
    // is given, a geometry without render state is left out even in the ghost space.
    inside->clearAllMetadatas();
    EXPECT_EQ(select(a, b, &renderer), std::vector<ox::oxGeometry*>{crossing}) << "no render state";
}

TEST_F(RectangleSelect, CutPlanesRemoveWhatTheyCutAwayUnlessExcluded)
{
    TestApplication application;
    application.addActiveView(1);
    CutPlaneManager manager(&application);
    // Removes x < 3.5: all that lies inside the rectangle is cut away (it
    // reaches x = 3.03 at the back of the boxes).
    const CutPlaneId id = manager.acquireNextCutPlaneId();
    manager.createCutPlaneWithGivenId(id, Vec3(3.5f, 0.0f, 0.0f), CUTPLANE_SINGLE, Wm4::Matrix3<float>::IDENTITY,
                                      Vec3(2, 2, 2));
    // The boxes are not attached to this scene and were updated when they were added, so this
    // update serves the plane that was just created.
    application.renderer().getScene()->UpdateGS(true);
    const Vec2 a(-0.5f, -0.5f), b(0.5f, 0.5f);
    EXPECT_TRUE(select(a, b, nullptr, &manager).empty()) << "cut away";
    // The exclusion belongs to one geometry: the plane still cuts the crossing box, whose part
    // beyond x = 3.5 lies outside the rectangle.
    inside->setExcludedCutPlaneFlags(manager.getCutPlaneObject(id)->getInternalCutPlaneIds());
    EXPECT_EQ(select(a, b, nullptr, &manager), std::vector<ox::oxGeometry*>{inside}) << "excluded";
    manager.setActiveCutPlane(id, false);
    EXPECT_EQ(select(a, b, nullptr, &manager), (std::vector<ox::oxGeometry*>{inside, crossing})) << "inactive";
}

// The rectangle road through the renderer: instance ids at once, position
// and normal zero, capping faces standing for what they cap.
class RecordingListener : public KydPickingListener {
public:
    // Keeps a reference to the caller's vector, which therefore has to outlive the listener.
    explicit RecordingListener(std::vector<KydPickingResult>& out) : mOut(out) {}
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override
    {
        mOut = records;
        // The request below sets this flag to true, so finding it false here shows that the
        // renderer itself marks the pick as a rectangle.
        EXPECT_FALSE(userData->pointPick);
    }

private:
    std::vector<KydPickingResult>& mOut;
};

TEST_F(RectangleSelect, TheRendererAnswersARectangleWithInstanceIdsAtOnce)
{
    TestApplication application;
    oxDMRenderer& renderer = application.renderer();
    ox::test::oxTestEngine engine;
    ox::oxPointer<ox::oxCameraNode> cameraNode = new ox::oxCameraNode(mCamera.get());
    engine.setCameraNode(cameraNode.get());
    renderer.setEngine(&engine, oxDMRenderer::DeferredEngine);
    md(inside).setInstanceId(oxDMInstanceId(11));
    md(crossing).setInstanceId(oxDMInstanceId(12));
    // No frame is run, so the visible set is filled by hand. It supplies the candidates for the
    // rectangle.
    renderer.getSceneGraphAnalyzer().editVisibleSet().assign(mCandidates.begin(), mCandidates.end());

    std::vector<KydPickingResult> results;
    auto* data = new KydPickingBasicUserData;
    data->exactInstance = true;
    data->pointPick = true;
    // The rectangle covers x from 0 to 2.89 at z = 0, which takes in the right half of the inside
    // box and the left part of the crossing one. The results are checked straight after the call,
    // without a frame in between. The test does not touch the listener or the data again.
    renderer.requestPicking(Vec2(0.0f, 0.0f), Vec2(0.5f, 0.5f), new RecordingListener(results), data);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].instanceId.id, 11u);
    EXPECT_EQ(results[1].instanceId.id, 12u);
    for (const KydPickingResult& result : results) {
        EXPECT_EQ(result.position, Vec3::ZERO);
        EXPECT_EQ(result.normal, Vec3::ZERO);
    }
    EXPECT_FALSE(renderer.isPickPending());
    renderer.getSceneGraphAnalyzer().editVisibleSet().clear();
    // The engine is declared after the application and so is destroyed before it. The renderer has
    // to let go of it while it still exists.
    renderer.setEngine(nullptr, oxDMRenderer::NoEngine);
}

} // namespace
} // namespace kyd
