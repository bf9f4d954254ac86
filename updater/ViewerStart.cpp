#include "updater/UpdateContext.h"
#include "updater/UpdaterBox.h"
#include "updater/oxUpdater.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace ox {

namespace {

using LaunchFunction = int (*)(int, char**);

// A kernel that loads without `csNoStore` belongs to a build that is updated
// by other means (an application store): the update procedure never runs.
bool kernelWantsUpdates(const UpdateContext& context)
{
    // Never unloaded: the viewer started afterwards links the same kernel.
    void* kernel = dlopen((context.folders.libraries + "libKydKernel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!kernel) {
        std::fprintf(stderr, "oxUpdater: %s\n", dlerror());
        return true;
    }
    return dlsym(kernel, "csNoStore") != nullptr;
}

} // namespace

int startViewer(UpdateContext& context, int argc, char** argv)
{
    context.loadMessages();
    // Closed after the viewer ends but never unmapped: Qt keeps the viewer's
    // registered types and resources to the end of the process, and would
    // call into unmapped code on its way out.
    void* viewer =
        dlopen((context.folders.libraries + "libKydViewer.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!viewer) {
        std::fprintf(stderr, "oxUpdater: %s\n", dlerror());
        showUpdaterBox("Unable to load libKydViewer.so", "Error", UpdaterButtons::Ok, UpdaterButton::Ok);
        return 1;
    }
    auto* viewerLaunch = reinterpret_cast<LaunchFunction>(dlsym(viewer, "launch"));
    if (!viewerLaunch) {
        showUpdaterBox("Unable to find \"launch\" function in libKydViewer.so", "Error", UpdaterButtons::Ok,
                       UpdaterButton::Ok);
        dlclose(viewer);
        return 1;
    }
    const int result = viewerLaunch(argc, argv);
    dlclose(viewer);
    return result;
}

int runUpdater(UpdateContext& context, int argc, char** argv)
{
    if (argc >= 2 && argv[argc - 1] && std::strcmp(argv[argc - 1], "--start") == 0)
        return startViewer(context, argc, argv);
    if (!kernelWantsUpdates(context))
        return startViewer(context, argc, argv);
    return runUpdateProcedure(context, argc, argv);
}

} // namespace ox

extern "C" int launch(int argc, char** argv)
{
    ox::UpdateContext context;
    context.folders = ox::UpdaterFolders::ofRunningProgram();
    return ox::runUpdater(context, argc, argv);
}
