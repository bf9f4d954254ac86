#pragma once

// A generated assembly for the vector drawing tests: cubes under the model
// root of the export tests' application, an engine with a camera looking
// at the origin over an 800 x 600 viewport, the cut-plane manager of an
// active view, and the vector graphics generator over all of it. The mesh
// drivers (SVG and DXF among them) are started for the suite.

#include "kydExportFixture.h"

#include "viewer/export/VectorGraphicsGenerator.h"

#include "drivers/meshdrivers/oxMeshDrivers.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/tools/GizmoManager.h"

#include "rendering/testsupport/oxTestSceneShapes.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kyd::test {

class VectorScene {
public:
    static inline const Wm4::Vector3<float> kEye{3.0f, 4.0f, 10.0f};

    VectorScene()
    {
        TestApplication& app = scene.application();
        app.addActiveView(1);
        app.setGizmoManager(new GizmoManager(&app));
        planes = std::make_unique<CutPlaneManager>(&app);
        app.renderer().setCutPlaneManager(planes.get());
        camera = new ox::oxCamera;
        cameraNode = new ox::oxCameraNode(camera.get());
        engine.setCameraNode(cameraNode.get());
        engine.setScene(app.renderer().getScene());
        engine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(800, 600));
        placeCamera(kEye);
        app.renderer().setEngine(&engine, oxDMRenderer::DeferredEngine);
        generator = std::make_unique<VectorGraphicsGenerator>(&app, nullptr);
    }
    ~VectorScene()
    {
        generator.reset();
        TestApplication& app = scene.application();
        app.renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
        app.renderer().setCutPlaneManager(nullptr);
        planes.reset();
    }

    // Perspective, looking from eye at the origin, so that three faces of a
    // cube there show; near plane 0.8 wide at distance 1.
    void placeCamera(const Wm4::Vector3<float>& eye)
    {
        Wm4::Vector3<float> direction = -eye;
        direction.Normalize();
        Wm4::Vector3<float> right = direction.Cross(Wm4::Vector3<float>::UNIT_Y);
        right.Normalize();
        const Wm4::Vector3<float> up = right.Cross(direction);
        camera->SetFrame(eye, direction, up, right);
        camera->setPerspective(true);
        camera->SetFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 1000.0f);
        // The engine does this once a frame.
        camera->updateMatrices();
    }
    void copyCamera() { camera->copyCameraInfoTo(generator->getCamera()); }

    // A cube under a node of its own placed at offset; the geometry itself
    // is centred at centre.
    ox::oxGeometry* addCube(const Wm4::Vector3<float>& offset, float half = 1.0f,
                            const Wm4::Vector3<float>& centre = Wm4::Vector3<float>::ZERO)
    {
        auto* node = new ox::oxNode;
        node->editLocalTransform(true).SetTranslate(offset);
        scene.modelRoot()->attachChild(node);
        ox::oxGeometry* cube = ox::test::makeCube(centre, half);
        node->attachChild(cube);
        scene.modelRoot()->UpdateGS_Flags();
        return cube;
    }

    // Starts a computation and waits for its end; the result of the update.
    int updateAndWait(bool* ok = nullptr)
    {
        QSignalSpy ready(generator.get(), &VectorGraphicsGenerator::featuresReady);
        const int result = generator->updateFeatures();
        if (result == VectorGraphicsGenerator::ComputationStarted) {
            EXPECT_TRUE(ready.count() > 0 || ready.wait(20000));
            if (ok && !ready.isEmpty())
                *ok = ready.front().front().toBool();
        }
        return result;
    }

    CutPlaneId addCutPlane(const Wm4::Vector3<float>& origin)
    {
        const CutPlaneId id = planes->acquireNextCutPlaneId();
        planes->createCutPlaneWithGivenId(id, origin, CUTPLANE_SINGLE, Wm4::Matrix3<float>::IDENTITY,
                                          Wm4::Vector3<float>(2, 2, 2));
        planes->setActiveCutPlane(id, true);
        return id;
    }

    ExportScene scene;
    std::unique_ptr<CutPlaneManager> planes;
    ox::oxPointer<ox::oxCamera> camera;
    ox::oxPointer<ox::oxCameraNode> cameraNode;
    ox::test::oxTestEngine engine;
    std::unique_ptr<VectorGraphicsGenerator> generator;
};

// The system, the scene graph and the mesh drivers for the suite.
class VectorLibraryTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        ox::initializeOxMeshDrivers(std::string());
    }
    static void TearDownTestSuite()
    {
        ox::terminateOxMeshDrivers();
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString qpath(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
};

} // namespace kyd::test
