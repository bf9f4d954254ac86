#include "system/detail/oxByteSizeText.h"
#include "system/detail/oxWmicInfo.h"
#include "system/linux/detail/oxHardwareReportLinux.h"
#include "system/oxSystemUtils.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ox {

namespace {

struct WmicInfo {
    bool collected = false;
    oxVariant::oxVariantMapImpl anonymous;
    oxVariant::oxVariantMapImpl full;
};

WmicInfo& wmicInfo()
{
    static WmicInfo info;
    return info;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void collectWmic(oxVariant::oxVariantMapImpl& map, bool anonymous)
{
    map.clear();
    utsname kernel{};
    const bool named = ::uname(&kernel) == 0;
    const std::string machine = named ? kernel.machine : "";
    std::string osRelease = readFile("/etc/os-release");
    if (osRelease.empty())
        osRelease = readFile("/usr/lib/os-release");
    const int64_t maxKHz =
        std::strtoll(readFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq").c_str(), nullptr, 10);

    map["Win32_VideoController"] = oxVariant(impl::VideoControllerClass("/sys/class/drm"));
    map["Win32_ComputerSystem"] =
        oxVariant(impl::ComputerSystemClass("/sys/class/dmi/id", readFile("/proc/meminfo"), anonymous));
    map["Win32_OperatingSystem"] =
        oxVariant(impl::OperatingSystemClass(osRelease, named ? kernel.release : "", machine));
    map["Win32_Processor"] = oxVariant(impl::ProcessorClass(readFile("/proc/cpuinfo"), machine, maxKHz));
    // Monitors are known to the display server, not to the system: none listed.
    map["Win32_DesktopMonitor"] = oxVariant(oxVariant::oxVariantListImpl());
}

std::string formatMagnitude(double v)
{
    static const char* units[] = {"P", "T", "G", "M", "k"};
    static const double limits[] = {1125899906842624.0, 1099511627776.0, 1073741824.0, 1048576.0, 1024.0};
    const char* unit = "";
    for (int i = 0; i < 5; ++i) {
        if (v >= limits[i]) {
            v /= limits[i];
            unit = units[i];
            break;
        }
    }
    char buffer[64];
    if (v < 100) {
        v = std::ceil(10 * v - 0.5) / 10 + 0.0; // + 0.0 turns -0 into 0
        std::snprintf(buffer, sizeof(buffer), "%.1f", v);
        std::string text = buffer;
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && (text.back() == '.' || text.back() == ','))
            text.pop_back();
        return text + unit;
    }
    v = std::ceil(v - 0.5);
    std::snprintf(buffer, sizeof(buffer), "%.0f", v);
    return std::string(buffer) + unit;
}

} // namespace

std::string impl::ByteSizeText(uint64_t bytes)
{
    return formatMagnitude(static_cast<double>(bytes));
}

std::string impl::SignedByteSizeText(int64_t bytes)
{
    const double magnitude = bytes < 0 ? -static_cast<double>(bytes) : static_cast<double>(bytes);
    return (bytes < 0 ? "-" : "") + formatMagnitude(magnitude);
}

void impl::ClearWmicInfo()
{
    WmicInfo& info = wmicInfo();
    info.collected = false;
    info.anonymous.clear();
    info.full.clear();
}

oxVariant::oxVariantMapImpl oxSystemUtils::CPUInfo::toVariantMap() const
{
    auto texts = [](const std::set<InstructionSet>& sets) {
        std::vector<std::string> names;
        for (InstructionSet set : sets)
            names.push_back(InstructionSetToString(set));
        std::sort(names.begin(), names.end());
        return names;
    };
    oxVariant::oxVariantMapImpl map;
    map["vendor"] = oxVariant(mVendor);
    map["brand"] = oxVariant(mBrand);
    map["ishypervisor"] = oxVariant(mHypervisor);
    map["ishyperthreaded"] = oxVariant(mHyperThreading);
    map["instructionsets"] = oxVariant(texts(mInstructionSets));
    map["disabledinstructionsets"] = oxVariant(texts(mDisabledInstructionSets));
    return map;
}

oxVariant::oxVariantMapImpl oxSystemUtils::DirectXDeviceInfo::toVariantMap() const
{
    std::vector<std::string> phrases;
    if (mDedicatedVideoMemory)
        phrases.push_back(impl::ByteSizeText(mDedicatedVideoMemory) + "B of Dedicated Video RAM");
    if (mDedicatedSystemMemory)
        phrases.push_back(impl::ByteSizeText(mDedicatedSystemMemory) + "B of Dedicated System RAM");
    if (mSharedSystemMemory)
        phrases.push_back(impl::ByteSizeText(mSharedSystemMemory) + "B of Shared System RAM");
    std::string description = mDescription;
    if (!phrases.empty()) {
        description += " (";
        for (size_t i = 0; i < phrases.size(); ++i)
            description += (i ? ", " : "") + phrases[i];
        description += ")";
    }
    oxVariant::oxVariantMapImpl map;
    map["description"] = oxVariant(description);
    map["dedicatedmemory"] = oxVariant(static_cast<int64_t>(mDedicatedVideoMemory));
    map["dedicatedsystemmemory"] = oxVariant(static_cast<int64_t>(mDedicatedSystemMemory));
    map["sharedsystemmemory"] = oxVariant(static_cast<int64_t>(mSharedSystemMemory));
    return map;
}

const oxVariant::oxVariantMapImpl& oxSystemUtils::GetWmicInfo(bool anonymous)
{
    WmicInfo& info = wmicInfo();
    if (!info.collected) {
        collectWmic(info.anonymous, true);
        collectWmic(info.full, false);
        info.collected = true;
    }
    return anonymous ? info.anonymous : info.full;
}

void oxSystemUtils::GenerateHardwareReport(oxVariant::oxVariantMapImpl& report, bool anonymous)
{
    report["CPU"] = oxVariant(GetCPUInfo().toVariantMap());
    report["RAM"] = oxVariant(impl::SignedByteSizeText(GetRamQuantityInBytes()) + "B");
    report["LogicalCore"] = oxVariant(GetIdealThreadCount());
    report["OS"] = oxVariant(GetOSInfo());

    oxVariant& devices = report["DirectX Devices"];
    if (devices.getType() != oxVariant::LIST)
        devices.setType(oxVariant::LIST);
    for (const DirectXDeviceInfo& adapter : GetDirectXDevices())
        devices.editList().push_back(oxVariant(adapter.toVariantMap()));

    report["Wmic"] = oxVariant(GetWmicInfo(anonymous));

    oxVariant& registry = report["Registry"];
    if (registry.getType() != oxVariant::MAP)
        registry.setType(oxVariant::MAP);
    registry.editMap()["LogPixels"] =
        GetRegistryValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontDPI", "LogPixels");
    registry.editMap()["UiLanguages"] =
        GetRegistryValue("HKEY_CURRENT_USER", "Control Panel\\Desktop", "PreferredUILanguages");

    // The user's territory from the locale settings, in the order the C library reads them.
    std::string country;
    for (const char* variable : {"LC_ALL", "LC_ADDRESS", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            country = impl::CountryOfLocale(value);
            break;
        }
    }
    report["Country"] = country.empty() ? oxVariant() : oxVariant(country);
    report["thirdparty"] = oxVariant(GetThirdPartyLibVersionInfo());
}

} // namespace ox
