#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ox::test {

// The one GLX compatibility-profile context of a test program, on a small
// pixel buffer of the X server named by DISPLAY (the GL suites run under
// xvfb-run). Made on first use and kept until the program ends; GLEW is
// initialised on it. Tests draw into off-screen frame buffers, never into the
// pixel buffer itself.
class oxTestGLContext {
public:
    // Makes the context current, creating it on first call, and starts GLEW
    // on it unless `startGlew` is false (for the tests of code that must
    // start GLEW itself: the program has then never loaded GLEW's entry
    // points). False, with the reason in `error`, when no context can be had.
    static bool makeCurrent(std::string& error, bool startGlew = true);
    // Leaves no context current (for the tests of "no context" behaviour).
    static void release();
};

// Fixture of every GL suite: the context is current for each test, and a test
// fails (never skips) when there is none.
class oxTestGL : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// An RGBA8 colour texture with a 24-bit depth buffer as a bound frame buffer,
// sized for the test; drawing goes there and is read back with readPixels.
class oxTestFramebuffer {
public:
    oxTestFramebuffer(int32_t width, int32_t height);
    ~oxTestFramebuffer();
    oxTestFramebuffer(const oxTestFramebuffer&) = delete;
    oxTestFramebuffer& operator=(const oxTestFramebuffer&) = delete;

    bool isComplete() const { return mComplete; }
    int32_t width() const { return mWidth; }
    int32_t height() const { return mHeight; }
    // Clears colour to the RGBA bytes and depth to 1.
    void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Rows bottom to top, 4 bytes a pixel (glReadPixels).
    std::vector<uint8_t> readPixels() const;
    uint32_t colorTexture() const { return mColor; }

private:
    int32_t mWidth;
    int32_t mHeight;
    uint32_t mFramebuffer = 0;
    uint32_t mColor = 0;
    uint32_t mDepth = 0;
    bool mComplete = false;
};

// Pixels of an RGBA image (rows bottom to top) that differ from the expected
// image by more than `tolerance` in some channel, as "x,y: got r g b a,
// expected r g b a" lines (at most ten); empty when the images match.
std::string compareImages(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int32_t width,
                          int32_t height, int32_t tolerance);

// Drains the GL error queue; the errors found, as hexadecimal codes.
std::string takeGLErrors();

} // namespace ox::test
