// The program is a small front: a second start only hands its files to the
// viewer that runs, and that needs neither the viewer's libraries nor their
// hundred dependencies, whose loading and relocation would cost it most of a
// second. They are opened here only when this process is the viewer.
#include "viewer/shell/KydExitCodes.h"
#include "viewer/shell/KydSingleInstance.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace {

// True once another viewer has taken the files. A start that finds no one
// (or whose lock it could take) goes on as the viewer, whose own start
// checks again: a viewer that took the lock in between gets the files then.
bool handedToRunningViewer(int argc, char** argv)
{
    const bool startFlag = argc > 1 && std::strcmp(argv[argc - 1], "--start") == 0;
    QStringList files;
    for (int i = 1; i < (startFlag ? argc - 1 : argc); ++i)
        files << QFile::decodeName(argv[i]);
    kyd::KydSingleInstance instance;
    if (instance.tryBecomePrimary())
        return false;
    QCoreApplication sender(argc, argv);
    (void)instance.sendMessage(kyd::KydSingleInstance::MakeAbsolute(files));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (handedToRunningViewer(argc, argv))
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
