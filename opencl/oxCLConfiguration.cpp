#include "opencl/oxCLConfiguration.h"

#include "opencl/detail/oxCLRuntime.h"
#include "opencl/oxOpenCL.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <charconv>
#include <memory>

namespace ox::opencl {

namespace {

constexpr size_t kScratchBytes = 16384;

void logFailure(uint32_t property)
{
    oxLogObject(oxLogType::DEBUG, "cl", oxLog::msInstance, nullptr)
        << "Fail to retrieve opencl property " << std::to_string(property);
}

// A text property up to its terminating zero; false when the query fails.
bool readText(const detail::Runtime& cl, detail::DeviceId device, uint32_t property, char* scratch,
              std::string& out)
{
    if (cl.getDeviceInfo(device, property, kScratchBytes, scratch, nullptr) != 0) {
        logFailure(property);
        return false;
    }
    scratch[kScratchBytes - 1] = '\0';
    out = scratch;
    return true;
}

template <class T>
bool readValue(const detail::Runtime& cl, detail::DeviceId device, uint32_t property, T& out, bool checkSize)
{
    T value{};
    size_t size = 0;
    if (cl.getDeviceInfo(device, property, sizeof(T), &value, &size) != 0 || (checkSize && size != sizeof(T))) {
        logFailure(property);
        return false;
    }
    out = value;
    return true;
}

void readDevice(const detail::Runtime& cl, detail::PlatformId platform, detail::DeviceId device, char* scratch,
                CLDevice& result)
{
    result.platformId = platform;
    result.deviceId = device;
    std::string text;
    if (readText(cl, device, detail::kDeviceExtensions, scratch, text))
        result.extensions = oxStringUtils::Split(text, ' ', true);
    (void)readValue(cl, device, detail::kDeviceGlobalMemSize, result.memory, true);
    uint32_t imageSupport = 0;
    if (readValue(cl, device, detail::kDeviceImageSupport, imageSupport, false))
        result.imageSupport = imageSupport != 0;
    (void)readValue(cl, device, detail::kDeviceMaxComputeUnits, result.computeUnits, true);
    (void)readValue(cl, device, detail::kDeviceMaxClockFrequency, result.frequency, true);
    if (readText(cl, device, detail::kDeviceName, scratch, text))
        result.name = oxStringUtils::trim(text);
    if (readText(cl, device, detail::kDeviceVersion, scratch, text))
        result.version = oxStringUtils::trim(text);
    if (readText(cl, device, detail::kDeviceVendor, scratch, text))
        result.vendor = oxStringUtils::trim(text);
    if (readText(cl, device, detail::kDriverVersion, scratch, text))
        result.driverVersion = oxStringUtils::trim(text);
    CLDevice::ParseVersion(result.version, result.versionMajor, result.versionMinor);
    if (readText(cl, device, detail::kDeviceProfile, scratch, text))
        result.fullProfile = text == "FULL_PROFILE";
    uint64_t types = 0;
    if (readValue(cl, device, detail::kDeviceType, types, true))
        result.types = CLDevice::TypeNames(types);
}

bool parseInt32(const std::string& text, int32_t& out)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

} // namespace

void CLDevice::ParseVersion(const std::string& version, int32_t& major, int32_t& minor)
{
    const std::vector<std::string> words = oxStringUtils::Split(version, ' ', true);
    if (words.size() < 2)
        return;
    const std::vector<std::string> parts = oxStringUtils::Split(words[1], '.', true);
    if (parts.size() != 2)
        return;
    int32_t value = 0;
    if (parseInt32(parts[0], value))
        major = value;
    if (parseInt32(parts[1], value))
        minor = value;
}

std::set<std::string> CLDevice::TypeNames(uint64_t bits)
{
    std::set<std::string> names;
    if (bits & detail::kDeviceTypeCpu)
        names.insert("CPU");
    if (bits & detail::kDeviceTypeGpu)
        names.insert("GPU");
    if (bits & detail::kDeviceTypeAccelerator)
        names.insert("ACCELERATOR");
    if (bits & detail::kDeviceTypeDefault)
        names.insert("DEFAULT");
    return names;
}

oxCLConfiguration::oxCLConfiguration()
{
    const detail::Runtime& cl = detail::runtime();
    if (!HasOpenCLSupport() || !cl.complete())
        return;
    auto scratch = std::make_unique<char[]>(kScratchBytes);
    uint32_t platformCount = 0;
    // A failing call reads as no platform.
    if (cl.getPlatformIDs(0, nullptr, &platformCount) != 0)
        platformCount = 0;
    std::vector<detail::PlatformId> platforms(platformCount);
    if (platformCount && cl.getPlatformIDs(platformCount, platforms.data(), nullptr) != 0)
        platforms.clear();
    for (detail::PlatformId platform : platforms) {
        uint32_t deviceCount = 0;
        if (cl.getDeviceIDs(platform, detail::kDeviceTypeAll, 0, nullptr, &deviceCount) != 0)
            continue;
        std::vector<detail::DeviceId> devices(deviceCount);
        if (deviceCount && cl.getDeviceIDs(platform, detail::kDeviceTypeAll, deviceCount, devices.data(), nullptr) != 0)
            continue;
        for (detail::DeviceId device : devices) {
            mDevices.emplace_back();
            readDevice(cl, platform, device, scratch.get(), mDevices.back());
        }
    }
    mSupported = true;
}

oxCLConfiguration::~oxCLConfiguration() = default;

void oxCLConfiguration::toVariant(oxVariant& out) const
{
    if (!mSupported) {
        out.clear();
        return;
    }
    oxVariant::oxVariantListImpl list;
    for (const CLDevice& device : mDevices) {
        oxVariant::oxVariantMapImpl entry;
        entry["memory"] = oxVariant(int64_t(device.memory));
        entry["computeunit"] = oxVariant(device.computeUnits);
        entry["frequency"] = oxVariant(device.frequency);
        entry["version"] = oxVariant(device.version);
        entry["name"] = oxVariant(device.vendor + " " + device.name);
        entry["driverversion"] = oxVariant(device.driverVersion);
        entry["extensions"] = oxVariant(device.extensions);
        entry["fullprofile"] = oxVariant(device.fullProfile);
        entry["imgsupport"] = oxVariant(device.imageSupport);
        entry["types"] = oxVariant(std::vector<std::string>(device.types.begin(), device.types.end()));
        list.push_back(oxVariant(entry));
    }
    out = oxVariant(list);
}

} // namespace ox::opencl
