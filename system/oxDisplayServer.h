#pragma once

#include <cstddef>
#include <string>

namespace ox {

// The display a process with this environment draws on: DISPLAY without its
// screen number (":0.0" and ":0" are one server), then WAYLAND_DISPLAY.
// Header only: the launcher's hand-over links no library, and it must agree
// to the byte with the viewer and the updater.
inline std::string displayOfEnvironment(const std::string& x11, const std::string& wayland)
{
    std::string server = x11;
    const std::size_t colon = server.rfind(':');
    const std::size_t dot = server.rfind('.');
    if (colon != std::string::npos && dot != std::string::npos && dot > colon + 1 && dot + 1 < server.size() &&
        server.find_first_not_of("0123456789", dot + 1) == std::string::npos)
        server.resize(dot);
    return server + '\n' + wayland;
}

} // namespace ox
