#include "updater/UpdateContext.h"

#include "updater/FileDownload.h"
#include "updater/FolderLock.h"
#include "updater/UpdateManifest.h"
#include "updater/UpdaterBox.h"
#include "updater/UpdaterCache.h"
#include "updater/UpdaterIni.h"
#include "updater/UpdaterProcesses.h"
#include "updater/UpdaterSettings.h"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace ox {

namespace {

std::string message(const UpdateContext& context, const char* key)
{
    return context.messages ? context.messages->lookup(key) : std::string();
}

void showUpdateError(const UpdateContext& context)
{
    showUpdaterBox(
        message(context, "Update procedure could not launch, please consider downloading 3D Trelk Qor again"),
        message(context, "3D Trelk Qor - Update Error"), UpdaterButtons::Ok, UpdaterButton::Ok);
}

// The same program with the same arguments and "--start": the second process
// goes straight to the viewer. Arguments travel as an array, so blanks and
// quotes in them arrive whole.
bool relaunch(const UpdateContext& context, int argc, char** argv)
{
    std::vector<std::string> arguments{context.folders.program};
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    arguments.emplace_back("--start");
    if (startProgram(context.folders.program, arguments, false))
        return true;
    std::fprintf(stderr, "ERROR: failed to create process '%s'\n", context.folders.program.c_str());
    return false;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> installedIdentifiers(const std::string& value)
{
    std::vector<std::string> ids;
    if (value.empty())
        return ids;
    size_t begin = 0;
    while (begin < value.size()) {
        const size_t slash = value.find('/', begin);
        ids.push_back(value.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    return ids;
}

std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The manifest's download result, 8 when it arrived but is not signed by the
// installation's key or cannot be read.
int fetchManifest(UpdateContext& context, const std::string& baseAddress, const std::string& cacheFolder,
                  const std::string& runFolder)
{
    const std::string manifestPath = runFolder + "/version.xml";
    int result = downloadFile(baseAddress + "/version.xml", cacheFolder, manifestPath, context.trayTexts, false,
                              context.downloadOptions, kMaxManifestBytes);
    if (result != 0)
        return result;
    const std::string signaturePath = manifestPath + ".sig";
    result = downloadFile(baseAddress + "/version.xml.sig", cacheFolder, signaturePath, context.trayTexts, false,
                          context.downloadOptions, kSignatureBytes);
    // A network that went away between the two stays as silent as one that
    // was never there; a missing signature is a bad manifest.
    if (result == 1 || result == 3)
        return result;
    const std::string text = readWhole(manifestPath);
    if (result != 0 ||
        !verifyManifestSignature(text, readWhole(signaturePath), context.folders.data + "resources/update-key.pem"))
        return 8;
    const std::vector<std::string> installed = installedIdentifiers(context.settingValue("InstalledPlugins"));
    return readUpdateManifest(text, installed, context.pending) ? 0 : 8;
}

} // namespace

int runUpdateProcedure(UpdateContext& context, int argc, char** argv)
{
    context.loadMessages();
    // A process list that cannot be read says nothing about other instances:
    // the user still gets a viewer. Only this user's instance of this
    // installation on this display is one: the relaunch hands the start to
    // its viewer, which comes forward with the files, or becomes the viewer
    // when what runs is an updater whose viewer has ended. Nothing else of
    // the procedure runs twice.
    if (otherInstanceRuns({.programs = {context.folders.program}, .sameUserAndDisplay = true})) {
        relaunch(context, argc, argv);
        return 0;
    }
    if (!isUserSettingsValid(context.folders.userSettings))
        startProgram(folderOf(context.folders.program) + "/" + context.settingsToolName, {}, true);
    loadUpdateSettings(context);
    if (!relaunch(context, argc, argv))
        showUpdaterBox(message(context, "3D Trelk Qor could not be started correctly, trying to update it now"),
                       message(context, "3D Trelk Qor - Launch Error"), UpdaterButtons::Ok, UpdaterButton::Ok);

    curl_global_init(CURL_GLOBAL_ALL);
    const std::string cacheFolder = context.settingValue("UpdaterCache") + "/Updater";
    std::string runFolder;
    if (makeOwnFolder(cacheFolder)) {
        // Another updater that works in the cache holds its lock: its files
        // stay, and so does the run folder it downloads into.
        const FolderLock lock(cacheFolder);
        if (lock.isHeld())
            cleanFolder(cacheFolder, false, "tmp.lock");
        runFolder = makeRunFolder(cacheFolder);
    }
    if (runFolder.empty()) {
        showUpdateError(context);
        curl_global_cleanup();
        return 0;
    }
    std::string baseAddress = context.defaultUpdateAddress;
    std::string configured = readIniValue(context.folders.machineSettings, "General", "updaterUrl", "");
    if (!configured.empty() && configured.back() == '/')
        configured.pop_back();
    if (!configured.empty())
        baseAddress = configured;

    const int result = fetchManifest(context, baseAddress, cacheFolder, runFolder);
    cleanFolder(runFolder, false);
    if (result == 0) {
        offerAndDownloadUpdates(context, baseAddress, cacheFolder, runFolder);
        installFirstUpdate(context);
    } else {
        if (result < 1 || result > 3)
            showUpdateError(context);
        cleanFolder(runFolder, true);
    }
    curl_global_cleanup();
    return 0;
}

} // namespace ox
