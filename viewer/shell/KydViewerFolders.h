#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QString>

namespace kyd {

// Where the viewer finds its files on Linux. The settings follow the XDG base
// directories, so that the updater, which reads the same per-user file, finds
// it without the viewer running; the data (translations, the drivers'
// "resources/") lie beside the program, never in the working folder.
class KYD_VIEWER_API KydViewerFolders {
public:
    // $XDG_CONFIG_HOME (else ~/.config) + "/3DTrelkQorX64".
    static QString GetUserSettingsFolder();
    // The first entry of $XDG_CONFIG_DIRS (else /etc/xdg) + "/3DTrelkQorX64/Settings.ini":
    // written by the administrator, read-only for users.
    static QString GetAllUsersSettingsPath();
    // With a trailing "/": <prefix>/share/3dtrelk/ for an installed program
    // (<prefix>/bin/...), else the program's own folder when it holds
    // "resources/", else the build tree's data folder.
    static QString GetDataFolder();
    // The same for a program in programFolder (with its trailing "/"); an
    // empty folder gives the build tree's.
    static QString GetDataFolderOf(const QString& programFolder);

private:
    KydViewerFolders() = delete;
};

} // namespace kyd
