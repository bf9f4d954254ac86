/*
 * Gives GL tests a windowless context on an X display, made once per process, with helpers to
 * render off screen and compare the result. makeCurrent() creates the shared state on its first
 * call and afterwards only binds it again; the fixture calls it before and after each test. Since
 * one context serves the process, its state outlives a test, which is why the fixture resets the
 * program, the frame buffer and pending errors.
 */
#include "rendering/testsupport/oxTestGLContext.h"

#include <GL/glew.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ox::test {

namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

// Kept for the whole program and never torn down: each CTest case is a
// process of its own, and closing the display would unload the GL driver
// before the leak check, which then takes the driver's own caches for leaks.
struct GLState {
    Display* display = nullptr;
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
    std::string error;
    bool tried = false;

    bool create()
    {
        // Set before the first step that can fail, so a failed creation is not repeated.
        tried = true;
        display = XOpenDisplay(nullptr);
        if (!display) {
            error = "no X display (run the GL tests under xvfb-run)";
            return false;
        }
        const int configAttribs[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                     GLX_RED_SIZE,      8,               GLX_GREEN_SIZE,  8,
                                     GLX_BLUE_SIZE,     8,               GLX_ALPHA_SIZE,  8,
                                     GLX_DEPTH_SIZE,    24,              None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), configAttribs, &count);
        if (!configs || count == 0) {
            error = "no GLX frame-buffer configuration with a pixel buffer";
            return false;
        }
        // XFree releases the array alone; the copied handle remains usable.
        const GLXFBConfig config = configs[0];
        XFree(configs);
        const int pbufferAttribs[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
        // GLX is given a drawable to make the context current with; its small size does not limit
        // frame buffer objects.
        pbuffer = glXCreatePbuffer(display, config, pbufferAttribs);
        auto createContext = reinterpret_cast<CreateContextAttribs>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        if (!createContext) {
            error = "glXCreateContextAttribsARB is missing";
            return false;
        }
        // Never a core profile: the device reads GL_EXTENSIONS and draws with
        // the fixed-function vertex arrays.
        const int contextAttribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                      3,
                                      GLX_CONTEXT_MINOR_VERSION_ARB,
                                      0,
                                      GLX_CONTEXT_PROFILE_MASK_ARB,
                                      GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                                      None};
        context = createContext(display, config, nullptr, True, contextAttribs);
        if (!context) {
            error = "no GL 3.0 compatibility-profile context";
            return false;
        }
        if (!glXMakeContextCurrent(display, pbuffer, pbuffer, context)) {
            error = "the context cannot be made current";
            return false;
        }
        return true;
    }

    bool startGlew()
    {
        // Makes GLEW load entry points even where the extension string does not list them.
        glewExperimental = GL_TRUE;
        const GLenum glew = glewInit();
        if (glew != GLEW_OK) {
            error = std::string("glewInit: ") + reinterpret_cast<const char*>(glewGetErrorString(glew));
            return false;
        }
        glewStarted = true;
        // glewInit may leave an error behind on some drivers.
        while (glGetError() != GL_NO_ERROR) {
        }
        return true;
    }

    bool glewStarted = false;
};

GLState& state()
{
    // Held by pointer so that no destructor runs at exit, yet still reachable, so a leak checker
    // does not report it.
    static GLState* const instance = new GLState;
    return *instance;
}

} // namespace

bool oxTestGLContext::makeCurrent(std::string& error, bool startGlew)
{
    GLState& gl = state();
    // The first call creates the context. Without a display it fails with tried set; the second
    // call skips create(), finds no context below and returns the same message.
    if (!gl.tried && !gl.create()) {
        error = gl.error;
        return false;
    }
    if (!gl.context) {
        error = gl.error;
        return false;
    }
    // Bound again on each call, since release() or other code may have changed what is current.
    if (!glXMakeContextCurrent(gl.display, gl.pbuffer, gl.pbuffer, gl.context)) {
        error = "the context cannot be made current";
        return false;
    }
    // glewInit needs a current context, so it comes after the binding. A failed start is tried
    // again by the next call that asks for it.
    if (startGlew && !gl.glewStarted && !gl.startGlew()) {
        error = gl.error;
        return false;
    }
    return true;
}

void oxTestGLContext::release()
{
    GLState& gl = state();
    // The context is only detached; its objects survive until the next makeCurrent().
    if (gl.display)
        glXMakeContextCurrent(gl.display, None, None, nullptr);
}

void oxTestGL::SetUp()
{
    std::string error;
    // A failed ASSERT_TRUE leaves SetUp() here, so the GL calls below do not run without a
    // context.
    ASSERT_TRUE(oxTestGLContext::makeCurrent(error)) << "no OpenGL context: " << error;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    // The result is dropped: the call clears errors left from before, so that the test sees its
    // own.
    takeGLErrors();
}

void oxTestGL::TearDown()
{
    std::string error;
    // The test may have released the context, so it is bound again; a failure is passed over, as
    // there is then nothing to reset.
    if (oxTestGLContext::makeCurrent(error)) {
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

oxTestFramebuffer::oxTestFramebuffer(int32_t width, int32_t height) : mWidth(width), mHeight(height)
{
    glGenTextures(1, &mColor);
    glBindTexture(GL_TEXTURE_2D, mColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &mDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, mDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColor, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepth);
    // Recorded rather than reported: construction goes on even when the frame buffer is
    // incomplete, and leaves it bound.
    mComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, width, height);
}

oxTestFramebuffer::~oxTestFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteRenderbuffers(1, &mDepth);
    glDeleteTextures(1, &mColor);
}

void oxTestFramebuffer::clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    // Bytes map to the range 0 to 1: 255 becomes 1.0 and 128 about 0.502, which the 8-bit texture
    // stores as 128 again.
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<uint8_t> oxTestFramebuffer::readPixels() const
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(mWidth) * mHeight * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// An empty result means that the images match within the tolerance.
std::string compareImages(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int32_t width,
                          int32_t height, int32_t tolerance)
{
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    if (actual.size() != size || expected.size() != size)
        return "image sizes differ";
    std::string report;
    int reported = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // In an image 16 wide, pixel (3, 2) starts at byte (2 * 16 + 3) * 4 = 140.
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            bool differs = false;
            // The limit is inclusive: with a tolerance of 2, 100 against 102 passes and 100
            // against 103 differs. One channel is enough to report the pixel.
            for (int c = 0; c < 4; ++c)
                differs = differs || std::abs(int(actual[at + c]) - int(expected[at + c])) > tolerance;
            if (!differs)
                continue;
            // The comparison goes on, but the text stops after ten pixels, which keeps the message
            // short for a wholly wrong image.
            if (reported++ < 10) {
                char line[96];
                std::snprintf(line, sizeof line, "%d,%d: got %d %d %d %d, expected %d %d %d %d\n", x, y, actual[at],
                              actual[at + 1], actual[at + 2], actual[at + 3], expected[at], expected[at + 1],
                              expected[at + 2], expected[at + 3]);
                report += line;
            }
        }
    }
    return report;
}

std::string takeGLErrors()
{
    std::string errors;
    // glGetError hands out one flag per call, so it is repeated until none is left. A single
    // GL_INVALID_ENUM gives "0x0500 " and no error gives an empty string.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x ", error);
        errors += code;
    }
    return errors;
}

} // namespace ox::test
