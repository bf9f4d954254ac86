#include "updater/oxUpdater.h"

namespace {

struct BuiltInText {
    uint32_t id;
    const char* text;
};

// The English texts; ids without a row have none.
constexpr BuiltInText kBuiltInTexts[] = {
    {101, "No Error"},
    {102, "Could not create the temp folder to get updates"},
    {103, "Could not access the temp folder to get updates"},
    {104, "Download failed"},
    {105, "Cache Folder was deleted"},
    {106, "No installer was found"},
    {107, "Bad version was downloaded"},
    {108, "User cancelled"},
    {109, "Installer was corrupted"},
    {110, "Unknown error"},
    {111, "A new version is available (version %s to version %s).\n Do you want to download it now ?"},
    {115, "A new version (version %s) for %s is ready to install.\nDo you want to install it now ?"},
    {123, "A new version (version %s) for %s is available (your current version is %s).\n"},
    {124, "Do you want to download it now ?"},
    {125, "Error while downloading %s (Error : %s).\n"},
    {127, "Error while installing %s (Error :%s).\n"},
    {129, "3DTrelk Qor - New version available for download"},
    {130, "3DTrelk Qor OxUpdater is downloading updates..."},
    {131, "3DTrelk Qor - Ox Updater"},
    {132, "3DTrelk Qor - New version available to install"},
    {133, "Please close all running instances of 3DTrelk Qor before installing the new version"},
    {134, "3DTrelk Qor - software is still running"},
    {135, "3DTrelk Qor could not be started correctly, trying to update it now"},
    {136, "3DTrelk Qor - Launch Error"},
    {137, "Update procedure could not launch, please consider downloading 3DTrelk Qor again"},
    {138, "3DTrelk Qor - Update Error"},
    {139, "3DTrelk Qor - Download Error"},
    {140, "3DTrelk Qor - Installation failed"},
};

} // namespace

extern "C" const char* getOxString(uint32_t id)
{
    for (const BuiltInText& row : kBuiltInTexts)
        if (row.id == id)
            return row.text;
    return "";
}
