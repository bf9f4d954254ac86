/*
 * Gives each test a fresh scene, engine and active pipeline, and takes them down again afterwards.
 * A test calls update() to drive frames through the passes, then reads the finished picture with
 * displayed() or the engine's state with context(). A recording pass sits among the real ones and
 * appends to two vectors held by the fixture, so a test can also check which sub-frames were
 * drawn. The engine works on the fixture's scene and camera node, so these are built before it and
 * dropped after it.
 */
#pragma once

// An engine with the passes of a software frame pushed in pipeline order
// (scene update, buffers, rasterisation, lighting, reordering, accumulation)
// over a scene of boxes with normals, one ambient and one directional light,
// and a camera at (0, 0, 8) looking down -z.

#include "softrenderer/effects/oxSoftwareRendererPassAccumulateFrames.h"
#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"
#include "softrenderer/effects/oxSoftwareRendererPassReorderBuffer.h"
#include "softrenderer/engine/oxSoftwareRendererEngine.h"
#include "softrenderer/engine/oxSoftwareRendererPassInitDrawBuffers.h"
#include "softrenderer/engine/oxSoftwareRendererPassRasterization.h"
#include "softrenderer/engine/oxSoftwareRendererPassSceneUpdate.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/raster/srColorBuffer.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace sr::test {

using V3 = Wm4::Vector3<float>;

// Records the sub-frame and jitter each run draws.
class SubFrameRecorder : public ox::oxSoftwareRendererPass {
public:
    // Both vectors belong to the caller and must outlive the pass, which keeps only their
    // addresses.
    SubFrameRecorder(std::vector<unsigned>* frames, std::vector<Wm4::Vector2<float>>* offsets)
        : oxSoftwareRendererPass("standard"), mFrames(frames), mOffsets(offsets)
    {}
    void run() override
    {
        // Without a context neither vector grows, so entry i of one always belongs with entry i of
        // the other.
        if (!context)
            return;
        mFrames->push_back(context->frameIndex);
        mOffsets->push_back(context->subPixelOffset);
    }

private:
    std::vector<unsigned>* mFrames;
    std::vector<Wm4::Vector2<float>>* mOffsets;
};

class EngineTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        // The system comes up before the scene graph; TearDown() ends them in the opposite order.
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        scene = new ox::oxScene;
        // addBox() attaches to scene, so the scene must already exist here.
        box = addBox(V3(0, 0, 0), V3(1.5f, 1.0f, 1.0f));
        auto* ambient = new ox::oxLight(ox::oxLight::LT_AMBIENT);
        ambient->setAmbient(Wm4::ColorRGB(0.2f, 0.2f, 0.2f));
        ambient->setIntensity(1.0f);
        ambient->setOn(true);
        scene->attachChild(new ox::oxLightNode(ambient));
        auto* sun = new ox::oxLight(ox::oxLight::LT_DIRECTIONAL);
        sun->setDirection(V3(-0.3f, -0.4f, -1.0f));
        sun->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
        sun->setIntensity(1.0f);
        sun->setOn(true);
        scene->attachChild(new ox::oxLightNode(sun));
        camera = new ox::oxCamera;
        // The last axis is direction cross up: (0, 0, -1) x (0, 1, 0) = (1, 0, 0), so +x points
        // right in the picture.
        camera->SetFrame(V3(0, 0, 8), V3(0, 0, -1), V3(0, 1, 0), V3(0, 0, -1).Cross(V3(0, 1, 0)));
        // The casts keep the aspect ratio at 64 / 48 = 1.33; integer division would give 1.
        camera->SetFrustum(40.0f, float(kWidth) / float(kHeight), 1.0f, 50.0f);
        camera->updateMatrices();
        cameraNode = new ox::oxCameraNode(camera);
        scene->attachChild(cameraNode.get());
        // Brings the world transforms up to date before the engine is given the scene.
        scene->UpdateGS(true);

        engine = std::make_unique<ox::oxSoftwareRendererEngine>();
        engine->setCoreNumber(2);
        // The fixture has no step that consumes a frame, so repeated updates must not depend on
        // one.
        engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
        engine->setBackgroundColor(Wm4::ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f));
        engine->resizeContext(Wm4::Vector2<int>(kWidth, kHeight));
        engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWidth, kHeight));
        buildPipeline();
        engine->setScene(scene.get());
        engine->setCameraNode(cameraNode.get());
    }

    void TearDown() override
    {
        // The engine goes first, while the scene, the camera node and the recorder's vectors still
        // exist. The scene objects are then released before the scene graph and system are
        // terminated.
        engine.reset();
        cameraNode = nullptr;
        box = nullptr;
        scene = nullptr;
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    // The scene is given the new box, so callers need not delete the returned pointer. Normals are
    // requested along with positions because the lighting pass shades with them.
    ox::oxGeometry* addBox(const V3& centre, const V3& half)
    {
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxStandardMesh builder(layout, false, nullptr);
        ox::oxGeometry* geometry = builder.Box(half[0], half[1], half[2]);
        geometry->editLocalTransform(true).SetTranslate(centre);
        scene->attachChild(geometry);
        return geometry;
    }

    void buildPipeline()
    {
        ox::oxGenericPassPipeline::Configuration configuration("standard", "software pass");
        configuration.pushPass(new ox::oxSoftwareRendererPassSceneUpdate("standard"));
        configuration.pushPass(new ox::oxSoftwareRendererPassInitDrawBuffers("standard"));
        // Placed after the buffers are set up and before rasterisation, so it notes the values in
        // the context just as drawing is about to start.
        configuration.pushPass(new SubFrameRecorder(&frames, &offsets));
        configuration.pushPass(new ox::oxSoftwareRendererPassRasterization("standard"));
        configuration.pushPass(new ox::oxSoftwareRendererPassComputeLighting("standard"));
        configuration.pushPass(new ox::oxSoftwareRendererPassReorderBuffer("standard"));
        configuration.pushPass(new ox::oxSoftwareRendererPassAccumulateFrames("standard"));
        ASSERT_TRUE(engine->getPipeline()->addConfiguration(configuration, false));
        // The name must match the one given to the configuration above, which has to be added
        // before it can be activated.
        ASSERT_TRUE(engine->getPipeline()->activateConfiguration("standard", true));
    }

    // One engine update, then the scene graph's own update, as the kernel runs them.
    void update(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            engine->updateEngine();
            scene->UpdateGS(true);
        }
    }

    ox::oxSoftwareRenderingContext& context() { return *engine->getSoftwareContext(); }

    // Returns a copy, so a picture taken before an update() can be compared with one taken after
    // it. The size comes from the buffer itself: at 64 x 48 that is 3072 pixels of 32 bits.
    std::vector<std::uint32_t> displayed()
    {
        const sr::srColorBuffer& frame = *context().accumulationBuffer;
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(frame.getData());
        return std::vector<std::uint32_t>(pixels, pixels + frame.getBufferWidth() * frame.getBufferHeight());
    }

    ox::oxPointer<ox::oxScene> scene;
    ox::oxPointer<ox::oxGeometry> box;
    // A plain pointer for tests to move the camera; SetUp() hands the object to cameraNode. After
    // changing the frame or frustum, call updateMatrices() as SetUp() does.
    ox::oxCamera* camera = nullptr;
    ox::oxPointer<ox::oxCameraNode> cameraNode;
    std::unique_ptr<ox::oxSoftwareRendererEngine> engine;
    // Filled by the recorder and not cleared between update() calls, so entries from earlier
    // updates stay in front.
    std::vector<unsigned> frames;
    std::vector<Wm4::Vector2<float>> offsets;
};

} // namespace sr::test
