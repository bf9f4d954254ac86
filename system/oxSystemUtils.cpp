/*
 * Answers questions about the machine, the process, the clock and the user, and supplies random
 * bytes and UUIDs. InitializeSystemUtils gathers the slow-changing facts once into gInfo, and the
 * getters read them through information(), which falls back to fixed defaults while gInfo is null.
 * Memory in use, times, names and paths are asked from the system at each call, largely through
 * /proc and POSIX functions. The log must exist before InitializeSystemUtils, which reports failed
 * queries to it.
 */
#include "system/oxSystemUtils.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/detail/oxWmicInfo.h"
#include "system/linux/detail/oxSystemUtilsLinux.h"

#include <locale.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

namespace ox {

namespace {

// Returns 1 once the whole buffer is filled and 0 on error. A count of zero or less writes nothing
// and succeeds.
int defaultRandGenerator(unsigned char* buffer, int count)
{
    size_t done = 0;
    const size_t total = count > 0 ? static_cast<size_t>(count) : 0;
    while (done < total) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from done until the total is reached.
        const ssize_t got = getrandom(buffer + done, total - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        done += static_cast<size_t>(got);
    }
    return 1;
}

// The initial values double as the answers before start-up and after shut-down; -1 means not
// known.
struct SystemInformation {
    std::vector<oxSystemUtils::DirectXDeviceInfo> adapters;
    oxSystemUtils::CPUInfo cpu;
    std::string osText = "Unknown OS";
    oxVariant::oxVariantMapImpl thirdPartyVersions;
    int64_t installedMemory = -1;
    int32_t processorCount = -1;
};

// Owns what the getters return by reference, so those references end with TerminateSystemUtils.
std::unique_ptr<SystemInformation> gInfo;

// What the getters answer outside start-up and shut-down.
const SystemInformation& information()
{
    static const SystemInformation defaults;
    return gInfo ? *gInfo : defaults;
}

// A file that cannot be opened reads as empty text. Reading to the end of the stream matters for
// /proc files, which report a size of 0.
std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string operatingSystemText()
{
    utsname kernel{};
    if (uname(&kernel) != 0)
        return "Unknown Linux version";
    // /etc/os-release takes precedence; the copy under /usr/lib is the standard fallback when it
    // is absent or empty.
    std::string osRelease = readFile("/etc/os-release");
    if (osRelease.empty())
        osRelease = readFile("/usr/lib/os-release");
    return impl::BuildOsText(impl::OsReleaseName(osRelease), kernel.release, kernel.machine);
}

// Value in KiB of a "Key:   123 kB" line of /proc/self/status.
int64_t statusKiB(const std::string& status, const char* key)
{
    const size_t pos = status.find(key);
    if (pos == std::string::npos)
        return -1;
    // strtoll skips the blanks after the key and stops before " kB", so "VmSwap:   500 kB" gives
    // 500. A missing key gives -1, which differs from a real 0.
    return std::strtoll(status.c_str() + pos + std::strlen(key), nullptr, 10);
}

int64_t nowNanoseconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // The seconds are widened before multiplying, so the product is computed in 64 bits.
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

oxSystemUtils::RandGeneratorFunction oxSystemUtils::sRandGenerator = &defaultRandGenerator;

void oxSystemUtils::InitializeSystemUtils()
{
    gInfo = std::make_unique<SystemInformation>();

    const char* variable = std::getenv("NUMBER_OF_PROCESSORS");
    gInfo->processorCount = impl::ProcessorCount(variable);
    if (gInfo->processorCount == -1)
        oxLogObject(oxLogType::DEBUG, nullptr, oxLog::msInstance, nullptr) << "Failed to retrieve NUMBER_OF_PROCESSORS";
    // After the failure is logged, the count is raised to 1, so later code can size pools by it.
    if (gInfo->processorCount < 1)
        gInfo->processorCount = 1;

    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Both values must be known: 4194304 pages of 4096 bytes make 17179869184 bytes. Otherwise
    // installedMemory keeps its -1.
    if (pages > 0 && pageSize > 0)
        gInfo->installedMemory = int64_t(pages) * pageSize;
    else
        oxLogObject(oxLogType::DEBUG, nullptr, oxLog::msInstance, nullptr)
            << "GetPhysicallyInstalledSystemMemory failed with error " << errno;

    gInfo->adapters = impl::ReadDrmAdapters("/sys/class/drm");
    gInfo->osText = operatingSystemText();
}

void oxSystemUtils::TerminateSystemUtils()
{
    // Makes a second stop, or one without a start, do nothing.
    if (!gInfo)
        return;
    impl::ClearWmicInfo();
    gInfo->adapters = {};
    gInfo.reset();
}

const oxSystemUtils::CPUInfo& oxSystemUtils::GetCPUInfo()
{
    return information().cpu;
}

const std::string& oxSystemUtils::GetOSInfo()
{
    return information().osText;
}

int64_t oxSystemUtils::GetRamQuantityInBytes()
{
    return information().installedMemory;
}

int oxSystemUtils::GetIdealThreadCount()
{
    const int count = information().processorCount;
    // The defaults hold -1, so before start-up the answer is 1 as well.
    return count < 1 ? 1 : count;
}

const std::vector<oxSystemUtils::DirectXDeviceInfo>& oxSystemUtils::GetDirectXDevices()
{
    return information().adapters;
}

const oxVariant::oxVariantMapImpl& oxSystemUtils::GetThirdPartyLibVersionInfo()
{
    return information().thirdPartyVersions;
}

void RegisterThirdPartyLibVersionInfo(const char* name, const char* version)
{
    // A registration made while gInfo is null is dropped, so libraries must register after
    // InitializeSystemUtils. Registering a name again replaces its version.
    if (gInfo && name)
        gInfo->thirdPartyVersions[name] = oxVariant(version);
}

void UnRegisterThirdPartyLibVersionInfo(const char* name)
{
    if (gInfo && name)
        gInfo->thirdPartyVersions.remove(name);
}

// The process's private memory in use, resident or swapped out.
int64_t oxSystemUtils::GetUsedRamQuantityInBytes()
{
    const std::string status = readFile("/proc/self/status");
    const int64_t anonymous = statusKiB(status, "RssAnon:");
    const int64_t swapped = statusKiB(status, "VmSwap:");
    // Without the resident figure there is no usable total and the answer is 0, whereas missing
    // swap counts as none: 2000 KiB resident and 500 KiB swapped give 2560000 bytes.
    if (anonymous < 0)
        return 0;
    return (anonymous + (swapped > 0 ? swapped : 0)) * 1024;
}

int64_t oxSystemUtils::GetTimeBaseMs()
{
    // The monotonic clock does not jump when the system time is set, so it suits measuring
    // intervals; its origin is arbitrary and must not be mixed with the epoch times below.
    return nowNanoseconds(CLOCK_MONOTONIC) / 1000000;
}

int64_t oxSystemUtils::GetTimeBaseSec()
{
    return GetTimeBaseMs() / 1000;
}

int64_t oxSystemUtils::GetMSecElapsedSinceEpoch()
{
    return nowNanoseconds(CLOCK_REALTIME) / 1000000;
}

int64_t oxSystemUtils::GetSecElapsedSinceEpoch()
{
    return nowNanoseconds(CLOCK_REALTIME) / 1000000000;
}

std::string oxSystemUtils::GetCurrentTimeAsString(const char* format, bool local)
{
    if (!format)
        return std::string();
    const time_t now = static_cast<time_t>(GetSecElapsedSinceEpoch());
    tm parts{};
    // The _r variants write into parts rather than a buffer shared between threads.
    if ((local ? localtime_r(&now, &parts) : gmtime_r(&now, &parts)) == nullptr)
        return std::string();
    // Day and month names in the C locale, whatever the user's settings: log
    // lines and stored dates must read the same everywhere.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char buffer[80];
    // strftime returns 0 when the text and its terminator do not fit into 80 bytes, so an overlong
    // format yields an empty string, not a cut one.
    const size_t length = cLocale ? strftime_l(buffer, sizeof(buffer), format, &parts, cLocale)
                                  : std::strftime(buffer, sizeof(buffer), format, &parts);
    return std::string(buffer, length);
}

std::string oxSystemUtils::CreateUuid(bool withBraces)
{
    unsigned char bytes[16];
    // Calls the system generator directly, so a function installed with SetRandGenerator does not
    // influence UUIDs.
    if (!defaultRandGenerator(bytes, sizeof(bytes)))
        return std::string();
    // The masks keep the random low bits and force the fixed high ones: 0xAB becomes 0x4B here,
    // and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::string text;
    oxStringUtils::UUIDToHex(bytes, text, true);
    oxStringUtils::toLower(text);
    if (withBraces)
        return text;
    // Without braces the dashes go too, which leaves bare hex digits.
    std::string digits;
    for (char c : text)
        if (c != '-' && c != '{' && c != '}')
            digits += c;
    return digits;
}

std::string oxSystemUtils::GetCurrentUserNameUtf8()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when the system states no limit; 16384 is then the first try.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // ERANGE means the buffer is too small for the entry, so it doubles until the call fits or 1
    // MiB is reached. The name belongs to the effective user.
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // pw_name points into buffer, so it is copied before the buffer goes out of scope.
    return result && result->pw_name ? std::string(result->pw_name) : std::string();
}

std::string oxSystemUtils::GetLocalComputerName()
{
    // gethostname need not terminate a truncated name; the zeroed array and the byte held back
    // from the call ensure a terminator.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return std::string();
    return name;
}

void oxSystemUtils::ExtractCommandLineUtf8(std::vector<std::string>& arguments)
{
    arguments.clear();
    const std::string commandLine = readFile("/proc/self/cmdline");
    size_t start = 0;
    while (start < commandLine.size()) {
        // Each argument ends with a NUL, so "a", NUL, "b", NUL gives two arguments and no empty
        // third one. Two NULs in a row mark an empty argument, which is kept.
        size_t end = commandLine.find('\0', start);
        if (end == std::string::npos)
            end = commandLine.size();
        arguments.emplace_back(commandLine, start, end - start);
        start = end + 1;
    }
    if (arguments.empty())
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Fail to retrieve command line";
}

std::string oxSystemUtils::GetProgramBinPath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    // readlink neither terminates the text nor reports truncation, so a completely filled buffer
    // is treated as a path that was cut.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof(path)))
        return std::string();
    const std::string utf8 = oxStringUtils::convertCharset(std::string(path, static_cast<size_t>(length)),
                                                           oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8);
    std::string folder, file;
    oxStringUtils::SplitFolderFilename(utf8, folder, file);
    return folder + "/";
}

uint64_t oxSystemUtils::GetCurrentProcessID()
{
    return static_cast<uint64_t>(getpid());
}

const oxVariant oxSystemUtils::GetRegistryValue(const std::string& root, const std::string& /*keyPath*/,
                                                const std::string& valueName)
{
    // An unknown root gives an empty variant even without a value name; with a known root, an
    // empty valueName asks for the key itself and gets an empty map.
    if (root != "HKEY_LOCAL_MACHINE" && root != "HKEY_CURRENT_USER")
        return oxVariant();
    // No registry here: every value is missing and every key opens as nothing.
    if (!valueName.empty())
        return oxVariant();
    return oxVariant(oxVariant::MAP);
}

void oxSystemUtils::Rand(char* buffer, uint64_t count)
{
    sRandGenerator(reinterpret_cast<unsigned char*>(buffer), static_cast<int>(count));
}

void oxSystemUtils::SetRandGenerator(RandGeneratorFunction generator)
{
    // Null restores the default, so sRandGenerator stays callable and Rand needs no check.
    sRandGenerator = generator ? generator : &defaultRandGenerator;
}

} // namespace ox
