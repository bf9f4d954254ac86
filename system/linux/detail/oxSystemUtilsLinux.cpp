/*
 * Reads system facts from sysfs folders, os-release text and the scheduler: graphics adapters, the
 * distribution's name, a one-line system description and the processor count. File helpers turn
 * anything unreadable into an empty text or zero, so a missing source thins the answer and raises
 * no error. The functions keep no state and can be called in any order.
 */
#include "system/linux/detail/oxSystemUtilsLinux.h"

#include "system/oxStringUtils.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ox::impl {

namespace {

std::string readFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    oxStringUtils::trim(line);
    return line;
}

// Base 0 accepts decimal as well as hexadecimal with a 0x prefix. A missing file gives 0, which
// callers cannot tell from a reported zero.
uint64_t readUnsigned(const std::string& path)
{
    const std::string text = readFirstLine(path);
    return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 0);
}

bool isCardEntry(const char* name)
{
    // The prefix test comes first, so name[4] is read only when four characters precede it. "card"
    // alone is refused, "card10" passes.
    if (std::strncmp(name, "card", 4) != 0 || name[4] == '\0')
        return false;
    for (const char* p = name + 4; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// "DRIVER=amdgpu" and "PCI_ID=1002:73BF" of a device's uevent file.
std::string describeDevice(const std::string& deviceFolder)
{
    std::ifstream in(deviceFolder + "/uevent");
    std::string line, driver, pciId;
    while (std::getline(in, line)) {
        if (oxStringUtils::StartsWith(line, "DRIVER="))
            driver = line.substr(7);
        else if (oxStringUtils::StartsWith(line, "PCI_ID="))
            pciId = line.substr(7);
    }
    // Both parts give "amdgpu 1002:73BF"; with only one there is no stray space, and without a
    // uevent file the text is empty.
    std::string description = driver;
    if (!pciId.empty())
        description += (description.empty() ? "" : " ") + pciId;
    oxStringUtils::trim(description);
    return description;
}

// Unquotes an os-release value: "Debian GNU/Linux 12 (bookworm)".
std::string osReleaseValue(std::string value)
{
    oxStringUtils::trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string out;
    // A backslash is dropped and the character after it kept, so \" becomes a plain quote. A
    // backslash at the very end has nothing to escape and stays.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

} // namespace

std::vector<oxSystemUtils::DirectXDeviceInfo> ReadDrmAdapters(const std::string& drmFolder)
{
    std::vector<std::string> cards;
    // A folder that cannot be opened leaves the list empty, and no adapters are returned.
    if (DIR* dir = opendir(drmFolder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (isCardEntry(entry->d_name))
                cards.emplace_back(entry->d_name);
        closedir(dir);
    }
    // Adapter order: card0, card1, ..., card10 by number, not by text.
    std::sort(cards.begin(), cards.end(), [](const std::string& a, const std::string& b) {
        // Skipping four characters passes "card"; isCardEntry has ensured that only digits follow.
        return std::atoi(a.c_str() + 4) < std::atoi(b.c_str() + 4);
    });

    std::vector<oxSystemUtils::DirectXDeviceInfo> adapters;
    for (const std::string& card : cards) {
        const std::string device = drmFolder + "/" + card + "/device";
        // Every card yields an entry, even with an empty description and zero sizes, so the
        // entries match the sorted cards one to one.
        oxSystemUtils::DirectXDeviceInfo info;
        info.mDescription = describeDevice(device);
        // Drivers with their own video memory report it here; the aperture of
        // system memory the adapter may map counts as shared.
        info.mDedicatedVideoMemory = readUnsigned(device + "/mem_info_vram_total");
        info.mSharedSystemMemory = readUnsigned(device + "/mem_info_gtt_total");
        adapters.push_back(info);
    }
    return adapters;
}

std::string OsReleaseName(const std::string& osReleaseText)
{
    std::istringstream in(osReleaseText);
    std::string line, pretty, name, version;
    while (std::getline(in, line)) {
        const std::vector<std::string> keyValue = oxStringUtils::SplitFirst(line, '=');
        if (keyValue.size() != 2)
            continue;
        if (keyValue[0] == "PRETTY_NAME")
            pretty = osReleaseValue(keyValue[1]);
        else if (keyValue[0] == "NAME")
            name = osReleaseValue(keyValue[1]);
        else if (keyValue[0] == "VERSION")
            version = osReleaseValue(keyValue[1]);
    }
    // PRETTY_NAME wins wherever it stands in the text, because the choice waits until all lines
    // are read. If a key is repeated, its last value counts.
    if (!pretty.empty())
        return pretty;
    std::string result = name;
    if (!version.empty())
        result += (result.empty() ? "" : " ") + version;
    return result;
}

std::string BuildOsText(const std::string& distributionName, const std::string& kernelRelease,
                        const std::string& machine)
{
    std::string text = "Linux " + distributionName + " 64bit (kernel " + kernelRelease + ", " + machine + ") ";
    // The limit counts bytes and cuts from the end, so a long distribution name pushes out the
    // machine and kernel first.
    if (text.size() > 127)
        text.resize(127);
    return text;
}

int ProcessorCount(const char* numberOfProcessorsVariable)
{
    if (numberOfProcessorsVariable) {
        // An empty variable falls through to the affinity mask. A text without leading digits is
        // still used and gives 0, as atoi does.
        const size_t length = std::strlen(numberOfProcessorsVariable);
        if (length >= 1 && length <= 4095)
            return std::atoi(numberOfProcessorsVariable);
    }
    // The mask counts the processors this thread may run on: a process bound to 2 of 8 gets 2. The
    // call fails if the kernel's mask is larger than cpu_set_t, and the online count then answers.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0)
        return CPU_COUNT(&mask);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : -1;
}

} // namespace ox::impl
