#include "updater/UpdateContext.h"

#include "updater/FileDownload.h"
#include "updater/FourPartVersion.h"
#include "updater/UpdateManifest.h"
#include "updater/UpdaterBox.h"
#include "updater/UpdaterProcesses.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace ox {

namespace {

// Each formatted line of the boxes is at most 2047 bytes, cut at a character
// boundary so that a cut translation stays valid UTF-8.
std::string line(std::string text)
{
    if (text.size() <= 2047)
        return text;
    size_t end = 2047;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string message(const UpdateContext& context, const char* key)
{
    return context.messages ? context.messages->lookup(key) : std::string();
}

std::string formatted(const UpdateContext& context, const char* key, const std::vector<std::string>& arguments)
{
    return context.messages ? line(context.messages->format(key, arguments)) : std::string();
}

std::string errorText(const UpdateContext& context, int code)
{
    return code >= 0 && code < int(context.errorTexts.size()) ? context.errorTexts[size_t(code)] : std::string();
}

int statusOfDownload(int result)
{
    if (result == -1)
        return 2;
    if (result >= 1 && result <= 6)
        return 3;
    return 9;
}

// Closes the descriptor it holds when it goes.
class HeldFile {
public:
    explicit HeldFile(int descriptor) : mDescriptor(descriptor) {}
    ~HeldFile()
    {
        if (mDescriptor >= 0)
            close(mDescriptor);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    int descriptor() const { return mDescriptor; }
    int release()
    {
        const int descriptor = mDescriptor;
        mDescriptor = -1;
        return descriptor;
    }

private:
    int mDescriptor;
};

// The lower-case hexadecimal SHA-256 of the bytes of an open file, read from
// its start; empty when it cannot be read.
std::string sha256Of(int file)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool good = digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
    unsigned char buffer[65536];
    off_t offset = 0;
    while (good) {
        const ssize_t read = pread(file, buffer, sizeof buffer, offset);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            good = read == 0;
            break;
        }
        good = EVP_DigestUpdate(digest.get(), buffer, size_t(read)) == 1;
        offset += read;
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!good || EVP_DigestFinal_ex(digest.get(), hash, &length) != 1)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[hash[i] >> 4];
        text += kHex[hash[i] & 15];
    }
    return text;
}

// Kernels that let a memory file be refused execution want it asked for;
// older ones refuse the flag, and every memory file may run there.
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

// A private copy, in memory, of the first size bytes of an open file, sealed
// against every write and change of size: what is read from it later is
// what runs. -1 when it cannot be made.
int sealedCopyOf(int file, off_t size)
{
    int copy = memfd_create("installer", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (copy < 0 && errno == EINVAL)
        copy = memfd_create("installer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    HeldFile held(copy);
    if (copy < 0)
        return -1;
    static constexpr size_t kBlock = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    off_t offset = 0;
    while (offset < size) {
        const ssize_t read = pread(file, buffer.get(), size_t(std::min<off_t>(size - offset, off_t(kBlock))), offset);
        if (read < 0 && errno == EINTR)
            continue;
        // Shorter than it was a moment ago: the hash of the copy tells.
        if (read <= 0)
            break;
        for (ssize_t done = 0; done < read;) {
            const ssize_t written = write(copy, buffer.get() + done, size_t(read - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return -1;
            done += written;
        }
        offset += read;
    }
    if (fcntl(copy, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return -1;
    return held.release();
}

// True when nothing of the product runs any more; false when the user gave up.
bool waitForClosedInstances(const UpdateContext& context)
{
    // Whoever runs this installation, on any display, holds its files; the
    // programs of another installation do not.
    const std::string folder = context.folders.program.substr(0, context.folders.program.find_last_of('/') + 1);
    const InstanceMatch installation{.programs = {context.folders.program, folder + context.settingsToolName}};
    while (otherInstanceRuns(installation)) {
        const bool cancelled =
            showUpdaterBox(message(context, "Please close all running instances of 3D Trelk Qor before installing "
                                            "the new version"),
                           message(context, "3D Trelk Qor - software is still running"), UpdaterButtons::RetryCancel,
                           UpdaterButton::Cancel);
        if (cancelled)
            return false;
    }
    return true;
}

int installEntry(UpdateContext& context, const UpdateEntry& entry)
{
    // The download is opened once and copied into sealed memory: its hash
    // and version are read from the copy and the program started is the
    // copy, so neither a file put at the path nor the same file rewritten
    // while the boxes wait for the user ever runs. The file lies in a folder
    // only this user can enter, created by us.
    const HeldFile download(open(entry.downloadPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (download.descriptor() < 0 || fstat(download.descriptor(), &status) != 0 || !S_ISREG(status.st_mode))
        return 8;
    if (sha256Of(download.descriptor()) != entry.sha256)
        return 8;
    const HeldFile installer(sealedCopyOf(download.descriptor(), status.st_size));
    if (installer.descriptor() < 0 || sha256Of(installer.descriptor()) != entry.sha256)
        return 8;
    if (FourPartVersion::parse(readFileVersion(installer.descriptor())) != FourPartVersion::parse(entry.version))
        return 6;
    if (!showUpdaterBox(formatted(context,
                                  "A new version (version %s) for %s is ready to install.\nDo you want to install it "
                                  "now ?",
                                  {entry.version, entry.displayName}),
                        message(context, "3D Trelk Qor - New version available to install"), UpdaterButtons::YesNo,
                        UpdaterButton::Yes))
        return 7;
    if (!waitForClosedInstances(context))
        return 7;
    if (fchmod(installer.descriptor(), 0700) != 0)
        return 8;
    return startHeldProgram(installer.descriptor(), {entry.downloadPath}) ? 0 : 8;
}

} // namespace

void offerAndDownloadUpdates(UpdateContext& context, const std::string& baseAddress, const std::string& cacheFolder,
                             const std::string& runFolder)
{
    std::vector<UpdateEntry> newer;
    for (UpdateEntry& entry : context.pending)
        if (isNewerThanInstalled(entry, context.folders.prefix))
            newer.push_back(std::move(entry));
    context.pending = std::move(newer);
    if (context.pending.empty())
        return;

    std::string question;
    for (const UpdateEntry& entry : context.pending)
        question += formatted(context, "A new version (version %s) for %s is available (your current version is %s).\n",
                              {entry.version, entry.displayName, entry.installedVersion});
    question += message(context, "Do you want to download it now ?");
    if (!showUpdaterBox(question, message(context, "3D Trelk Qor - New version available for download"),
                        UpdaterButtons::YesNo, UpdaterButton::Yes)) {
        context.pending.clear();
        return;
    }

    std::vector<UpdateEntry> kept;
    std::vector<UpdateEntry> failed;
    for (UpdateEntry& entry : context.pending) {
        const std::string address = (entry.url.empty() ? baseAddress : entry.url) + "/" + entry.filename;
        entry.downloadPath = runFolder + "/" + entry.displayName + ".run";
        const int result = downloadFile(address, cacheFolder, entry.downloadPath, context.trayTexts, true,
                                        context.downloadOptions, entry.size);
        if (result == 0) {
            kept.push_back(std::move(entry));
        } else {
            entry.status = statusOfDownload(result);
            failed.push_back(std::move(entry));
        }
    }
    context.pending = std::move(kept);
    if (failed.empty())
        return;
    std::string report;
    for (const UpdateEntry& entry : failed)
        report += formatted(context, "Error while downloading %s (Error : %s).\n",
                            {entry.displayName, errorText(context, entry.status)});
    showUpdaterBox(report, message(context, "3D Trelk Qor - Download Error"), UpdaterButtons::Ok, UpdaterButton::Ok);
}

int installFirstUpdate(UpdateContext& context)
{
    if (context.pending.empty())
        return 0;
    UpdateEntry& entry = context.pending.front();
    entry.status = installEntry(context, entry);
    if (entry.status == 8)
        unlink(entry.downloadPath.c_str());
    if (entry.status != 0 && entry.status != 7)
        showUpdaterBox(formatted(context, "Error while installing %s (Error :%s).\n",
                                 {entry.displayName, errorText(context, entry.status)}),
                       message(context, "3D Trelk Qor - Installation failed"), UpdaterButtons::Ok, UpdaterButton::Ok);
    return entry.status;
}

} // namespace ox
