/*
 * Empties the GL error queue, either silently or with a line per error on the standard error
 * stream. CheckForErrors fetches the first code itself and hands glGetError on as a function
 * pointer, so the reporting loop makes no GL call of its own.
 */
#include "rendering/device/oxGLErrors.h"

#include "rendering/device/detail/oxGLErrorReport.h"

#include <GL/glew.h>

#include <iostream>

namespace ox::detail {

const char* glErrorName(uint32_t code)
{
    switch (code) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "UNKNOWN ERROR";
    }
}

void reportGLErrors(std::ostream& out, uint32_t first, const char* file, uint32_t line, uint32_t (*next)())
{
    int reported = 0;
    // glGetError removes the code it answers, so the one already fetched has to arrive as `first`
    // or it would go unreported.
    for (uint32_t code = first; code != GL_NO_ERROR && reported < kMaxQueuedGLErrors; code = next(), ++reported)
        out << "GL Error in file" << (file ? file : "") << " at " << line << ": " << glErrorName(code) << std::endl;
}

} // namespace ox::detail

namespace oxGL {

namespace {

uint32_t nextGLError()
{
    return glGetError();
}

} // namespace

void ClearErrors()
{
    // The bound is tested before the call, so at most kMaxQueuedGLErrors codes are read.
    for (int i = 0; i < ox::detail::kMaxQueuedGLErrors && glGetError() != GL_NO_ERROR; ++i) {}
}

bool CheckForErrors(const char* file, uint32_t line)
{
    const uint32_t first = glGetError();
    if (first == GL_NO_ERROR)
        return true;
    ox::detail::reportGLErrors(std::cerr, first, file, line, &nextGLError);
    return false;
}

} // namespace oxGL
