#include "launcher/oxLauncher.h"

#include "viewer/app/KydHandOver.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <cstdlib>

// Hybrid-graphics drivers run a process exporting these on the discrete
// graphics processor; the viewer draws inside this process.
extern "C" {
__attribute__((visibility("default"))) int NvOptimusEnablement = 1;
__attribute__((visibility("default"))) int AmdPowerXpressRequestHighPerformance = 1;
}

namespace {

// The updater reads the installed version of a program from its bytes.
[[gnu::used]] const char kFileVersionMarker[] = "FileVersion=2.4.4380.0";

void reportFailure(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return;
    // The viewer's own application object is gone by now: the box needs one.
    int argc = 1;
    char name[] = "3DTrelkQor";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromUtf8(text.c_str()), QMessageBox::Ok);
    box.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Files opened while a viewer runs go to that viewer, which is where the
    // update library would send them too, after finding the other instance
    // and starting this program again to load the viewer's libraries only to
    // hand them over: some 140 ms of every open from the desktop. A start
    // without files goes the update library's way, as before.
    if (kyd::handOverFileCount(argc, argv) > 0 && kyd::handFilesToRunningViewer(argc, argv) != kyd::KydHandOver::NotMine)
        return 0;
    return ox::runLauncher(argc, argv, ox::launcherInstallFolder() + "lib/liboxUpdater.so", reportFailure);
}
