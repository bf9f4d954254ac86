#include "updater/UpdateContext.h"

#include "updater/UpdaterIni.h"

namespace ox {

void UpdateContext::loadMessages()
{
    std::string language = readIniValue(folders.userSettings, "General", "language", "NONE");
    if (language == "NONE")
        language = "en";
    messages = std::make_unique<MessageTable>();
    // The code becomes part of a path that is loaded as code: only a real
    // language code may name a module.
    if (language != "en" && MessageTable::isValidLanguageCode(language))
        messages->loadModule(folders.data + "resources/languages/3DTrelk_" + language + ".lang");
    static const char* const kErrorKeys[] = {"No Error",
                                             "Could not create the temp folder to get updates",
                                             "Could not access the temp folder to get updates",
                                             "Download failed",
                                             "Cache Folder was deleted",
                                             "No installer was found",
                                             "Bad version was downloaded",
                                             "User cancelled",
                                             "Installer was corrupted",
                                             "Unknown error"};
    for (size_t i = 0; i < errorTexts.size(); ++i)
        errorTexts[i] = messages->lookup(kErrorKeys[i]);
    trayTexts[0] = messages->lookup("3D Trelk Qor OxUpdater is downloading updates...");
    trayTexts[1] = messages->lookup("3D Trelk Qor - Ox Updater");
}

std::string UpdateContext::settingValue(const std::string& name) const
{
    const auto found = settings.find(name);
    return found == settings.end() ? std::string() : found->second.value;
}

} // namespace ox
