/*
 * Checks that a renderer started with no current OpenGL context logs one failure, that a frame
 * buffer is refused while the GL entry points are missing, and that the same renderer starts
 * properly once a context is current. The sequence runs in a child process, which reports through
 * its exit code and stderr for the parent to match. The order of the steps is the test: failed
 * start, context, refused capture, second start, real capture.
 */
#include "rendering/device/oxGLRenderer.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void failStart(const std::string& reason)
{
    std::fprintf(stderr, "FAILED: %s\n", reason.c_str());
    // _Exit runs no static destructors or atexit handlers, so nothing half started is torn down on
    // the way out.
    std::_Exit(1);
}

ox::FBODescriptor startCheckTarget()
{
    ox::FBODescriptor description(4, 4, GL_TEXTURE_2D);
    description.editColorDescriptors().push_back(
        ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
    description.setDepthDescriptor(ox::FBOColorDescriptor(
        ox::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_NEAREST, GL_NEAREST, 0));
    return description;
}

// Runs in a process of its own: GLEW's entry points belong to the process,
// and any other GL test would have loaded them already. Ends the process with
// 0 when everything went as it should, else with 1 and the reason.
[[noreturn]] void startBeforeAndAfterAContext()
{
    ox::test::oxTestLogCapture log;
    ox::oxStatisticsCollector statistics;
    ox::oxGLRenderer renderer(&statistics);
    ox::oxRendererInterface::SetHardwareRenderer(&renderer);

    renderer.initializeHardwareRenderer();
    if (log.count("cannot start GLEW") != 1)
        failStart("a start without a context leaves no record");

    std::string error;
    if (!ox::test::oxTestGLContext::makeCurrent(error, false))
        failStart("no OpenGL context: " + error);
    // A non-null pointer here would let the capture below go through, and the refusal could not be
    // observed.
    if (glGenFramebuffers != nullptr)
        failStart("GLEW's entry points are already loaded: nothing is shown");

    // The failed start loaded nothing: the frame buffer is refused, not called.
    ox::FrameBufferObject target(false);
    target.setDescriptor(startCheckTarget());
    target.beginCapture(true, GL_COLOR_BUFFER_BIT);
    target.endCapture();
    if (target.getFrameBufferName() != 0 || target.getBuildCount() != 0)
        failStart("a frame buffer was built without GL entry points");
    if (log.count("entry points for frame buffer objects are not loaded") != 1)
        failStart("the refused frame buffer leaves no record");

    renderer.initializeHardwareRenderer();
    if (renderer.getGLConfiguration().getGLVersion() == "Unknown")
        failStart("the start with a context did not run to its end");
    // No descriptor is set again: the refused capture must have left the target able to build
    // later.
    target.beginCapture(true, GL_COLOR_BUFFER_BIT);
    // Read between begin and end, because glCheckFramebufferStatus reports on whichever frame
    // buffer is bound.
    const bool complete =
        target.getFrameBufferName() != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    target.endCapture();
    if (!complete)
        failStart("no complete frame buffer after the start with a context");
    // EXPECT_EXIT looks for this text, so exit code 0 alone does not pass.
    std::fprintf(stderr, "frame buffer complete after the second start\n");
    std::_Exit(0);
}

} // namespace

TEST(GLRendererStartDeathTest, AStartBeforeAnyContextIsRetriedAndNothingCallsGLMeanwhile)
{
    // This style runs the test binary anew for the child, which therefore inherits no entry points
    // loaded by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startBeforeAndAfterAContext(), ::testing::ExitedWithCode(0),
                "frame buffer complete after the second start");
}
