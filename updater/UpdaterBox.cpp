#include "updater/UpdaterBox.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <memory>
#include <cstdlib>

namespace ox {

namespace {

UpdaterBoxHandler& boxHandler()
{
    static UpdaterBoxHandler handler;
    return handler;
}

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

UpdaterButton lastButton(UpdaterButtons buttons)
{
    switch (buttons) {
    case UpdaterButtons::YesNo: return UpdaterButton::No;
    case UpdaterButtons::RetryCancel: return UpdaterButton::Cancel;
    case UpdaterButtons::Ok: break;
    }
    return UpdaterButton::Ok;
}

UpdaterButton showOnScreen(const std::string& text, const std::string& caption, UpdaterButtons buttons)
{
    // The boxes of the update library come before the viewer's application
    // object or after it: one is made for the box alone.
    std::unique_ptr<QApplication> application;
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "3DTrelkQor";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (buttons == UpdaterButtons::YesNo)
        shown = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == UpdaterButtons::RetryCancel)
        shown = QMessageBox::Retry | QMessageBox::Cancel;
    // QString::fromUtf8 turns bytes that are not UTF-8 into replacement
    // characters; an empty text stays a box with an empty text.
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption.c_str()), QString::fromUtf8(text.c_str()), shown);
    switch (box.exec()) {
    case QMessageBox::Yes: return UpdaterButton::Yes;
    case QMessageBox::No: return UpdaterButton::No;
    case QMessageBox::Retry: return UpdaterButton::Retry;
    case QMessageBox::Cancel: return UpdaterButton::Cancel;
    default: return UpdaterButton::Ok;
    }
}

} // namespace

void setUpdaterBoxHandler(const UpdaterBoxHandler& handler)
{
    boxHandler() = handler;
}

bool showUpdaterBox(const std::string& text, const std::string& caption, UpdaterButtons buttons,
                    UpdaterButton agreement)
{
    if (boxHandler())
        return boxHandler()(text, caption, buttons) == agreement;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    const UpdaterButton pressed = hasDisplay() ? showOnScreen(text, caption, buttons) : lastButton(buttons);
    return pressed == agreement;
}

} // namespace ox
