#pragma once

#include <functional>
#include <string>

namespace ox {

// Shows a failure to the user (the program: standard error, and a box when
// there is a display).
using LauncherReport = std::function<void(const std::string& text)>;

// The installation's root folder (with a trailing "/"): the parent of the
// folder holding the running program, read from /proc/self/exe so that
// neither the working folder nor PATH can choose it. Empty when unreadable.
std::string launcherInstallFolder();

// Loads the update library at updaterPath, hands it the whole command line
// and returns the exit code: launch's result, the int it threw, or 0 after
// reporting any other failure. The library is never unloaded: the viewer it
// may start runs inside this call and objects of it can outlive the call.
int runLauncher(int argc, char** argv, const std::string& updaterPath, const LauncherReport& report);

} // namespace ox
