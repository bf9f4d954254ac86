// The GL driver's warm-up that the start runs on a thread of its own: where
// it runs, that it starts the driver on Qt's connection, and that the GUI
// thread draws through that connection beside it and after it.

#include "kydGuiFixture.h"

#include "viewer/shell/detail/kydGraphicsDriverWarmUp.h"

#include "system/testsupport/oxTestLibraryPages.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QWindow>
#include <QtX11Extras/QX11Info>

#include <fstream>
#include <iterator>
#include <string>

namespace kyd::test {
namespace {

using WarmUp = kyd::detail::kydGraphicsDriverWarmUp;

TEST(ShellDriverWarmUp, RunsOnlyWhereQtDrawsItsWindowsThroughGlx)
{
    struct Row {
        const char* name;
        const char* platform;
        const char* integration;
        bool warms;
    };
    const Row rows[] = {
        {"X11, default integration", "xcb", "", true},
        {"X11, GLX asked for", "xcb", "xcb_glx", true},
        {"X11 drawing through EGL", "xcb", "xcb_egl", false},
        {"X11 without GL", "xcb", "none", false},
        {"offscreen", "offscreen", "", false},
        {"Wayland", "wayland", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WarmUp::QtDrawsWithGlx(QString::fromLatin1(row.platform), row.integration), row.warms)
            << "case " << row.name;
}

TEST(ShellDriverWarmUp, WithoutAnXConnectionNothingStarts)
{
    ensureQApplication();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "this program runs on an X server";
    EXPECT_EQ(WarmUp::StartForApplication(), nullptr);
    WarmUp none(nullptr);
    EXPECT_EQ(none.waitForOutcome(), WarmUp::Outcome::NoServer);
}

bool driverMapped()
{
    std::ifstream maps("/proc/self/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return mapped.find("/dri/") != std::string::npos;
}

// One clear of the window in the colour, and the colour of a pixel read
// back, as 0xRRGGBB.
unsigned clearAndRead(QOpenGLContext& context, QWindow& window, float red, float green, float blue)
{
    if (!context.makeCurrent(&window))
        return 0xffffffffu;
    QOpenGLFunctions* gl = context.functions();
    gl->glClearColor(red, green, blue, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    gl->glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    context.doneCurrent();
    return unsigned(pixel[0]) << 16 | unsigned(pixel[1]) << 8 | pixel[2];
}

// A window and a context of the GUI thread on Qt's connection.
struct GuiDrawing {
    QWindow window;
    QOpenGLContext context;
    GuiDrawing()
    {
        window.setSurfaceType(QSurface::OpenGLSurface);
        window.resize(16, 16);
        window.create();
        (void)context.create();
    }
};

bool onAnXServer()
{
    ensureWindowSystem();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

TEST(GuiDriverWarmUp, TheDriverIsUpBeforeTheFirstWindowWhichDrawsAlsoOnceTheThreadHasEnded)
{
    if (!onAnXServer())
        GTEST_SKIP() << "needs an X server";
    // A case before this one in the same process may have started the driver.
    const bool mappedBefore = driverMapped();
    auto warmUp = WarmUp::StartForApplication();
    ASSERT_NE(warmUp, nullptr);
    EXPECT_EQ(warmUp->waitForOutcome(), WarmUp::Outcome::Warmed);
    EXPECT_TRUE(mappedBefore || driverMapped()) << "no driver in the process";

    GuiDrawing gui;
    EXPECT_EQ(clearAndRead(gui.context, gui.window, 0.0f, 0.0f, 1.0f), 0x0000ffu);
    warmUp.reset();
    EXPECT_EQ(clearAndRead(gui.context, gui.window, 1.0f, 0.0f, 0.0f), 0xff0000u);
}

// As in the start, where the splash may come while the driver is still
// starting on the other thread.
TEST(GuiDriverWarmUp, TheGuiThreadsFirstWindowMayComeWhileTheDriverStarts)
{
    if (!onAnXServer())
        GTEST_SKIP() << "needs an X server";
    auto warmUp = WarmUp::StartForApplication();
    ASSERT_NE(warmUp, nullptr);
    GuiDrawing gui;
    EXPECT_EQ(clearAndRead(gui.context, gui.window, 0.0f, 1.0f, 0.0f), 0x00ff00u);
    EXPECT_EQ(warmUp->waitForOutcome(), WarmUp::Outcome::Warmed);
    // A second one on a connection whose driver is up answers the same.
    EXPECT_EQ(WarmUp(QX11Info::display()).waitForOutcome(), WarmUp::Outcome::Warmed);
}

// The driver's load brings the software driver's shader compiler in nearly
// whole; nothing compiles before the first window's programs, which fault
// back what they run, and the first window still draws.
TEST(GuiDriverWarmUp, TheWarmedDriverKeepsNoneOfItsShaderCompilersCodeResident)
{
    if (!onAnXServer())
        GTEST_SKIP() << "needs an X server";
    auto warmUp = WarmUp::StartForApplication();
    ASSERT_NE(warmUp, nullptr);
    ASSERT_EQ(warmUp->waitForOutcome(), WarmUp::Outcome::Warmed);
    const ox::test::LibraryPages compiler = ox::test::libraryReadOnlyPages("libLLVM");
    if (compiler.mappedKb == 0)
        GTEST_SKIP() << "the driver compiles without LLVM";
    EXPECT_LT(compiler.residentKb, compiler.mappedKb / 16)
        << compiler.residentKb << " KB of " << compiler.mappedKb << " KB resident";
    GuiDrawing gui;
    EXPECT_EQ(clearAndRead(gui.context, gui.window, 1.0f, 1.0f, 0.0f), 0xffff00u);
}

} // namespace
} // namespace kyd::test
