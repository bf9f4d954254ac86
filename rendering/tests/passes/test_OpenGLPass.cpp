/*
 * Checks how render passes report GL errors and which rendering contexts they accept. Two small
 * passes raise errors on purpose, and the tests drive them by hand through setCurrentContext, run
 * and end, then count the lines in the captured log. Both tests first empty the GL error state,
 * since an error left by the fixture would otherwise be counted as the pass's own.
 */
#include "rendering/passes/oxOpenGLMetaPass.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/testsupport/oxTestGLRenderer.h"

#include "scenegraph/engine/oxGenericRenderingContext.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace {

// Raises whichever GL error the test asks for.
class oxTestErrorPass : public ox::oxOpenGLPass {
public:
    oxTestErrorPass() : ox::oxOpenGLPass("TestError") {}
    void run() override
    {
        if (mRaise == GL_INVALID_OPERATION)
            glEnd(); // outside glBegin
        else if (mRaise == GL_INVALID_VALUE)
            glLineWidth(-1.0f);
    }
    GLenum mRaise = GL_NO_ERROR;
};

class oxTestErrorMetaPass : public ox::oxOpenGLMetaPass {
public:
    oxTestErrorMetaPass() : ox::oxOpenGLMetaPass("TestErrorMeta") {}
    void run() override { glEnd(); }
};

using GLOpenGLPass = ox::test::oxTestGLRendererFixture;

} // namespace

TEST_F(GLOpenGLPass, ARepeatedErrorIsLoggedOnceAndANewCodeAgain)
{
    ox::test::oxTestLogCapture log;
    while (glGetError() != GL_NO_ERROR) {
    }
    oxTestErrorPass pass;
    ox::oxOpenGLPassRenderingContext context;
    pass.setCurrentContext(&context);
    EXPECT_EQ(pass.getCurrentContext(), &context);

    // Four errors give three lines: the second 1282 repeats the one before it, while the last 1282
    // follows a 1281 and is logged again. The comparison is with the previous code, not with all
    // codes seen so far.
    const GLenum script[] = {GL_INVALID_OPERATION, GL_INVALID_OPERATION, GL_INVALID_VALUE, GL_INVALID_OPERATION};
    for (GLenum code : script) {
        pass.mRaise = code;
        pass.begin(false);
        pass.run();
        pass.end(false, true, true);
    }
    EXPECT_EQ(log.count("GL Error in pass ox::"), 0) << "the pass class is not in namespace ox";
    EXPECT_EQ(log.count("GL Error in pass "), 3);
    EXPECT_EQ(log.count("oxTestErrorPass: 1282(0x502) -> "), 2);
    EXPECT_EQ(log.count("oxTestErrorPass: 1281(0x501) -> "), 1);
    for (const auto& record : log.records())
        if (record.text.find("GL Error") != std::string::npos) {
            EXPECT_EQ(record.type, ox::oxLogType::DEBUG);
            EXPECT_EQ(record.category, "gl");
        }

    // Without the check the error stays pending for the next reader.
    pass.mRaise = GL_INVALID_VALUE;
    pass.run();
    pass.end(false, false, false);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(GLOpenGLPass, MetaPassChecksErrorsAndForeignContextsAreDropped)
{
    ox::test::oxTestLogCapture log;
    while (glGetError() != GL_NO_ERROR) {
    }
    oxTestErrorMetaPass meta;
    ox::oxOpenGLPassRenderingContext context;
    meta.setCurrentContext(&context);
    meta.run();
    meta.end(false, true, true);
    // The same error in a second round must add no line.
    meta.run();
    meta.end(false, true, true);
    EXPECT_EQ(log.count("oxTestErrorMetaPass: 1282(0x502)"), 1);

    ox::oxGenericRenderingContext foreign;
    oxTestErrorPass pass;
    pass.setCurrentContext(&context);
    // The context of another type comes second, so a null result shows that the earlier context is
    // let go, not kept.
    pass.setCurrentContext(&foreign);
    EXPECT_EQ(pass.getCurrentContext(), nullptr);
}
