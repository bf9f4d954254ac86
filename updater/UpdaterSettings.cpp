/*
 * Checks the viewer's settings file and fills the updater's own settings from it. Reads go through
 * readIniValue, straight from the file, while writes go through QSettings, so each write has to
 * reach the disk before a later read can see it.
 */
#include "updater/UpdaterSettings.h"

#include "updater/UpdateContext.h"
#include "updater/UpdaterIni.h"

#include <QtCore/QSettings>
#include <QtCore/QString>

#include <sys/stat.h>

#include <algorithm>

namespace ox {

bool isUserSettingsValid(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // A missing key yields "0", which the checks below reject.
    const std::string version = readIniValue(path, "General", "settingsVersion", "0");
    // all_of holds for an empty text, hence the separate test. "-1" and "1.5" fail here, "007"
    // passes, and "000" fails at the next check.
    if (version.empty() || !std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Any digit other than 0 makes a whole decimal number above 0, however
    // long it is.
    if (version.find_first_not_of('0') == std::string::npos)
        return false;
    const std::string engine = readIniValue(path, "General", "engine", "NONE");
    return engine == "software" || engine == "deferred";
}

void writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value)
{
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    // Qt keeps the keys of "[General]" at the top level.
    const QString name =
        section == "General" ? QString::fromStdString(key) : QString::fromStdString(section + "/" + key);
    settings.setValue(name, QString::fromStdString(value));
    // Puts the value in the file before returning.
    settings.sync();
}

void loadUpdateSettings(UpdateContext& context)
{
    // The default is copied from context.folders here, so the folders must be filled in before
    // this call.
    context.settings["UpdaterCache"] = {"DBCache", "cacheFolder", context.folders.defaultCache, ""};
    context.settings["InstalledPlugins"] = {"Plugins", "InstalledPlugins", "", ""};
    for (auto& [name, setting] : context.settings) {
        const std::string read = readIniValue(context.folders.userSettings, setting.section, setting.key, "NONE");
        // "NONE" marks a missing key, so a stored "NONE" is replaced by the default too. An empty
        // stored value is kept.
        if (read == "NONE") {
            writeIniValue(context.folders.userSettings, setting.section, setting.key, setting.defaultValue);
            setting.value = setting.defaultValue;
        } else {
            setting.value = read;
        }
    }
}

} // namespace ox
