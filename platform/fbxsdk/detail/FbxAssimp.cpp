/*
 * Finds the directory of the library that holds this code, opens the assimp library from there and
 * looks up its import and export functions. The outcome, entries or error text, is kept for the
 * life of the process and handed out by reference.
 */
#include "platform/fbxsdk/detail/FbxAssimp.h"

#include <dlfcn.h>

#include <mutex>

namespace ox::fbx::detail {

namespace {

std::string sLibraryFile = kAssimpLibraryFile;

AssimpEntries openEntries()
{
    AssimpEntries entries;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&assimpEntries), &info) == 0 || !info.dli_fname) {
        entries.error = "cannot find the folder of " + sLibraryFile;
        return entries;
    }
    const std::string self = info.dli_fname;
    const size_t slash = self.find_last_of('/');
    const std::string path = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + sLibraryFile;
    // Never unmapped: assimp keeps static state of its importers.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        const char* why = dlerror();
        entries.error = "cannot open " + sLibraryFile + ": " + (why ? why : "unknown error");
        return entries;
    }
    entries.importScene = reinterpret_cast<AssimpImport>(dlsym(module, kAssimpImportEntry));
    entries.exportScene = reinterpret_cast<AssimpExport>(dlsym(module, kAssimpExportEntry));
    if (!entries.importScene || !entries.exportScene) {
        // Both entries or neither: a half-filled table must not reach a caller. The reset also
        // clears error, so the message is set after it.
        entries = {};
        entries.error = sLibraryFile + " lacks its entries";
    }
    return entries;
}

} // namespace

const AssimpEntries& assimpEntries()
{
    static std::once_flag opened;
    static AssimpEntries entries;
    // Threads that arrive during the first call wait for it. A failure is kept as well, so later
    // calls return the same error without another attempt.
    std::call_once(opened, [] { entries = openEntries(); });
    return entries;
}

void setAssimpLibraryFile(const char* file)
{
    sLibraryFile = file ? file : kAssimpLibraryFile;
}

} // namespace ox::fbx::detail
