#pragma once

#include "kernel/kydKernelApi.h"

#include <string>

class QSettings;
class QString;

namespace kyd {

// The application's folders, as UTF-8 paths with forward slashes and no
// trailing slash, shared by the kernel, the GUI and the control centre.
class KYD_KERNEL_API KydDirectory {
public:
    // The folder stored under key, or defaultFolder when the key is missing
    // or its folder no longer exists.
    static QString GetSettingFolder(QSettings& settings, const QString& key, const QString& defaultFolder);
    static std::string GetTmpFolder();
    // The user's application-data folder followed by the application's own.
    static std::string GetAppDataFolder();
    static std::string GetApplicationName();
    static std::string GetPicturesFolder();
    static std::string GetHomeDocumentFolder();

    // Backslashes become slashes and one trailing slash goes.
    static std::string Normalize(std::string path);

private:
    KydDirectory() = default;
    ~KydDirectory() = default;
};

} // namespace kyd
