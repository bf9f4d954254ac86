/*
 * Locates the installation, loads the update library and runs its launch function. Loading
 * failures travel as Exception to runLauncher, whose handlers also receive whatever launch throws,
 * so both end as an exit code or a report.
 */
#include "launcher/oxLauncher.h"

#include "launcher/oxException.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace ox {

namespace {

constexpr const char* kUpdaterName = "liboxUpdater.so";

using LaunchFunction = int (*)(int, char**);

// A type's readable name with a leading blank, the form users of the
// launcher's boxes have always seen (" ox::Exception: ...").
std::string shownTypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
    return std::string(" ") + (status == 0 && demangled ? demangled.get() : type.name());
}

LaunchFunction loadLaunch(const std::string& updaterPath)
{
    void* library = dlopen(updaterPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Exception(std::string("Unable to load ") + kUpdaterName, dlerror());
    // Drops any older error, so that the dlerror() below speaks of this dlsym call.
    dlerror();
    auto* launch = reinterpret_cast<LaunchFunction>(dlsym(library, "launch"));
    if (!launch)
        throw Exception(std::string("Unable to find \"launch\" function in ") + kUpdaterName, dlerror());
    return launch;
}

} // namespace

std::string launcherInstallFolder()
{
    char path[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return std::string();
    std::string folder(path, size_t(length));
    // "/opt/app/bin/viewer" becomes "/opt/app/bin", then "/opt/app"; "/viewer" runs out of slashes
    // on the second pass and gives an empty result.
    for (int level = 0; level < 2; ++level) {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
            return std::string();
        folder.resize(slash);
    }
    return folder + "/";
}

int runLauncher(int argc, char** argv, const std::string& updaterPath, const LauncherReport& report)
{
    try {
        return loadLaunch(updaterPath)(argc, argv);
    } catch (int code) {
        return code;
    } catch (const std::exception& error) {
        // typeid on the reference gives the type actually thrown, not std::exception.
        report(shownTypeName(typeid(error)) + ": " + error.what());
    } catch (...) {
        report("Ooops...");
    }
    return 0;
}

} // namespace ox
