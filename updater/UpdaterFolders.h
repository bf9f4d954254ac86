#pragma once

#include <string>

namespace ox {

// Where the update library finds what it loads, every path absolute: the
// working folder is the user's (relative document arguments name their
// files), so nothing here depends on it. Each folder ends with "/".
struct UpdaterFolders {
    // The installation's libraries: <prefix>/lib/.
    std::string libraries;
    // The data folder: <prefix>/share/3dtrelk/, or the program's own folder
    // in a build tree (where "resources/" lies beside the program).
    std::string data;
    // The per-user "Settings.ini".
    std::string userSettings;
    // The all-users "Settings.ini", written by the administrator.
    std::string machineSettings;
    // The running launcher (absolute): relaunched with "--start", and its
    // file name is what other instances are recognised by.
    std::string program;
    // The installation: <prefix>/, holding bin/ and lib/.
    std::string prefix;
    // The default of the update cache: $XDG_CACHE_HOME (else ~/.cache) +
    // "/3DTrelkQorX64".
    std::string defaultCache;

    // The folders of the running program's installation (from /proc/self/exe)
    // and of the user's configuration ($XDG_CONFIG_HOME, else ~/.config).
    static UpdaterFolders ofRunningProgram();
    // $XDG_CONFIG_HOME (else ~/.config) + "/3DTrelkQorX64/Settings.ini".
    static std::string userSettingsPath();
    // The first entry of $XDG_CONFIG_DIRS (else /etc/xdg) +
    // "/3DTrelkQorX64/Settings.ini".
    static std::string machineSettingsPath();
    static std::string defaultCachePath();
};

} // namespace ox
