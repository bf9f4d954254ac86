#include "system/oxAssert.h"

#include "system/oxLog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ox {

void assertionFailed(const char* condition, const char* file, int line)
{
    const std::string text = std::string(file) + ":" + std::to_string(line) + ": assertion failed: " + condition;
    // The record is delivered when the log object dies, before the abort.
    if (oxLog::msInstance)
        oxLogObject(oxLogType::CRITICAL, "assert", oxLog::msInstance, nullptr) << text;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace ox
