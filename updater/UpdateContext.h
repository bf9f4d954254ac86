#pragma once

#include "updater/FileDownload.h"
#include "updater/MessageTable.h"
#include "updater/UpdateEntry.h"
#include "updater/UpdaterFolders.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox {

// A key of the user settings that the updater owns, written with its
// default when missing.
struct UpdateSetting {
    std::string section;
    std::string key;
    std::string defaultValue;
    std::string value;
};

// What one call of `launch` knows: the folders, and the messages in the
// user's language once they are loaded.
struct UpdateContext {
    std::string settingsToolName = "3DTrelkQorSettings";
    // No update server exists yet: the host cannot resolve, so a start
    // without "updaterUrl" stays silent.
    std::string defaultUpdateAddress = "https://updates.3dtrelk.invalid/qor_Vb7kLm2QwZt9Hx4Rpa";
    std::map<std::string, UpdateSetting> settings;
    UpdaterFolders folders;
    DownloadOptions downloadOptions;
    std::unique_ptr<MessageTable> messages;
    // Messages 101 to 110: the texts of the error codes 0 to 9.
    std::array<std::string, 10> errorTexts;
    // Messages 130 and 131, shown by the tray icon during downloads.
    std::array<std::string, 2> trayTexts;
    // Manifest entries still to offer, download or install.
    std::vector<UpdateEntry> pending;

    // Builds the message table, takes the module of the "language" of the
    // user settings (English for none, "NONE", "en", a code that is not a
    // language code, or a module that does not load) and captures the error
    // and tray texts.
    void loadMessages();
    // The current value of a registered setting; empty for another name.
    std::string settingValue(const std::string& name) const;
};

// The road `launch` takes with these folders: the viewer at once after
// "--start" or with a kernel that does not export `csNoStore`, else the
// update procedure.
int runUpdater(UpdateContext& context, int argc, char** argv);

// Loads the viewer library and runs its `launch` with the same arguments;
// 1 with a box when it cannot.
int startViewer(UpdateContext& context, int argc, char** argv);

// The update procedure: the viewer in a second launcher process, then the
// manifest, the offer and the installation in this one.
int runUpdateProcedure(UpdateContext& context, int argc, char** argv);

// Drops the pending entries that are not newer than what is installed, asks
// once, downloads the rest into runFolder under the lock of cacheFolder and
// reports the failures in one box.
void offerAndDownloadUpdates(UpdateContext& context, const std::string& baseAddress, const std::string& cacheFolder,
                             const std::string& runFolder);

// Offers to install the first pending entry; checks its hash and version,
// waits until no instance runs and starts it. The entry's code: 0 started,
// 6 another version, 7 declined or cancelled, 8 corrupted or not started.
int installFirstUpdate(UpdateContext& context);

} // namespace ox
