#include "viewer/shell/detail/kydGraphicsDriverWarmUp.h"

#include "system/oxLibraryCode.h"

#include <QtGui/QGuiApplication>
#include <QtX11Extras/QX11Info>

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace kyd::detail {

namespace {

constexpr std::string_view kShaderCompilerLibrary = "libLLVM";

} // namespace

bool kydGraphicsDriverWarmUp::QtDrawsWithGlx(const QString& platformName, const QByteArray& glIntegration)
{
    return platformName == QLatin1String("xcb") && (glIntegration.isEmpty() || glIntegration == "xcb_glx");
}

std::unique_ptr<kydGraphicsDriverWarmUp> kydGraphicsDriverWarmUp::StartForApplication()
{
    if (!QtDrawsWithGlx(QGuiApplication::platformName(), qgetenv("QT_XCB_GL_INTEGRATION")))
        return nullptr;
    Display* display = QX11Info::display();
    return display ? std::make_unique<kydGraphicsDriverWarmUp>(display) : nullptr;
}

kydGraphicsDriverWarmUp::kydGraphicsDriverWarmUp(_XDisplay* display)
{
    if (!display) {
        mOutcome = Outcome::NoServer;
        return;
    }
    mThread = std::thread([this, display] { run(display); });
}

kydGraphicsDriverWarmUp::~kydGraphicsDriverWarmUp()
{
    if (mThread.joinable())
        mThread.join();
}

kydGraphicsDriverWarmUp::Outcome kydGraphicsDriverWarmUp::waitForOutcome()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mDone.wait(lock, [this] { return mOutcome != Outcome::Running; });
    return mOutcome;
}

void kydGraphicsDriverWarmUp::run(_XDisplay* display)
{
    // Xlib may serve this thread beside the GUI thread: Qt's X11 platform
    // called XInitThreads before it opened the connection. The driver keeps
    // one state per connection and builds it once, whichever thread asks
    // first.
    int errorBase = 0;
    int eventBase = 0;
    Outcome outcome = Outcome::NoGlx;
    // Asked first: a GLX call on a server without the extension writes a
    // complaint that a start without GLX does not otherwise write.
    if (glXQueryExtension(display, &errorBase, &eventBase)) {
        // The first configuration query for a connection loads the vendor
        // library and the driver and builds the driver's screen.
        int count = 0;
        GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
        if (configs && count > 0)
            outcome = Outcome::Warmed;
        if (configs)
            XFree(configs);
        // The software driver's load brings its shader compiler's library in
        // nearly whole (some 40 MB resident), of which the start's compiles
        // run little more than half, and which would stay under the first
        // frame's targets and programs: the start's peak. The pages are the
        // file's; each compile faults back only what it runs.
        (void)ox::releaseLibraryCode(kShaderCompilerLibrary);
    }
    const std::lock_guard<std::mutex> lock(mMutex);
    mOutcome = outcome;
    mDone.notify_all();
}

} // namespace kyd::detail
