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

    // The folders of the running program's installation (from /proc/self/exe)
    // and of the user's configuration ($XDG_CONFIG_HOME, else ~/.config).
    static UpdaterFolders ofRunningProgram();
    // $XDG_CONFIG_HOME (else ~/.config) + "/3DTrelkQorX64/Settings.ini".
    static std::string userSettingsPath();
};

} // namespace ox
