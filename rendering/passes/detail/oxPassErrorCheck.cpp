/*
 * Reads one pending GL error per call and logs it at DEBUG level when its code differs from the
 * last one reported.
 */
#include "rendering/passes/detail/oxPassErrorCheck.h"

#include "system/oxLog.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>

namespace ox::detail {

void checkPassGLError(const std::string& passTypeName, int& lastReported)
{
    const GLenum code = glGetError();
    // Only the latest code is remembered: 1280, 1280, 1281, 1280 gives three log lines, and a call
    // without an error changes nothing.
    if (code == GL_NO_ERROR || int(code) == lastReported)
        return;
    lastReported = int(code);
    const auto* description = reinterpret_cast<const char*>(gluErrorString(code));
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(code));
    oxLogObject(oxLogType::DEBUG, "gl", oxLog::msInstance, nullptr)
        << "GL Error in pass " << passTypeName << ": " << int(code) << "(0x" << hex << ") -> "
        << (description ? description : "No description available, sorry");
}

} // namespace ox::detail
