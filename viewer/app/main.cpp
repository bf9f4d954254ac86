// The program is a small front: a second start only hands its files to the
// viewer that runs, and that needs neither the viewer's libraries nor their
// hundred dependencies, whose loading and relocation would cost it most of a
// second, nor even Qt. They are opened here only when this process is the
// viewer.
#include "viewer/shell/KydExitCodes.h"
#include "viewer/app/KydHandOver.h"

#include <cstdio>

#include <dlfcn.h>

int main(int argc, char** argv)
{
    // A start that found no one listening goes on as the viewer, whose own
    // start checks the lock again: a viewer that took it in between, or one
    // still starting, gets the files then.
    if (kyd::handFilesToRunningViewer(argc, argv) != kyd::KydHandOver::NotMine)
        return kyd::KydExitOk;
    // Found through the program's run path; its functions bound on first
    // call, as they were when the program linked it.
    void* viewer = dlopen("libKydViewer.so", RTLD_LAZY | RTLD_LOCAL);
    using Launch = int (*)(int, char**);
    auto* launch = viewer ? reinterpret_cast<Launch>(dlsym(viewer, "launch")) : nullptr;
    if (!launch) {
        std::fprintf(stderr, "3dtrelk-viewer: cannot load the viewer library: %s\n", dlerror());
        return kyd::KydExitFatalError;
    }
    return launch(argc, argv);
}
