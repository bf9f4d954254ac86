/*
 * Keeps the built-in English texts in one constant table, which getOxString walks from the top
 * until an id matches. The text handed out is the one the matching row's englishText() gives. Row
 * order does not affect the lookup as long as the ids stay unique.
 */
#include "updater/MessageRows.h"
#include "updater/oxUpdater.h"

namespace ox {

// The ids have gaps, such as 112 to 114, so an id cannot serve as an index. The last member is
// null up to 127; from 129 on it holds the same sentence with the product name spelled "3DTrelk
// Qor". The number and order of the %s places are part of each text: 123 needs the new version,
// the product name and the current version, in that order.
const MessageRow kMessageRows[] = {
    {101, "No Error", nullptr},
    {102, "Could not create the temp folder to get updates", nullptr},
    {103, "Could not access the temp folder to get updates", nullptr},
    {104, "Download failed", nullptr},
    {105, "Cache Folder was deleted", nullptr},
    {106, "No installer was found", nullptr},
    {107, "Bad version was downloaded", nullptr},
    {108, "User cancelled", nullptr},
    {109, "Installer was corrupted", nullptr},
    {110, "Unknown error", nullptr},
    {111, "A new version is available (version %s to version %s).\n Do you want to download it now ?", nullptr},
    {115, "A new version (version %s) for %s is ready to install.\nDo you want to install it now ?", nullptr},
    {123, "A new version (version %s) for %s is available (your current version is %s).\n", nullptr},
    {124, "Do you want to download it now ?", nullptr},
    {125, "Error while downloading %s (Error : %s).\n", nullptr},
    {127, "Error while installing %s (Error :%s).\n", nullptr},
    {129, "3D Trelk Qor - New version available for download", "3DTrelk Qor - New version available for download"},
    {130, "3D Trelk Qor OxUpdater is downloading updates...", "3DTrelk Qor OxUpdater is downloading updates..."},
    {131, "3D Trelk Qor - Ox Updater", "3DTrelk Qor - Ox Updater"},
    {132, "3D Trelk Qor - New version available to install", "3DTrelk Qor - New version available to install"},
    {133, "Please close all running instances of 3D Trelk Qor before installing the new version",
     "Please close all running instances of 3DTrelk Qor before installing the new version"},
    {134, "3D Trelk Qor - software is still running", "3DTrelk Qor - software is still running"},
    {135, "3D Trelk Qor could not be started correctly, trying to update it now",
     "3DTrelk Qor could not be started correctly, trying to update it now"},
    {136, "3D Trelk Qor - Launch Error", "3DTrelk Qor - Launch Error"},
    {137, "Update procedure could not launch, please consider downloading 3D Trelk Qor again",
     "Update procedure could not launch, please consider downloading 3DTrelk Qor again"},
    {138, "3D Trelk Qor - Update Error", "3DTrelk Qor - Update Error"},
    {139, "3D Trelk Qor - Download Error", "3DTrelk Qor - Download Error"},
    {140, "3D Trelk Qor - Installation failed", "3DTrelk Qor - Installation failed"},
};
// Taken from the table itself, so an added row is counted without another edit.
const size_t kMessageRowCount = sizeof kMessageRows / sizeof kMessageRows[0];

} // namespace ox

// C linkage keeps the exported name unmangled, so it can be looked up by its plain name.
extern "C" const char* getOxString(uint32_t id)
{
    for (size_t i = 0; i < ox::kMessageRowCount; ++i)
        if (ox::kMessageRows[i].id == id)
            return ox::kMessageRows[i].englishText();
    // Id 112, for example, passes every row and ends here with an empty string, not null.
    return "";
}
