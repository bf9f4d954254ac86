#pragma once

#include <string>

namespace ox {

struct UpdateContext;

// Whether the viewer's settings file at path is usable: a regular file whose
// "settingsVersion" is a whole decimal number above 0 and whose "engine" is
// exactly "software" or "deferred".
bool isUserSettingsValid(const std::string& path);

// Registers "UpdaterCache" and "InstalledPlugins", reads them from the user
// settings and writes the default of each that is missing.
void loadUpdateSettings(UpdateContext& context);

// Writes one value through the same INI format as the viewer's settings.
void writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value);

} // namespace ox
