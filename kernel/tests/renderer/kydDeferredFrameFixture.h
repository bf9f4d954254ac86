#pragma once

// The kernel's renderer started on the deferred engine in the GL test
// context, over generated cubes seen from +z, with helpers to run frames and
// read pictures and named textures back.

#include "kernel/testsupport/kydTestApplication.h"
#include "kernel/testsupport/kydTestScenes.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/kydPipelineNames.h"
#include "kernel/passes/oxGLBuildBatchesPass.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/oxRendering.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/targets/TextureDescriptor.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/testsupport/oxTestLogCapture.h"

#include "platform/wm4/Wm4Box3.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kyd::test {

// The two colours the frame tests paint their parts with.
inline const Wm4::ColorRGB kRed(0.9f, 0.1f, 0.1f);
inline const Wm4::ColorRGB kGreen(0.1f, 0.9f, 0.1f);

// Reads named textures back while the frame runs, from where it sits in the
// pipeline: pictures that later passes consume or overwrite.
class TextureSnapshotPass : public ox::oxOpenGLPass {
public:
    TextureSnapshotPass() : oxOpenGLPass("snapshot") {}
    void watch(const std::string& name, const ox::TextureDescriptor& description) { mWatched[name] = description; }
    void run() override
    {
        ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
        for (auto& [name, description] : mWatched) {
            std::vector<float>& pixels = texels[name];
            pixels.clear();
            ox::TextureDescriptor sized = description;
            sized.width = context->getViewportWidth();
            sized.height = context->getViewportHeight();
            const ox::TextureReference texture = context->mTextureMgr->tryRequestNamedTexture(name, sized);
            if (!texture.isValid())
                continue;
            pixels.resize(std::size_t(sized.width) * std::size_t(sized.height) * 4);
            glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            width = sized.width;
        }
    }
    // RGBA of a pixel (x from the left, y from the bottom); empty when the
    // texture was not there.
    std::array<float, 4> at(const std::string& name, int x, int y) const
    {
        const auto found = texels.find(name);
        if (found == texels.end() || found->second.empty())
            return {-1.0f, -1.0f, -1.0f, -1.0f};
        const float* p = &found->second[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    std::map<std::string, std::vector<float>> texels;
    int width = 0;

private:
    std::map<std::string, ox::TextureDescriptor> mWatched;
};

class GLDeferredFrameTest : public ox::test::oxTestGL {
protected:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;
    static constexpr float kEye = 10.0f;
    static constexpr float kFov = 45.0f;

    void SetUp() override
    {
        oxTestGL::SetUp();
        mLog = std::make_unique<ox::test::oxTestLogCapture>(ox::InitType::SystemFull);
        ox::initializeOxRendering();
        ox::oxIoManager::edit().editMaterialManager().registerDriver(&mMaterialDriver, true);
        mApplication = std::make_unique<TestApplication>();
        mMaterials = std::make_unique<kydMaterialManager>(mApplication.get(), false);
        mApplication->materials = mMaterials.get();

        QSettings& settings = mApplication->getSettings();
        settings.setValue(QStringLiteral("engine"), QStringLiteral("deferred"));
        // Opaque blue: a drawn pixel of the red or green cubes never reads as it.
        settings.setValue(QStringLiteral("engine/backgroundColor"), QStringLiteral("#FF0000FF"));
        ASSERT_TRUE(renderer().initializeRenderer(settings, mApplication.get()));
        engine().initializeEngine();
        engine().setComputeFrameOnlyIfPreviousWasConsumed(false);
        engine().setNbDrawAfterLastChange(-1);

        mCamera = new ox::oxCamera;
        mCamera->SetFrame(Wm4::Vector3<float>(0.0f, 0.0f, kEye), Wm4::Vector3<float>(0.0f, 0.0f, -1.0f),
                          Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f));
        mCamera->SetFrustum(kFov, float(kWidth) / float(kHeight), 1.0f, 40.0f);
        mCamera->updateMatrices();
        mCameraNode = new ox::oxCameraNode(mCamera.get());
        renderer().getScene()->attachChild(mCameraNode.get());
        engine().setCameraNode(mCameraNode.get());
        engine().resizeContext(Wm4::Vector2<int>(kWidth, kHeight));
        engine().setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWidth, kHeight));
        mModels = new ox::oxNode;
        renderer().addAssembly(mModels.get());
    }

    void TearDown() override
    {
        if (mApplication && mApplication->getDMRenderer()) {
            renderer().finalizeRenderer();
            (void)renderer().getScene()->removeChild(mCameraNode.get());
        }
        // The material manager unregisters from the application it serves.
        mMaterials.reset();
        mApplication.reset();
        if (ox::oxIoManager::msInstance)
            ox::oxIoManager::edit().editMaterialManager().unregisterDriver(&mMaterialDriver);
        ox::terminateOxRendering();
        mLog.reset();
        oxTestGL::TearDown();
    }

    oxDMRenderer& renderer() { return mApplication->renderer(); }
    ox::oxOpenGLEngine& engine() { return static_cast<ox::oxOpenGLEngine&>(*renderer().getEngine()); }
    ox::oxGenericPassPipeline& pipeline() { return *engine().getPipeline(); }
    ox::oxOpenGLPassRenderingContext& context() { return *engine().getOpenGLContext(); }

    // A cube whose material is written into the GPU table; under the models
    // unless a parent is given.
    ox::oxGeometry* cube(const Wm4::Vector3<float>& centre, float half, const Wm4::ColorRGB& colour,
                         uint8_t state = CubePlain, uint32_t instanceId = 0, ox::oxNode* parent = nullptr)
    {
        ox::oxGeometry* geometry =
            addCube(parent ? *parent : *mModels, centre, half, colour, ++mLastMaterial, state, instanceId);
        mTableMaterials.emplace_back(mLastMaterial, geometry->getMaterialState());
        return geometry;
    }

    // A point light at `at` under `parent`, fading out from half its reach
    // to its reach, so that the lighting draws it through its volume.
    static ox::oxLight* pointLamp(ox::oxNode& parent, const Wm4::Vector3<float>& at, float reach,
                                  const Wm4::ColorRGB& colour)
    {
        auto* light = new ox::oxLight(ox::oxLight::LT_POINT);
        light->setPosition(at);
        light->setDiffuse(colour);
        light->setIntensity(1.0f);
        light->setFarOn(1.0f);
        light->setFarAttenuationStart(reach * 0.5f);
        light->setFarAttenuationEnd(reach);
        light->setDiffuseUsed(true);
        light->setSpecularUsed(true);
        parent.attachChild(new ox::oxLightNode(light));
        return light;
    }

    // Frames until the resource controller has brought every visible
    // geometry to the GPU (at most a few seconds), the last one drawing them.
    void frame()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        drawFrame();
        while (batchBuilder() && batchBuilder()->getNonRenderableCount() > 0 &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            drawFrame();
        }
        ASSERT_EQ(batchBuilder() ? batchBuilder()->getNonRenderableCount() : 0, 0) << "geometry still loading";
    }
    // The geometry's buffers on the GPU now, as the resource controller
    // would bring them over a few frames.
    static void makeResident(ox::oxGeometry* geometry)
    {
        ox::oxGLRenderer* gl = ox::oxOpenGLEngine::GetGLRenderer();
        gl->loadGPUData(geometry->getVertexBuffer(), true);
        gl->loadGPUData(geometry->getIndexBuffer(), true);
    }
    oxGLBuildBatchesPass* batchBuilder()
    {
        return dynamic_cast<oxGLBuildBatchesPass*>(pass("kyd::oxGLBuildBatchesPass", kMainPipeName));
    }

    // What the application does each frame: the material table follows the
    // materials, the analyser sees a changed scene, the engine draws.
    void drawFrame()
    {
        mMaterials->updateController(&context());
        for (const auto& [id, state] : mTableMaterials)
            mMaterials->setGPUMaterial(MaterialId(id), state.get());
        mMaterials->markGPUTableDirty();
        mMaterials->updateController(&context());
        renderer().getModelRoot()->setDirty(0x1009, true, false);
        renderer().updateDefaultLights(Wm4::Box3<float>());
        engine().requestRedraw();
        engine().updateEngine();
    }

    // A frame as the application draws it when nothing but the test's own
    // change marked the scene.
    void quietFrame()
    {
        mMaterials->updateController(&context());
        engine().requestRedraw();
        engine().updateEngine();
    }

    // The frame's picture, RGBA rows bottom up.
    std::vector<uint8_t> picture()
    {
        ox::oxImage* shot = nullptr;
        if (!engine().screenShot(shot) || !shot)
            return {};
        std::unique_ptr<ox::oxImage> owned(shot);
        return std::vector<uint8_t>(owned->GetData(), owned->GetData() + std::size_t(kWidth) * kHeight * 4);
    }
    static std::array<int, 4> pixel(const std::vector<uint8_t>& image, const std::array<int, 2>& at)
    {
        const uint8_t* p = &image[(std::size_t(at[1]) * kWidth + std::size_t(at[0])) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    static bool isBackground(const std::array<int, 4>& rgba) { return rgba[0] <= 2 && rgba[1] <= 2 && rgba[2] >= 253; }

    // A colour attachment of the main G-buffer.
    static ox::TextureDescriptor GBufferColourDescription()
    {
        return ox::TextureDescriptor(ox::TM_STATIC, kWidth, kHeight, true, GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA, GL_FLOAT,
                                     GL_NEAREST, GL_NEAREST, 0);
    }

    // The pixel (x from the left, y from the bottom) a world point projects to.
    static std::array<int, 2> project(const Wm4::Vector3<float>& point)
    {
        const float tanHalf = std::tan(kFov * 0.5f * 3.14159265f / 180.0f);
        const float distance = kEye - point.Z();
        const float ndcX = point.X() / (distance * tanHalf * float(kWidth) / float(kHeight));
        const float ndcY = point.Y() / (distance * tanHalf);
        return {int((ndcX + 1.0f) * 0.5f * kWidth), int((ndcY + 1.0f) * 0.5f * kHeight)};
    }

    // The main configuration with `pass` run right after the pass of that
    // type and application name; made the engine's mode.
    void runAfter(const std::string& typeName, const std::string& applicationName, ox::oxGenericPass* pass)
    {
        runAround(typeName, applicationName, nullptr, pass);
    }
    // The same with `before` (when given) run right ahead of that pass, and
    // `after` only when given.
    void runAround(const std::string& typeName, const std::string& applicationName, ox::oxGenericPass* before,
                   ox::oxGenericPass* after)
    {
        ox::oxGenericPassPipeline::Configuration copy = *pipeline().getConfiguration("standard");
        copy.name = "standard+" + std::to_string(++mVariants);
        copy.initialized = copy.compileAttempted = copy.compiled = false;
        auto position = copy.passes.begin();
        while (position != copy.passes.end() &&
               ((*position)->getTypeName() != typeName || (*position)->getApplicationName() != applicationName))
            ++position;
        ASSERT_NE(position, copy.passes.end()) << typeName << " of " << applicationName;
        if (after)
            position = copy.passes.insert(position + 1, after) - 1;
        if (before)
            copy.passes.insert(position, before);
        ASSERT_TRUE(pipeline().addConfiguration(copy, false));
        engine().updateRenderingModes();
        ASSERT_TRUE(engine().setRenderingMode(copy.name));
        ASSERT_TRUE(pipeline().getConfiguration(copy.name)->compiled);
    }

    ox::oxGenericPass* pass(const std::string& typeName, const std::string& applicationName)
    {
        return pipeline().getPassByApplicationName(typeName, applicationName);
    }

    std::unique_ptr<ox::test::oxTestLogCapture> mLog;
    ox::oxMaterialDriver mMaterialDriver;
    std::unique_ptr<TestApplication> mApplication;
    std::unique_ptr<kydMaterialManager> mMaterials;
    ox::oxPointer<ox::oxCamera> mCamera;
    ox::oxPointer<ox::oxCameraNode> mCameraNode;
    ox::oxPointer<ox::oxNode> mModels;
    std::vector<std::pair<uint32_t, ox::oxPointer<const ox::oxMaterialState>>> mTableMaterials;
    uint32_t mLastMaterial = 0;
    int mVariants = 0;
};

} // namespace kyd::test
