#pragma once

#include "system/oxDisplayServer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <limits.h>
#include <unistd.h>

namespace kyd {

// The name of the lock and the socket that keep the viewer to one process per
// user, installation and display. A second start reaches only the viewer of
// its own installation on its own screen: a viewer of another installation,
// or the same user's viewer on another display, is someone else's window.
// Header only: the Qt side and the launcher's plain hand-over must agree to
// the byte.

// installation names the installation's folder and display is what
// ox::displayOfEnvironment gives, as the updater counts it; the key's length
// does not depend on them (a socket's path is short).
inline std::string instanceKey(const std::string& installation, const std::string& display)
{
    // FNV-1a: the key is a name, not a secret; the folders that hold it are
    // this user's own.
    std::uint64_t hash = 14695981039346656037ull;
    const std::string text = installation + '\0' + display;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string key = "3dtrelk-viewer-";
    for (int shift = 60; shift >= 0; shift -= 4)
        key += kDigits[(hash >> shift) & 0xf];
    return key;
}

// The running program's installation: the parent of the folder that holds
// it, as the kernel resolves /proc/self/exe (neither the working folder nor
// a link the user started it through changes it).
inline std::string runningInstallation()
{
    char path[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    std::string folder = length > 0 ? std::string(path, std::size_t(length)) : std::string();
    for (int level = 0; level < 2; ++level) {
        const std::size_t slash = folder.find_last_of('/');
        folder.resize(slash == std::string::npos ? 0 : slash);
    }
    return folder + '/';
}

// The key of this process's installation and display.
inline std::string currentInstanceKey()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return instanceKey(runningInstallation(), ox::displayOfEnvironment(x11 ? x11 : "", wayland ? wayland : ""));
}

} // namespace kyd
