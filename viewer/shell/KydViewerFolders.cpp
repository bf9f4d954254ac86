/*
 * Builds the settings and data paths from the environment, the application name and the program's
 * location. A settings path takes a base folder, or a fixed default when none is usable, and
 * appends the application name; the data folder is found by probing the disk for a resources
 * subfolder. Nothing is cached here, so each call looks again.
 */
#include "viewer/shell/KydViewerFolders.h"

#include "kernel/application/KydDirectory.h"

#include "system/oxSystemUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace kyd {

namespace {

// The XDG rule: a relative value is invalid and must be ignored.
QString absoluteEnvironmentPath(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // An unset variable reads as an empty string, which is not absolute either, so the caller only
    // has to test for empty.
    return QDir::isAbsolutePath(value) ? value : QString();
}

QString applicationFolderName()
{
    return QString::fromStdString(KydDirectory::GetApplicationName());
}

} // namespace

QString KydViewerFolders::GetUserSettingsFolder()
{
    QString base = absoluteEnvironmentPath("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QLatin1Char('/') + applicationFolderName();
}

QString KydViewerFolders::GetAllUsersSettingsPath()
{
    QString base;
    // With "conf:/opt/xdg:/etc/xdg" the relative first entry is skipped and /opt/xdg wins. An
    // unset variable splits into one empty entry, which leaves base empty for the default below.
    for (const QString& entry : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'))) {
        if (QDir::isAbsolutePath(entry)) {
            base = entry;
            break;
        }
    }
    if (base.isEmpty())
        base = QStringLiteral("/etc/xdg");
    return base + QLatin1Char('/') + applicationFolderName() + QStringLiteral("/Settings.ini");
}

QString KydViewerFolders::GetDataFolder()
{
    return GetDataFolderOf(QString::fromStdString(ox::oxSystemUtils::GetProgramBinPath()));
}

QString KydViewerFolders::GetDataFolderOf(const QString& program)
{
    if (!program.isEmpty()) {
        // For "/opt/v/bin/" this gives "/opt/v/share/3dtrelk/"; cleanPath resolves the ".." and
        // the closing slash is added after it.
        const QString installed = QDir::cleanPath(program + QStringLiteral("../share/3dtrelk")) + QLatin1Char('/');
        if (QFileInfo(installed + QStringLiteral("resources")).isDir())
            return installed;
        if (QFileInfo(program + QStringLiteral("resources")).isDir())
            return program;
    }
    return QStringLiteral(KYD_VIEWER_BUILD_DATA_DIR);
}

} // namespace kyd
