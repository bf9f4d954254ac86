/*
 * Builds the hardware report's system classes from DMI files, meminfo, os-release and cpuinfo
 * texts and a DRM folder. Each builder fills a property map, leaves out what its source does not
 * give, and returns the map inside a list, with one map per package or adapter for processors and
 * graphics. The distribution name and the adapters come from OsReleaseName and ReadDrmAdapters,
 * which the report shares with the other system facts. No state is kept between calls, so the
 * builders can run in any order.
 */
#include "system/linux/detail/oxHardwareReportLinux.h"

#include "system/linux/detail/oxSystemUtilsLinux.h"
#include "system/oxStringUtils.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace ox::impl {

namespace {

// A missing or unreadable file gives an empty text, not an error, and putText then drops the
// property.
std::string firstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    oxStringUtils::trim(line);
    return line;
}

void putText(oxVariant::oxVariantMapImpl& map, const char* key, const std::string& value)
{
    // WMI leaves out null properties; an empty text stands for one here.
    if (!value.empty())
        map[key] = oxVariant(value);
}

// Value of "key : value" lines of /proc/cpuinfo or "Key: value" of /proc/meminfo.
std::string fieldValue(const std::string& line)
{
    // Only the first colon separates, so a value may hold further colons: "model name : A: B"
    // gives "A: B".
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return std::string();
    std::string value = line.substr(colon + 1);
    oxStringUtils::trim(value);
    return value;
}

// Without a colon, find returns npos and the whole line becomes the key. The trim matters because
// cpuinfo pads its keys before the colon.
std::string fieldKey(const std::string& line)
{
    std::string key = line.substr(0, line.find(':'));
    oxStringUtils::trim(key);
    return key;
}

} // namespace

oxVariant::oxVariantListImpl ComputerSystemClass(const std::string& dmiFolder, const std::string& meminfoText,
                                                 bool anonymous)
{
    oxVariant::oxVariantMapImpl system;
    putText(system, "Manufacturer", firstLine(dmiFolder + "/sys_vendor"));
    putText(system, "Model", firstLine(dmiFolder + "/product_name"));
    putText(system, "SystemFamily", firstLine(dmiFolder + "/product_family"));
    std::istringstream meminfo(meminfoText);
    for (std::string line; std::getline(meminfo, line);) {
        if (fieldKey(line) == "MemTotal") {
            // strtoull stops at the unit, so "16384 kB" gives 16384 and the property becomes
            // "16777216" bytes. A value without digits gives 0 and leaves the property out.
            const unsigned long long kib = std::strtoull(fieldValue(line).c_str(), nullptr, 10);
            if (kib > 0)
                system["TotalPhysicalMemory"] = oxVariant(std::to_string(kib * 1024));
            break;
        }
    }
    if (!anonymous) {
        // The zeroed buffer and the byte held back keep the text terminated even when the name is
        // cut. Linux answers "(none)" when no domain is set, which counts as no domain.
        char domain[256] = {};
        if (::getdomainname(domain, sizeof(domain) - 1) == 0 && std::string(domain) != "(none)")
            putText(system, "Domain", domain);
        putText(system, "UserName", oxSystemUtils::GetCurrentUserNameUtf8());
        putText(system, "Name", oxSystemUtils::GetLocalComputerName());
    }
    oxVariant::oxVariantListImpl list;
    list.push_back(oxVariant(system));
    return list;
}

oxVariant::oxVariantListImpl OperatingSystemClass(const std::string& osReleaseText, const std::string& kernelRelease,
                                                  const std::string& machine)
{
    oxVariant::oxVariantMapImpl os;
    putText(os, "Caption", OsReleaseName(osReleaseText));
    putText(os, "BuildNumber", kernelRelease);
    std::istringstream in(osReleaseText);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> keyValue = oxStringUtils::SplitFirst(line, '=');
        if (keyValue.size() == 2 && keyValue[0] == "VERSION_ID") {
            std::string value = keyValue[1];
            // A lone quote is both the first and the last character, so the length is tested as
            // well. "\"12\"" becomes 12, while a value with unequal ends stays as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            putText(os, "Version", value);
        }
    }
    if (!machine.empty()) {
        // "x86_64" and "aarch64" contain "64"; "i686" and "armv7l" do not and are reported as
        // 32-bit.
        const bool wide = machine.find("64") != std::string::npos;
        os["OSArchitecture"] = oxVariant(wide ? "64-bit" : "32-bit");
    }
    oxVariant::oxVariantListImpl list;
    list.push_back(oxVariant(os));
    return list;
}

// The cpuinfo text has one block of lines per logical processor. Blocks with the same "physical
// id" are folded into one package, and the first of them supplies the values.
oxVariant::oxVariantListImpl ProcessorClass(const std::string& cpuinfoText, const std::string& machine,
                                            int64_t maxFrequencyKHz)
{
    struct Package {
        std::string name, family, model, stepping;
        double mhz = 0;
    };
    std::vector<Package> packages;
    std::set<std::string> seen;
    Package current;
    std::string physicalId;
    // Ends a block. One with neither name nor family is not counted, which also makes repeated
    // blank lines harmless. Blocks without a "physical id" share the empty id and so count as a
    // single package.
    auto flush = [&] {
        if (current.name.empty() && current.family.empty())
            return;
        if (seen.insert(physicalId).second)
            packages.push_back(current);
        current = Package();
        physicalId.clear();
    };
    std::istringstream in(cpuinfoText);
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            flush();
            continue;
        }
        const std::string key = fieldKey(line);
        const std::string value = fieldValue(line);
        if (key == "model name")
            current.name = value;
        else if (key == "cpu family")
            current.family = value;
        else if (key == "model")
            current.model = value;
        else if (key == "stepping")
            current.stepping = value;
        else if (key == "cpu MHz")
            current.mhz = std::strtod(value.c_str(), nullptr);
        else if (key == "physical id")
            physicalId = value;
    }
    // The last block may end with the text and not with a blank line. If it was flushed already,
    // current is empty and this call adds nothing.
    flush();
    oxVariant::oxVariantListImpl list;
    for (const Package& package : packages) {
        oxVariant::oxVariantMapImpl cpu;
        // With a family the caption reads like "x86_64 Family 6 Model 158 Stepping 10"; without
        // one it is the machine name alone.
        std::string caption = machine;
        if (!package.family.empty())
            caption += " Family " + package.family + " Model " + package.model + " Stepping " + package.stepping;
        oxStringUtils::trim(caption);
        putText(cpu, "Caption", caption);
        putText(cpu, "Name", package.name);
        // A known maximum wins and applies to every package: 3600000 kHz gives 3600. Otherwise the
        // cpuinfo figure is rounded to the nearest whole number, 2399.998 to 2400. If both are
        // absent the result is 0 and the property is left out.
        const int64_t mhz = maxFrequencyKHz > 0 ? maxFrequencyKHz / 1000 : static_cast<int64_t>(package.mhz + 0.5);
        if (mhz > 0)
            cpu["MaxClockSpeed"] = oxVariant(mhz);
        list.push_back(oxVariant(cpu));
    }
    return list;
}

oxVariant::oxVariantListImpl VideoControllerClass(const std::string& drmFolder)
{
    oxVariant::oxVariantListImpl list;
    for (const oxSystemUtils::DirectXDeviceInfo& adapter : ReadDrmAdapters(drmFolder)) {
        oxVariant::oxVariantMapImpl controller;
        putText(controller, "Caption", adapter.mDescription);
        putText(controller, "Description", adapter.mDescription);
        // Zero means that the driver reported no memory size, so the property is omitted and not
        // shown as 0. The adapter still gets its entry.
        if (adapter.mDedicatedVideoMemory > 0)
            controller["AdapterRAM"] = oxVariant(static_cast<int64_t>(adapter.mDedicatedVideoMemory));
        list.push_back(oxVariant(controller));
    }
    return list;
}

std::string CountryOfLocale(const char* localeName)
{
    if (!localeName)
        return std::string();
    const std::string name = localeName;
    const size_t underscore = name.find('_');
    // At least two characters must follow the underscore. "C" and "fr_C" end here with an empty
    // result.
    if (underscore == std::string::npos || underscore + 3 > name.size())
        return std::string();
    const std::string country = name.substr(underscore + 1, 2);
    // The character behind the two letters must end the territory. "fr_CA.UTF-8" and "sr_RS@latin"
    // pass, while "en_USA" fails on its third letter and "es_419" on its digits.
    const char after = underscore + 3 < name.size() ? name[underscore + 3] : '\0';
    const bool letters = country[0] >= 'A' && country[0] <= 'Z' && country[1] >= 'A' && country[1] <= 'Z';
    return letters && (after == '\0' || after == '.' || after == '@') ? country : std::string();
}

} // namespace ox::impl
