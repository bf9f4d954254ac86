#include "integration/testsupport/oxTestBoxOnPlane.h"
#include "integration/testsupport/oxTestDeferredReference.h"

#include "glview/oxGlView.h"
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/view/ox3DView.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/oxRendering.h"
#include "rendering/passes/oxLightVisibilityPass.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestBRDFPass.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"
#include "rendering/testsupport/oxTestGBufferFillPass.h"
#include "rendering/testsupport/oxTestOutTextureConversionPass.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPass.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <QtGui/QImage>
#include <QtOpenGL/QGLWidget>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrameSize = 128;

// Counts the frames the pipeline runs: a repaint must show the last one
// without running it again.
class FrameCountingPass : public ox::oxGenericPass {
public:
    explicit FrameCountingPass(int* frames) : oxGenericPass("frames"), mFrames(frames) {}
    void setCurrentContext(ox::oxGenericRenderingContext*) override {}
    void run() override { ++*mFrames; }

private:
    int* mFrames;
};

QGLFormat endToEndFormat()
{
    QGLFormat format;
    format.setVersion(4, 1);
    format.setProfile(QGLFormat::CompatibilityProfile);
    format.setAlpha(true);
    format.setDoubleBuffer(true);
    return format;
}

// The frame as the engine's screenshot gives it: RGBA rows bottom up.
std::vector<uint8_t> screenShotPixels(ox::ox3DView& view, int& width, int& height)
{
    ox::oxImage* shot = nullptr;
    if (!view.screenShot(shot) || !shot) {
        width = height = 0;
        return {};
    }
    std::unique_ptr<ox::oxImage> owned(shot);
    width = owned->GetBound(0);
    height = owned->GetBound(1);
    const uint8_t* data = owned->GetData();
    return std::vector<uint8_t>(data, data + size_t(width) * size_t(height) * 4);
}

// The window's frame buffer as RGBA rows bottom up, the way OpenGL counts
// them (a grab comes top row first).
std::vector<uint8_t> grabbedPixels(ox::ox3DView& view)
{
    auto* widget = qobject_cast<QGLWidget*>(view.viewport());
    if (!widget)
        return {};
    const QImage grab = widget->grabFrameBuffer(true);
    std::vector<uint8_t> pixels(size_t(grab.width()) * size_t(grab.height()) * 4);
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x) {
            // Raw channels: the frame buffer's bytes, not un-premultiplied.
            const QRgb pixel = grab.pixel(x, y);
            uint8_t* out = &pixels[(size_t(grab.height() - 1 - y) * size_t(grab.width()) + size_t(x)) * 4];
            out[0] = uint8_t(qRed(pixel));
            out[1] = uint8_t(qGreen(pixel));
            out[2] = uint8_t(qBlue(pixel));
            out[3] = uint8_t(qAlpha(pixel));
        }
    return pixels;
}

// The records a frame must not leave: no shader that fails to build, no
// texture looked up under a wrong description. The scene has no environment
// map on purpose: the one record of its black stand-in is expected.
std::string warningsAndWorse(const ox::test::oxTestLogCapture& log)
{
    std::string text;
    for (const auto& record : log.records())
        if ((record.type == ox::oxLogType::WARNING || record.type == ox::oxLogType::CRITICAL) &&
            record.text.find("No environment map under ") != 0)
            text += record.text + "\n";
    return text;
}

// The OBJ scene loaded through the I/O manager, drawn by the OpenGL engine
// with the deferred pipeline, shown in a 128x128 3D view.
class GLEndToEndFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::test::oxTestApplication();
        mLog = std::make_unique<ox::test::oxTestLogCapture>(ox::InitType::SystemFull);
        ox::initializeOxGlView();
        // Without the rendering library's start-up no geometry reaches the GPU.
        ox::initializeOxRendering();
        ox::oxIoManager::edit().editMaterialManager().registerDriver(&mMaterialDriver, true);
        std::string error;
        ASSERT_TRUE(mScene.load(mFolder.path(), error)) << error;

        mView = std::make_unique<ox::ox3DView>();
        mView->setFrameShape(QFrame::NoFrame);
        mView->setOpenGLSupport(true, endToEndFormat());
        mView->resize(kFrameSize, kFrameSize);
        mView->show();
        QApplication::processEvents();

        mView->makeCurrent();
        mEngine = std::make_unique<ox::oxOpenGLEngine>();
        mEngine->initializeEngine();
        mEngine->setAndParseShaderXML(std::string(OX_SHADER_DIR) + "XML/oxDMShaders.xml", OX_SHADER_DIR);
        mPipeline = std::make_unique<ox::oxGenericPassPipeline>();
        ox::oxGenericPassPipeline::Configuration configuration("deferred");
        configuration.pushPass(new ox::oxLightVisibilityPass("LightVisibility"));
        auto* gbuffer = new ox::oxOpenGLPassCreateGBuffer("GBuffer");
        gbuffer->setFormat(ox::test::gbufferFormat());
        gbuffer->setClear(true);
        configuration.pushPass(gbuffer);
        configuration.pushPass(new ox::test::oxTestGBufferFillPass);
        // No environment map in the folder: the ambient step sees a black cube.
        configuration.pushPass(new ox::test::oxTestBRDFPass(mFolder.path()));
        configuration.pushPass(new ox::test::oxTestOutTextureConversionPass);
        configuration.pushPass(new FrameCountingPass(&mFrames));
        ASSERT_TRUE(mPipeline->addConfiguration(configuration, false));
        ASSERT_TRUE(mPipeline->activateConfiguration("deferred", true));
        // The engine's own (empty) pipeline comes back: it is the engine's again at the end.
        mEnginePipeline = mEngine->setPipeline(mPipeline.get());
        mEngine->setScene(mScene.scene.get());
        mEngine->setCameraNode(mScene.cameraNode.get());
        mView->setEngine(mEngine.get());
    }

    void TearDown() override
    {
        if (mView)
            mView->setEngine(nullptr);
        if (mEngine) {
            mView->makeCurrent();
            mEngine->setPipeline(mEnginePipeline);
            mPipeline.reset();
            mEngine->setScene(nullptr);
            mEngine->setCameraNode(nullptr);
            mEngine.reset();
        }
        mView.reset();
        if (ox::oxIoManager::msInstance)
            ox::oxIoManager::edit().editMaterialManager().unregisterDriver(&mMaterialDriver);
        ox::terminateOxRendering();
        ox::terminateOxGlView();
        mLog.reset();
    }

    // What the GUI does: a frame of the engine, whose redraw request the
    // event loop turns into the one paint that shows it.
    void frameAndPaint()
    {
        mEngine->updateEngine();
        QApplication::processEvents();
    }

    std::vector<uint8_t> reference(int width, int height) const
    {
        const ox::oxCamera* camera = mEngine->getOpenGLContext()->getCamera();
        return ox::test::referenceFrame(mScene.reference(camera ? *camera : *mScene.cameraNode->getCamera()), width,
                                        height);
    }

    std::unique_ptr<ox::test::oxTestLogCapture> mLog;
    ox::oxMaterialDriver mMaterialDriver;
    ox::test::oxTestTempDir mFolder;
    ox::test::oxTestBoxOnPlaneScene mScene;
    std::unique_ptr<ox::ox3DView> mView;
    std::unique_ptr<ox::oxOpenGLEngine> mEngine;
    std::unique_ptr<ox::oxGenericPassPipeline> mPipeline;
    ox::oxGenericPassPipeline* mEnginePipeline = nullptr;
    int mFrames = 0;
};

TEST_F(GLEndToEndFrame, ScreenShotMatchesTheCpuReferenceAndTheWindow)
{
    mLog->clear();
    frameAndPaint();
    EXPECT_EQ(warningsAndWorse(*mLog), "");
    ASSERT_GE(mFrames, 1);

    int width = 0, height = 0;
    const std::vector<uint8_t> shot = screenShotPixels(*mView, width, height);
    ASSERT_EQ(width, kFrameSize);
    ASSERT_EQ(height, kFrameSize);
    const ox::test::oxRefComparison match =
        ox::test::compareFrames(shot, reference(width, height), width, height, 3, false);
    EXPECT_GE(match.matching, 0.99) << "worst difference " << match.worst << "\n" << match.report;

    const ox::test::oxRefComparison window = ox::test::compareFrames(grabbedPixels(*mView), shot, width, height, 0, true);
    EXPECT_EQ(window.matching, 1.0) << window.report;
}

// Counts the paints of a widget: each one of an OpenGL viewport swaps its buffers once.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        mPaints += event->type() == QEvent::Paint;
        return false;
    }
    int mPaints = 0;
};

TEST_F(GLEndToEndFrame, EachFrameIsComputedOnceAndPaintedOnce)
{
    frameAndPaint();
    PaintCounter counter;
    mView->viewport()->installEventFilter(&counter);
    const int frames = mFrames;
    constexpr int kFrames = 20;
    for (int i = 0; i < kFrames; ++i) {
        mEngine->requestRedraw();
        frameAndPaint();
    }
    mView->viewport()->removeEventFilter(&counter);
    EXPECT_EQ(mFrames - frames, kFrames);
    EXPECT_EQ(counter.mPaints, kFrames);
}

TEST_F(GLEndToEndFrame, RepaintOfAnUnchangedSceneRendersNoFrame)
{
    frameAndPaint();
    const int frames = mFrames;
    ASSERT_GE(frames, 1);
    int width = 0, height = 0;
    const std::vector<uint8_t> shot = screenShotPixels(*mView, width, height);
    EXPECT_EQ(mFrames, frames) << "a screenshot reads the last frame";

    mView->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(mFrames, frames);
    const ox::test::oxRefComparison window = ox::test::compareFrames(grabbedPixels(*mView), shot, width, height, 0, true);
    EXPECT_EQ(window.matching, 1.0) << "the repaint shows the last frame again\n" << window.report;
}

TEST_F(GLEndToEndFrame, ScreenShotAfterAResizeHasTheNewSize)
{
    frameAndPaint();
    mView->resize(96, 72);
    QApplication::processEvents();
    int width = 0, height = 0;
    const std::vector<uint8_t> shot = screenShotPixels(*mView, width, height);
    ASSERT_EQ(width, 96);
    ASSERT_EQ(height, 72);
    const ox::test::oxRefComparison match =
        ox::test::compareFrames(shot, reference(width, height), width, height, 3, false);
    EXPECT_GE(match.matching, 0.99) << "worst difference " << match.worst << "\n" << match.report;
}

// The engine clears the root's dirty bits after its frame, so the next frame
// of the unchanged scene keeps its light list and builds no shader.
TEST_F(GLEndToEndFrame, SecondFrameOfAnUnchangedSceneBuildsNoShader)
{
    frameAndPaint();
    EXPECT_EQ(mScene.scene->getDirtinessFlags() & 0x22u, 0u);
    const auto programs = [] {
        std::map<std::string, const ox::oxShader*> out;
        for (const auto& [name, shader] : ox::oxOpenGLEngine::GetGLRenderer()->getShaderManager()->getShaderMap())
            out[name] = shader.get();
        return out;
    };
    const std::map<std::string, const ox::oxShader*> first = programs();
    const int frames = mFrames;
    mEngine->requestRedraw();
    frameAndPaint();
    EXPECT_EQ(mFrames, frames + 1);
    EXPECT_EQ(programs(), first);
}

} // namespace
