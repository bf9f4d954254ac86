#pragma once

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/testsupport/kydTestApplication.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxPointer.h"

#include <QtCore/QString>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ox {
class oxOpenGLEngine;
}

namespace kyd::bench {

// What a kernel benchmark draws into and with.
struct RendererWorldSettings {
    int width = 1280;
    int height = 720;
    // An X window of the view's size with its own GL 3.0 context, for
    // benchmarks that read back what the frame draws into the default frame
    // buffer; otherwise the test support's small pixel buffer.
    bool viewSizedWindow = false;
    // The renderer's "engine/backgroundColor"; empty keeps its default.
    QString backgroundColor;
};

// The kernel renderer on its deferred engine as the benchmarks of the frame,
// picks and thumbnails drive it: a GL context, the systems started, the
// material driver registered, a test application with a material manager,
// the renderer started, frames drawn on request and a camera of the view's
// aspect. Whatever fails leaves ready() false with the reason in error().
class RendererWorld {
public:
    explicit RendererWorld(const RendererWorldSettings& settings);
    ~RendererWorld();
    RendererWorld(const RendererWorld&) = delete;
    RendererWorld& operator=(const RendererWorld&) = delete;

    [[nodiscard]] bool ready() const { return mReady; }
    [[nodiscard]] const std::string& error() const { return mError; }
    [[nodiscard]] int width() const { return mSettings.width; }
    [[nodiscard]] int height() const { return mSettings.height; }

    // The camera the engine draws with, framed by the benchmark; its node
    // hangs under the renderer's scene.
    [[nodiscard]] ox::oxCamera& camera() { return *mCamera; }
    // Once the benchmark has framed the camera: its node takes that frame,
    // since each update of the scene gives the node's frame back to the
    // camera.
    void placeCamera() { mCameraNode->SetCamera(mCamera.get()); }
    [[nodiscard]] ox::oxCameraNode& cameraNode() { return *mCameraNode; }
    [[nodiscard]] test::TestApplication& application() { return *mApplication; }
    [[nodiscard]] kydMaterialManager& materials() { return *mMaterials; }
    [[nodiscard]] ox::oxOpenGLEngine& engine() { return *mEngine; }

private:
    bool start();

    RendererWorldSettings mSettings;
    bool mReady = false;
    std::string mError;
    ox::oxMaterialDriver mMaterialDriver;
    std::unique_ptr<test::TestApplication> mApplication;
    std::unique_ptr<kydMaterialManager> mMaterials;
    ox::oxOpenGLEngine* mEngine = nullptr;
    ox::oxPointer<ox::oxCamera> mCamera;
    ox::oxPointer<ox::oxCameraNode> mCameraNode;
};

// The milliseconds of each pass of a frame, in the order the frame ran them,
// from the lines of the engine's statistics (" #RenderPass: name -> ms").
// Disabled passes are left out; a pass that ran again is named "name #2".
std::vector<std::pair<std::string, double>> PassTimes(const std::list<std::string>& measureLines);

} // namespace kyd::bench
