#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>
#include <QtGui/QGuiApplication>

namespace kyd::bench {

// One GUI application for a whole benchmark program. The benchmarks that
// start viewers measure windows on the X server, so it is the platform
// unless the environment names another.
inline QGuiApplication& guiApplication(const char* programName)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static QByteArray name(programName);
    static char* argv[] = {name.data(), nullptr};
    static QGuiApplication application(argc, argv);
    return application;
}

} // namespace kyd::bench
