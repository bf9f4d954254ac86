/*
 * Checks the text written for OpenGL errors and how the error queue is drained. The line tests
 * pass reportGLErrors a function that stands in for the driver's queue and read the result from a
 * string stream. The fixture tests raise real errors in a context and capture std::cerr around the
 * check. Since a check consumes the errors it reports, the fixture tests that expect exact output
 * clear the queue or provoke a known error first.
 */
#include "rendering/device/detail/oxGLErrorReport.h"
#include "rendering/device/oxGLErrors.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <deque>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using GLErrorChecks = ox::test::oxTestGL;

// Collects what is written to the standard error stream for its lifetime.
class CerrCapture {
public:
    // Needs mText to be built before mPrevious, which the order of the members ensures; swapping
    // them would use the stream before its construction.
    CerrCapture() : mPrevious(std::cerr.rdbuf(mText.rdbuf())) {}
    // Runs before mText is destroyed, so std::cerr never keeps a pointer to a dead buffer.
    ~CerrCapture() { std::cerr.rdbuf(mPrevious); }
    // A copy would restore the stream a second time, possibly after a newer capture has begun.
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;
    std::string text() const { return mText.str(); }

private:
    std::ostringstream mText;
    std::streambuf* mPrevious;
};

// Global because the report takes a plain function pointer, which cannot carry state of its own.
std::deque<uint32_t> gScriptedErrors;

// Answers the scripted codes in order, then no error.
uint32_t nextScriptedError()
{
    if (gScriptedErrors.empty())
        return GL_NO_ERROR;
    const uint32_t code = gScriptedErrors.front();
    gScriptedErrors.pop_front();
    return code;
}

// Imitates a queue that never reports GL_NO_ERROR, so only the report's own limit can end the
// loop.
uint32_t alwaysOutOfMemory()
{
    return GL_OUT_OF_MEMORY;
}

} // namespace

TEST(GLErrorLines, EveryQueuedErrorGetsOneLineWithItsName)
{
    // The first code, 0x0500, is passed as already read and these seven follow from the queue,
    // which makes eight lines. The stack errors 0x0503 and 0x0504 have no name of their own and
    // print like the unknown 0x1234.
    gScriptedErrors = {0x0501, 0x0502, 0x0505, 0x0506, 0x0503, 0x0504, 0x1234};
    std::ostringstream out;
    ox::detail::reportGLErrors(out, 0x0500, "view.cpp", 42, &nextScriptedError);
    EXPECT_EQ(out.str(), "GL Error in fileview.cpp at 42: GL_INVALID_ENUM\n"
                         "GL Error in fileview.cpp at 42: GL_INVALID_VALUE\n"
                         "GL Error in fileview.cpp at 42: GL_INVALID_OPERATION\n"
                         "GL Error in fileview.cpp at 42: GL_OUT_OF_MEMORY\n"
                         "GL Error in fileview.cpp at 42: GL_INVALID_FRAMEBUFFER_OPERATION\n"
                         "GL Error in fileview.cpp at 42: UNKNOWN ERROR\n"
                         "GL Error in fileview.cpp at 42: UNKNOWN ERROR\n"
                         "GL Error in fileview.cpp at 42: UNKNOWN ERROR\n");
    EXPECT_TRUE(gScriptedErrors.empty());
}

TEST(GLErrorLines, ANullFileNameAndAnEndlessQueueAreSafe)
{
    std::ostringstream out;
    ox::detail::reportGLErrors(out, GL_OUT_OF_MEMORY, nullptr, 7, &alwaysOutOfMemory);
    const std::string text = out.str();
    // A null name adds nothing after the word "file", where a given name follows without a space.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "GL Error in file at 7: GL_OUT_OF_MEMORY\n");
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    // The code passed in counts towards the limit, so the total number of lines equals it.
    EXPECT_EQ(lines, std::size_t(ox::detail::kMaxQueuedGLErrors)) << "a driver that never empties its queue";
}

TEST_F(GLErrorChecks, AnErrorIsWrittenOnceAndTheNextCheckFindsTheQueueEmpty)
{
    oxGL::ClearErrors();
    {
        CerrCapture capture;
        EXPECT_TRUE(oxGL::CheckForErrors("clean.cpp", 1));
        EXPECT_EQ(capture.text(), "");
    }
    // 0xFFFF is not a capability, so this queues GL_INVALID_ENUM and changes no state.
    glEnable(0xFFFF);
    {
        CerrCapture capture;
        EXPECT_FALSE(oxGL::CheckForErrors("draw.cpp", 12));
        EXPECT_EQ(capture.text(), "GL Error in filedraw.cpp at 12: GL_INVALID_ENUM\n");
    }
    CerrCapture capture;
    EXPECT_TRUE(oxGL::CheckForErrors("draw.cpp", 13));
    EXPECT_EQ(capture.text(), "");
}

TEST_F(GLErrorChecks, AStackOverflowIsAnUnknownError)
{
    oxGL::ClearErrors();
    glMatrixMode(GL_MODELVIEW);
    GLint maximum = 0;
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maximum);
    // The stack starts with one matrix, so with a maximum of 32 the first 31 pushes fit and the
    // last one overflows.
    for (GLint i = 0; i < maximum; ++i)
        glPushMatrix();
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    std::string text;
    {
        CerrCapture capture;
        EXPECT_FALSE(oxGL::CheckForErrors("stack.cpp", 3));
        text = capture.text();
    }
    // The failed push added nothing, so depth - 1 pops lead back to the single starting matrix.
    for (GLint i = 1; i < depth; ++i)
        glPopMatrix();
    EXPECT_EQ(text, "GL Error in filestack.cpp at 3: UNKNOWN ERROR\n");
}

TEST_F(GLErrorChecks, ClearErrorsEmptiesTheQueueSilently)
{
    glEnable(0xFFFF);
    // Capturing starts before the clear, so output from ClearErrors itself would be noticed.
    CerrCapture capture;
    oxGL::ClearErrors();
    EXPECT_TRUE(oxGL::CheckForErrors("after.cpp", 1));
    EXPECT_EQ(capture.text(), "");
}
