#include "glview/oxGlView.h"
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/view/ox3DView.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/oxRendering.h"
#include "rendering/streaming/oxCoreResourceRequestClient.h"
#include "rendering/testsupport/oxTestDeferredPipeline.h"
#include "rendering/testsupport/oxTestGBufferFillPass.h"

#include "drivers/imgdrivers/oxImageIODriver.h"
#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxVisibleSetProducer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtOpenGL/QGLWidget>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kQuadFrame = 128;

// The quadrants of the texture as a picture shows them: top left red, top
// right green, bottom left blue, bottom right yellow.
const QColor kTopLeft(230, 20, 20);
const QColor kTopRight(20, 230, 20);
const QColor kBottomLeft(20, 20, 230);
const QColor kBottomRight(230, 230, 20);

// Written by Qt, not by the drivers under test: a file's rows as any viewer shows them.
bool writeQuadTexture(const std::string& path)
{
    QImage picture(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixelColor(x, y,
                                  y < 32 ? (x < 32 ? kTopLeft : kTopRight) : (x < 32 ? kBottomLeft : kBottomRight));
    return picture.save(QString::fromStdString(path), "PNG");
}

// A square in the plane z = 0, texture coordinates (0, 0) at its lower left.
bool writeQuadModel(const std::string& folder)
{
    std::ofstream obj(folder + "/quad.obj", std::ios::binary);
    obj << "mtllib quad.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
           "g quad\nusemtl picture\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
    std::ofstream mtl(folder + "/quad.mtl", std::ios::binary);
    mtl << "newmtl picture\nKd 1 1 1\nKs 0 0 0\nmap_Kd quad.png\n";
    return bool(obj) && bool(mtl) && writeQuadTexture(folder + "/quad.png");
}

// The channel that stands out of a colour: 0 red, 1 green, 2 blue, 3 red
// and green together (yellow), -1 none.
int quadHue(int r, int g, int b)
{
    const int high = 2 * std::max({r, g, b}) / 3;
    const bool red = r > high, green = g > high, blue = b > high;
    if (red && green && !blue)
        return 3;
    if (red + green + blue != 1)
        return -1;
    return red ? 0 : green ? 1 : 2;
}

// The hues at the quadrant centres of a picture given as a colour look-up
// from the top left, in the order top left, top right, bottom left, bottom right.
template <class Look>
std::vector<int> quadrantHues(int width, int height, Look look)
{
    std::vector<int> hues;
    for (const auto& [fx, fy] : {std::pair{0.3, 0.3}, {0.7, 0.3}, {0.3, 0.7}, {0.7, 0.7}}) {
        const QColor c = look(int(fx * width), int(fy * height));
        hues.push_back(quadHue(c.red(), c.green(), c.blue()));
    }
    return hues;
}

const std::vector<int> kQuadHuesInPlace = {0, 1, 2, 3};

// The engine's visible set for the resource client: every geometry of the scene.
class QuadSceneProducer : public ox::oxVisibleSetProducer {
public:
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const override { return mSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() override { return mSet; }
    uint32_t getResourceValidationMask() const override { return 0xFFFFFFFFu; }
    std::vector<ox::oxRenderableSpatial*> mSet;
};

class QuadResourceClient : public ox::oxCoreResourceRequestClient {
public:
    explicit QuadResourceClient(ox::oxVisibleSetProducer* producer) { mProducers.push_back(producer); }

    // What the resource controller does between two frames, in this thread.
    void loadWhatIsVisible()
    {
        if (!mainthread_retrieveData(nullptr))
            return;
        bool hasWork = false, queued = false;
        schedulingthread_getClientStatus(hasWork, queued);
        RequestList requests;
        schedulingthread_buildRequests(requests);
        for (ox::oxRequestInterface* request : requests) {
            std::unique_ptr<ox::oxRequestInterface> owned(request);
            request->execute(nullptr);
            while (!request->finalizeRequest(nullptr)) {}
            request->onFinished(false);
        }
        if (!requests.empty())
            noteChangeFlags(0x1000);
    }
};

// A textured square loaded from OBJ, MTL and PNG, lit only by a white
// ambient light, in a 3D view with the OpenGL engine and the deferred
// pipeline; the model is loaded before or after the engine starts.
class GLTexturedQuad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::test::oxTestApplication();
        mLog = std::make_unique<ox::test::oxTestLogCapture>(ox::InitType::SystemFull);
        ox::initializeOxGlView();
        ox::initializeOxRendering();
        ox::oxIoManager::edit().editMaterialManager().registerDriver(&mMaterialDriver, true);
        ox::oxIoManager::edit().editImageIOManager().registerDriver(&mPng, true);
        ASSERT_TRUE(writeQuadModel(mFolder.path()));
        mView = std::make_unique<ox::ox3DView>();
        mView->setFrameShape(QFrame::NoFrame);
        QGLFormat format;
        format.setVersion(4, 1);
        format.setProfile(QGLFormat::CompatibilityProfile);
        format.setAlpha(true);
        mView->setOpenGLSupport(true, format);
        mView->resize(kQuadFrame, kQuadFrame);
        mView->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        stopEngine();
        mScene = nullptr;
        mCamera = nullptr;
        mView.reset();
        if (ox::oxIoManager::msInstance) {
            ox::oxIoManager::edit().editImageIOManager().unregisterDriver(&mPng);
            ox::oxIoManager::edit().editMaterialManager().unregisterDriver(&mMaterialDriver);
        }
        ox::terminateOxRendering();
        ox::terminateOxGlView();
        mLog.reset();
    }

    void loadModel()
    {
        ox::oxPointer<ox::oxObject> model;
        ox::oxCatalog<ox::oxImage> images("images");
        std::vector<ox::oxErrorMessage> messages;
        ASSERT_TRUE(ox::oxIoManager::edit().editMeshManager().loadMesh(model, mFolder.file("quad.obj"), nullptr,
                                                                       ox::oxVariantMapImpl(), &images, &messages));
        ASSERT_TRUE(model && model->IsDerived(ox::oxSpatial::TYPE));
        mScene = new ox::oxScene;
        mScene->setAmbiant(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
        mScene->attachChild(static_cast<ox::oxSpatial*>(model.get()));
        auto* camera = new ox::oxCamera;
        camera->SetFrame(Wm4::Vector3<float>(0, 0, 3), Wm4::Vector3<float>(0, 0, -1), Wm4::Vector3<float>(0, 1, 0),
                         Wm4::Vector3<float>(1, 0, 0));
        camera->SetFrustum(45.0f, 1.0f, 0.5f, 20.0f);
        camera->updateMatrices();
        mCamera = new ox::oxCameraNode(camera);
        mScene->attachChild(mCamera.get());
        mScene->UpdateGS(true);
        std::vector<ox::oxRenderableSpatial*> meshes;
        ox::oxMeshUtils::GetMeshes(meshes, mScene.get(), false);
        mProducer.mSet = meshes;
    }

    void startEngine()
    {
        mView->makeCurrent();
        mEngine = std::make_unique<ox::oxOpenGLEngine>();
        mEngine->initializeEngine();
        mEngine->setAndParseShaderXML(std::string(OX_SHADER_DIR) + "XML/oxDMShaders.xml", OX_SHADER_DIR);
        mPipeline = std::make_unique<ox::oxGenericPassPipeline>();
        auto passes = ox::test::addDeferredTestConfiguration(*mPipeline, "deferred", mFolder.path(), true);
        passes.fill->setUseShaderDescriptions(true);
        ASSERT_TRUE(mPipeline->activateConfiguration("deferred", true));
        mEnginePipeline = mEngine->setPipeline(mPipeline.get());
    }

    // Shows the scene: the resources the client loads between frames, then
    // frames until the picture stops changing.
    void show()
    {
        mClient = std::make_unique<QuadResourceClient>(&mProducer);
        mEngine->setScene(mScene.get());
        mEngine->setCameraNode(mCamera.get());
        mView->setEngine(mEngine.get());
        for (int frame = 0; frame < 4; ++frame) {
            mView->makeCurrent();
            mClient->loadWhatIsVisible();
            mEngine->requestRedraw();
            mEngine->updateEngine();
            QApplication::processEvents();
        }
    }

    void stopEngine()
    {
        if (!mEngine)
            return;
        mView->setEngine(nullptr);
        mView->makeCurrent();
        mClient.reset();
        mEngine->setPipeline(mEnginePipeline);
        mPipeline.reset();
        mEngine->setScene(nullptr);
        mEngine->setCameraNode(nullptr);
        mEngine.reset();
    }

    // The engine's screenshot: RGBA rows bottom up.
    std::vector<uint8_t> shot()
    {
        ox::oxImage* image = nullptr;
        if (!mView->screenShot(image) || !image)
            return {};
        std::unique_ptr<ox::oxImage> owned(image);
        if (owned->GetBound(0) != kQuadFrame || owned->GetBound(1) != kQuadFrame)
            return {};
        return std::vector<uint8_t>(owned->GetData(), owned->GetData() + kQuadFrame * kQuadFrame * 4);
    }

    static std::vector<int> huesOfShot(const std::vector<uint8_t>& pixels)
    {
        return quadrantHues(kQuadFrame, kQuadFrame, [&pixels](int x, int y) {
            const uint8_t* p = &pixels[(std::size_t(kQuadFrame - 1 - y) * kQuadFrame + std::size_t(x)) * 4];
            return QColor(p[0], p[1], p[2]);
        });
    }

    std::unique_ptr<ox::test::oxTestLogCapture> mLog;
    ox::oxMaterialDriver mMaterialDriver;
    ox::oxImageIODriver mPng;
    ox::test::oxTestTempDir mFolder;
    std::unique_ptr<ox::ox3DView> mView;
    ox::oxPointer<ox::oxScene> mScene;
    ox::oxPointer<ox::oxCameraNode> mCamera;
    QuadSceneProducer mProducer;
    std::unique_ptr<QuadResourceClient> mClient;
    std::unique_ptr<ox::oxOpenGLEngine> mEngine;
    std::unique_ptr<ox::oxGenericPassPipeline> mPipeline;
    ox::oxGenericPassPipeline* mEnginePipeline = nullptr;
};

// The texture's top left lands at the frame's top left, in the window, in
// the engine's screenshot and in the screenshot file.
TEST_F(GLTexturedQuad, TextureColoursComeOutInPlaceInTheFrameAndInTheSavedScreenShot)
{
    startEngine();
    loadModel();
    show();
    const std::vector<uint8_t> frame = shot();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(huesOfShot(frame), kQuadHuesInPlace);

    auto* widget = qobject_cast<QGLWidget*>(mView->viewport());
    ASSERT_NE(widget, nullptr);
    const QImage window = widget->grabFrameBuffer();
    EXPECT_EQ(
        quadrantHues(window.width(), window.height(), [&window](int x, int y) { return window.pixelColor(x, y); }),
        kQuadHuesInPlace);

    const std::string file = mFolder.file("shot.png");
    ASSERT_TRUE(mView->screenShot(file));
    const QImage saved(QString::fromStdString(file));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(quadrantHues(saved.width(), saved.height(), [&saved](int x, int y) { return saved.pixelColor(x, y); }),
              kQuadHuesInPlace);
}

// A model loaded before the engine has its textures made before any GPU
// renderer exists; it must draw the very frame of a model loaded after.
TEST_F(GLTexturedQuad, ModelLoadedBeforeOrAfterTheEngineStartsDrawsTheSameFrame)
{
    loadModel();
    startEngine();
    show();
    const std::vector<uint8_t> before = shot();
    stopEngine();
    mScene = nullptr;
    mCamera = nullptr;

    startEngine();
    loadModel();
    show();
    const std::vector<uint8_t> after = shot();

    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(huesOfShot(before), kQuadHuesInPlace) << "model loaded before the engine";
    EXPECT_EQ(huesOfShot(after), kQuadHuesInPlace) << "model loaded after the engine";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        differing += before[i] != after[i];
    EXPECT_EQ(differing, 0u);
}

} // namespace
