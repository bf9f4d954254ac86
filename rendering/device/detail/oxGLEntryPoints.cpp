/*
 * Logs a refused GL call once for each distinct text, remembered in a set that lives as long as
 * the process.
 */
#include "rendering/device/detail/oxGLEntryPoints.h"

#include "system/oxLog.h"

#include <mutex>
#include <set>
#include <string>

namespace ox::detail {

void reportMissingGLEntryPoints(const char* what)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        // Guards only the set; the record below is written after the lock is released.
        const std::lock_guard<std::mutex> lock(mutex);
        if (!reported.insert(what).second)
            return;
    }
    oxLogObject(oxLogType::CRITICAL, "gl", oxLog::msInstance, nullptr)
        << "OpenGL entry points for " << what
        << " are not loaded (GLEW has not started on a current context): the call is refused";
}

} // namespace ox::detail
