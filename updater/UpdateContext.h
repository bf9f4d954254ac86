#pragma once

#include "updater/MessageTable.h"
#include "updater/UpdaterFolders.h"

#include <array>
#include <memory>
#include <string>

namespace ox {

// What one call of `launch` knows: the folders, and the messages in the
// user's language once they are loaded.
struct UpdateContext {
    std::string settingsToolName = "3DTrelkQorSettings";
    UpdaterFolders folders;
    std::unique_ptr<MessageTable> messages;
    // Messages 101 to 110: the texts of the error codes 0 to 9.
    std::array<std::string, 10> errorTexts;
    // Messages 130 and 131, shown by the tray icon during downloads.
    std::array<std::string, 2> trayTexts;

    // Builds the message table, takes the module of the "language" of the
    // user settings (English for none, "NONE", "en", a code that is not a
    // language code, or a module that does not load) and captures the error
    // and tray texts.
    void loadMessages();
};

// The road `launch` takes with these folders: the viewer at once after
// "--start" or with a kernel that does not export `csNoStore`, else the
// update procedure.
int runUpdater(UpdateContext& context, int argc, char** argv);

// Loads the viewer library and runs its `launch` with the same arguments;
// 1 with a box when it cannot.
int startViewer(UpdateContext& context, int argc, char** argv);

// The update procedure; see UpdateProcedure.cpp.
int runUpdateProcedure(UpdateContext& context, int argc, char** argv);

} // namespace ox
