/*
 * Brings up the kernel renderer for a benchmark, takes it down again and turns the engine's
 * statistics lines into times per pass. The constructor runs start(), which makes a GL context
 * current before it starts the systems, the application, the renderer and the camera, in that
 * order. The first step that fails ends the sequence with its reason in mError, so a world can
 * stay half built. The destructor therefore checks what exists before undoing it. PassTimes stands
 * apart: it keeps no state and needs only the lines it is given.
 */
#include "kernel/bench/kydBenchRendererWorld.h"

#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/oxRendering.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/oxSystem.h"

#include <GL/glew.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <map>

namespace kyd::bench {

namespace {

// A GL 3.0 compatibility context on an X window of the view's size: llvmpipe
// cannot show a pixel buffer of that size (its copy to the drawable fails
// with BadMatch), and the test support's buffer is 16 x 16. The window takes
// the visual of its configuration, so the copy always matches. Kept for the
// whole program, like the tests' context.
bool makeViewSizedContext(int width, int height, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "no X display (run under xvfb-run)";
        return false;
    }
    const int screen = DefaultScreen(display);
    // The part of a window that lies off the screen has no defined pixels, so a read-back of the
    // frame needs the whole view to fit.
    if (DisplayWidth(display, screen) < width || DisplayHeight(display, screen) < height) {
        error = "the X screen is smaller than the view";
        return false;
    }
    // The colour and depth sizes are minimums: configurations with more bits can come back too,
    // which is why the depth is compared below.
    const int configAttribs[] = {GLX_DRAWABLE_TYPE,
                                 GLX_WINDOW_BIT,
                                 GLX_RENDER_TYPE,
                                 GLX_RGBA_BIT,
                                 GLX_X_RENDERABLE,
                                 True,
                                 GLX_DOUBLEBUFFER,
                                 True,
                                 GLX_RED_SIZE,
                                 8,
                                 GLX_GREEN_SIZE,
                                 8,
                                 GLX_BLUE_SIZE,
                                 8,
                                 GLX_DEPTH_SIZE,
                                 24,
                                 None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, configAttribs, &count);
    if (!configs || count == 0) {
        error = "no GLX frame-buffer configuration for a window";
        return false;
    }
    // A configuration of the screen's depth, as a view's window would have.
    GLXFBConfig config = nullptr;
    XVisualInfo* visual = nullptr;
    // The first match ends the loop and its visual is kept until the window exists; a rejected
    // visual is freed at once. On a screen of depth 24, a configuration whose visual has depth 32
    // is passed over.
    for (int k = 0; k < count && !config; ++k) {
        XVisualInfo* candidate = glXGetVisualFromFBConfig(display, configs[k]);
        if (candidate && candidate->depth == DefaultDepth(display, screen)) {
            config = configs[k];
            visual = candidate;
        } else if (candidate) {
            XFree(candidate);
        }
    }
    // Frees only the array: the chosen configuration is a handle that stays valid.
    XFree(configs);
    if (!config) {
        error = "no GLX configuration of the screen's depth";
        return false;
    }
    XSetWindowAttributes attributes{};
    // The visual may differ from the root window's, and a window cannot inherit a colormap of
    // another visual: without one of its own, its creation could fail with BadMatch.
    attributes.colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
    attributes.border_pixel = 0;
    // Asks for the MapNotify event that the loop below waits for; without this mask the wait would
    // never end.
    attributes.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0, visual->depth,
                      InputOutput, visual->visual, CWColormap | CWBorderPixel | CWEventMask, &attributes);
    XFree(visual);
    if (!window) {
        error = "no X window";
        return false;
    }
    XMapWindow(display, window);
    // Drawn only once mapped: a frame before that could be lost.
    for (XEvent event{};;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    const GLXWindow drawable = glXCreateWindow(display, config, window, nullptr);
    using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    auto createContext = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!drawable || !createContext) {
        error = "no GLX window or no glXCreateContextAttribsARB";
        return false;
    }
    const int contextAttribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  3,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  0,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                                  None};
    // A context of a chosen version and profile can only be had through this extension call. Null
    // shares no objects with another context, and True asks for direct rendering.
    const GLXContext context = createContext(display, config, nullptr, True, contextAttribs);
    if (!context || !glXMakeContextCurrent(display, drawable, drawable, context)) {
        error = "no GL 3.0 compatibility-profile context on the window";
        return false;
    }
    // Has GLEW load entry points even where the driver's extension list does not name them.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        error = "glewInit failed";
        return false;
    }
    // Empties the GL error queue, so that an error left by the start-up is not taken for one of a
    // later call.
    while (glGetError() != GL_NO_ERROR) {}
    return true;
}

} // namespace

// Failure does not throw. camera(), engine() and the other reference accessors dereference
// pointers that start() sets, so ask ready() before using them.
RendererWorld::RendererWorld(const RendererWorldSettings& settings) : mSettings(settings)
{
    mReady = start();
}

bool RendererWorld::start()
{
    // The last 0 keeps a value already in the environment. It has to be set before the context
    // exists, since llvmpipe reads it when it starts.
    setenv("LP_NUM_THREADS", "4", 0);
    const bool context = mSettings.viewSizedWindow ? makeViewSizedContext(mSettings.width, mSettings.height, mError)
                                                   : ox::test::oxTestGLContext::makeCurrent(mError);
    if (!context)
        return false;
    ox::initializeOxSystem(ox::InitType::SystemFull);
    ox::initializeOxRendering();
    // The manager is handed the address of a member, so the destructor must unregister it before
    // this object goes.
    ox::oxIoManager::edit().editMaterialManager().registerDriver(&mMaterialDriver, true);
    mApplication = std::make_unique<test::TestApplication>();
    mMaterials = std::make_unique<kydMaterialManager>(mApplication.get(), false);
    mApplication->materials = mMaterials.get();
    QSettings& settings = mApplication->getSettings();
    // The settings are filled in before initializeRenderer receives them.
    settings.setValue(QStringLiteral("engine"), QStringLiteral("deferred"));
    if (!mSettings.backgroundColor.isEmpty())
        settings.setValue(QStringLiteral("engine/backgroundColor"), mSettings.backgroundColor);
    if (!mApplication->renderer().initializeRenderer(settings, mApplication.get())) {
        mError = "the renderer did not start";
        return false;
    }
    // The cast is unchecked and relies on the engine chosen above. The pointer is borrowed: the
    // destructor does not delete it.
    mEngine = static_cast<ox::oxOpenGLEngine*>(mApplication->renderer().getEngine());
    mEngine->initializeEngine();
    // Frames are drawn on request, whether or not a view showed the last.
    mEngine->setComputeFrameOnlyIfPreviousWasConsumed(false);
    mEngine->setNbDrawAfterLastChange(-1);

    mCamera = new ox::oxCamera;
    // Both sizes become floats first: 1280 / 720 gives about 1.78, where integer division would
    // give 1.
    mCamera->SetFrustum(60.0f, float(mSettings.width) / float(mSettings.height), 1.0f, 100.0f);
    mCamera->updateMatrices();
    mCameraNode = new ox::oxCameraNode(mCamera.get());
    mApplication->renderer().getScene()->attachChild(mCameraNode.get());
    mEngine->setCameraNode(mCameraNode.get());
    mEngine->resizeContext(Wm4::Vector2<int>(mSettings.width, mSettings.height));
    mEngine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(mSettings.width, mSettings.height));
    return true;
}

RendererWorld::~RendererWorld()
{
    // After a failed context there is no application, and after a failed renderer no camera node,
    // hence both checks.
    if (mApplication && mApplication->getDMRenderer()) {
        mApplication->renderer().finalizeRenderer();
        if (mCameraNode)
            (void)mApplication->renderer().getScene()->removeChild(mCameraNode.get());
    }
    // The material manager unregisters from the application it serves: it
    // goes first.
    mMaterials.reset();
    mApplication.reset();
    // The instance is null if the start stopped before the systems came up.
    if (ox::oxIoManager::msInstance)
        ox::oxIoManager::edit().editMaterialManager().unregisterDriver(&mMaterialDriver);
}

// " #RenderPass:  Blur -> 1.5" gives {"Blur", 1.5}. Lines without the tag at their start or
// without an arrow are skipped.
std::vector<std::pair<std::string, double>> PassTimes(const std::list<std::string>& measureLines)
{
    std::vector<std::pair<std::string, double>> out;
    std::map<std::string, int> seen;
    const std::string tag = " #RenderPass: ";
    for (const std::string& line : measureLines) {
        const std::size_t arrow = line.find(" -> ");
        if (line.compare(0, tag.size(), tag) != 0 || arrow == std::string::npos)
            continue;
        std::string name = line.substr(tag.size(), arrow - tag.size());
        name.erase(0, name.find_first_not_of(' '));
        const std::string time = line.substr(arrow + 4);
        // Tested before the name is counted, so a disabled run takes no number.
        if (time.compare(0, 8, "disabled") == 0)
            continue;
        // A new name starts at 0, so its first run has rank 1 and keeps the plain name; the third
        // becomes "Blur #3". atof reads the leading number and ignores any text after it.
        const int rank = ++seen[name];
        out.emplace_back(rank == 1 ? name : name + " #" + std::to_string(rank), std::atof(time.c_str()));
    }
    return out;
}

} // namespace kyd::bench
