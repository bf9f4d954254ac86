#pragma once

// Shared by the tests of the full-screen effects and the overlays: a small
// deferred frame of generated geometry (G-buffer, fill, BRDF lighting under
// a white ambient light, conversion to the 8-bit image) with effect passes
// inserted, drawn with the shipped programs, and the frame read back.

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/passes/oxVisibleLight.h"
#include "rendering/streaming/oxGPURequestBuilders.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestDeferredPipeline.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestLayoutSSAOPass.h"
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace ox::test {

class oxTestEffectScene : public oxTestGLRendererFixture {
protected:
    void SetUp() override
    {
        initializeOxSystem(InitType::SystemFull);
        initializeOxSceneGraph();
        registerGPURequestBuilders();
        oxTestGLRendererFixture::SetUp();
        mPrograms = std::make_unique<oxTestShippedPrograms>(*mRenderer->getShaderManager());
        mCamera = new oxCamera();
        mScene = new oxScene();
        mContext.mScene = mScene.get();
        mContext.setCamera(mCamera.get());
        // White ambient light and no environment: the lit image is the
        // diffuse colour of the surfaces.
        mContext.mAmbientColor = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
        setSize(24, 24);
    }
    void TearDown() override
    {
        mPipeline.reset();
        mPrograms.reset();
        oxTestGLRendererFixture::TearDown();
        mScene = nullptr;
        mCamera = nullptr;
        terminateOxSceneGraph();
        terminateOxSystem();
    }

    void setSize(int32_t width, int32_t height)
    {
        mWidth = width;
        mHeight = height;
        mContext.setViewport({width, height}, true, {0, 0});
        mContext.setContextSize({width, height});
        mCamera->SetFrustum(40.0f, float(width) / float(height), 1.0f, 100.0f);
        mCamera->updateMatrices();
    }

    // The deferred frame with the effects inserted (owned by the pipeline).
    void buildPipeline(const std::vector<oxGenericPass*>& floatEffects = {},
                       const std::vector<oxGenericPass*>& byteEffects = {})
    {
        mPipeline = std::make_unique<oxGenericPassPipeline>();
        mPipeline->declareGlobalVariable("VisibleLights", "oxVisibleLights", &mLights,
                                         &mPipeline->editGlobalCompileContext());
        addDeferredTestConfiguration(*mPipeline, "frame", mNoMaps.path(), false, floatEffects, byteEffects);
        ASSERT_TRUE(mPipeline->activateConfiguration("frame", true));
    }

    // One frame, as the engine runs it: last frame's pooled textures first
    // go back.
    void drawFrame()
    {
        mRenderer->getTextureManager()->releaseAllDynamicTextures();
        mPipeline->draw(&mContext, false);
        mScene->Clean_Flags();
    }

    // The 8-bit frame, rows bottom to top; empty when none was published.
    std::vector<uint8_t> readFrame() const
    {
        TextureReference frame = mRenderer->getTextureManager()->tryRequestNamedTexture(
            kOutTextureName, outTextureDescriptor(mWidth, mHeight));
        std::vector<uint8_t> bytes;
        if (!frame.isValid())
            return bytes;
        bytes.resize(std::size_t(mWidth * mHeight * 4));
        glBindTexture(GL_TEXTURE_2D, frame.getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return bytes;
    }

    // Where a surface was drawn last frame: the view-space positions have a
    // z of 0 elsewhere.
    std::vector<bool> coverage() const
    {
        TextureReference positions = mRenderer->getTextureManager()->tryRequestNamedTexture(
            kReconstructedDepthName, TextureDescriptor(TM_STATIC, mWidth, mHeight, true, GL_TEXTURE_2D, GL_RGB32F,
                                                       GL_RGB, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0));
        std::vector<bool> covered;
        if (!positions.isValid())
            return covered;
        std::vector<float> xyz(std::size_t(mWidth * mHeight * 3));
        glBindTexture(GL_TEXTURE_2D, positions.getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, xyz.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        for (std::size_t i = 0; i < xyz.size(); i += 3)
            covered.push_back(xyz[i + 2] != 0.0f);
        return covered;
    }

    std::array<int, 4> pixel(const std::vector<uint8_t>& frame, int x, int y) const
    {
        const std::size_t at = std::size_t((y * mWidth + x) * 4);
        return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
    }

    // A matt surface of one colour, placed by the transformation.
    oxGeometry* addSurface(oxGeometry* geometry, const Wm4::ColorRGB& colour)
    {
        oxPointer<oxMaterialState> material = new oxMaterialState();
        material->setDiffuse(colour);
        material->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
        material->setSpecularLevel(0.0f);
        material->setShininess(0.0f);
        material->setAlpha(1.0f);
        geometry->setMaterialState(material.get(), false);
        mScene->attachChild(geometry);
        mScene->UpdateGS(true);
        return geometry;
    }
    static oxStandardMesh builder(const Wm4::Vector3<float>& at, const Wm4::Matrix3<float>& rotation)
    {
        oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        oxGenericTransformation<float> place;
        place.SetRotate(rotation);
        place.SetTranslate(at);
        return oxStandardMesh(layout, false, &place);
    }
    static Wm4::Matrix3<float> turnAboutY(float degrees)
    {
        Wm4::Matrix3<float> rotation;
        rotation.FromAxisAngle(Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), degrees * 3.14159265f / 180.0f);
        return rotation;
    }
    // A rectangle facing the eye (+z) at depth z, from x0 to x1 and y0 to y1.
    oxGeometry* addWall(float x0, float x1, float y0, float y1, float z, const Wm4::ColorRGB& colour)
    {
        oxStandardMesh mesh =
            builder(Wm4::Vector3<float>((x0 + x1) / 2, (y0 + y1) / 2, z), Wm4::Matrix3<float>::IDENTITY);
        return addSurface(mesh.Rectangle(2, 2, (x1 - x0) / 2, (y1 - y0) / 2), colour);
    }
    // Two halves meeting along a vertical line at depth z, each turned by
    // half the angle toward the eye: a concave crease for an angle above 0.
    void addCrease(float angleDegrees, float z, const Wm4::ColorRGB& colour)
    {
        const float half = angleDegrees / 2.0f;
        const float size = 3.0f;
        for (const float side : {-1.0f, 1.0f}) {
            const float radians = half * 3.14159265f / 180.0f;
            const Wm4::Vector3<float> centre(side * size * std::cos(radians), 0.0f, z + size * std::sin(radians));
            oxStandardMesh mesh = builder(centre, turnAboutY(-side * half));
            addSurface(mesh.Rectangle(2, 2, size, size), colour);
        }
    }

    std::unique_ptr<oxTestShippedPrograms> mPrograms;
    oxPointer<oxCamera> mCamera;
    oxPointer<oxScene> mScene;
    oxVisibleLights mLights;
    std::unique_ptr<oxGenericPassPipeline> mPipeline;
    oxTestTempDir mNoMaps{"effectnomaps"};
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

} // namespace ox::test
