/*
 * Supplies the application's folders by passing the system's paths through Normalize, so that
 * callers can append "/" and a name without doubling the separator.
 */
#include "kernel/application/KydDirectory.h"

#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QString>

namespace kyd {

namespace {
const char* const kApplicationFolder = "3DTrelkQorX64";
} // namespace

std::string KydDirectory::Normalize(std::string path)
{
    ox::oxStringUtils::ReplaceAllOccurences(path, "\\", "/");
    // Only one slash goes: "C:\Data\" becomes "C:/Data", "a//" becomes "a/" and "/" becomes empty.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

QString KydDirectory::GetSettingFolder(QSettings& settings, const QString& key, const QString& defaultFolder)
{
    const QString folder = settings.value(key, defaultFolder).toString();
    // Only the stored folder is tested; defaultFolder is returned even if it does not exist.
    return QDir(folder).exists() ? folder : defaultFolder;
}

std::string KydDirectory::GetTmpFolder()
{
    return Normalize(ox::oxDirUtils::GetTempFolderUtf8());
}

std::string KydDirectory::GetAppDataFolder()
{
    return Normalize(ox::oxDirUtils::GetAppDataFolderUtf8()) + "/" + kApplicationFolder;
}

std::string KydDirectory::GetApplicationName()
{
    return kApplicationFolder;
}

std::string KydDirectory::GetPicturesFolder()
{
    return Normalize(ox::oxDirUtils::GetPicturesFolderUtf8());
}

std::string KydDirectory::GetHomeDocumentFolder()
{
    return Normalize(ox::oxDirUtils::GetDocumentsFolderUtf8());
}

} // namespace kyd
