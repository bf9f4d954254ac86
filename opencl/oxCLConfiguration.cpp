/*
 * Takes a snapshot of the OpenCL platforms and devices and turns it into a variant for reports.
 * The constructor first asks HasOpenCLSupport, which may open the run time, then walks platforms
 * and devices and has readDevice fill one CLDevice for each. A failed property query is logged and
 * leaves that field at its default, so the device stays listed. toVariant works from the stored
 * list alone and makes no further OpenCL calls.
 */
#include "opencl/oxCLConfiguration.h"

#include "opencl/oxOpenCL.h"

#include "platform/clew/clew.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <charconv>
#include <memory>

namespace ox::opencl {

namespace {

constexpr size_t kScratchBytes = 16384;

void logFailure(cl_device_info property)
{
    oxLogObject(oxLogType::DEBUG, "cl", oxLog::msInstance, nullptr)
        << "Fail to retrieve opencl property " << std::to_string(property);
}

// A text property up to its terminating zero; false when the query fails.
bool readText(cl_device_id device, cl_device_info property, char* scratch, std::string& out)
{
    // OpenCL refuses a query whose answer does not fit, so a text above kScratchBytes counts as
    // failed and is not cut short.
    if (clewGetDeviceInfo(device, property, kScratchBytes, scratch, nullptr) != CL_SUCCESS) {
        logFailure(property);
        return false;
    }
    // Ends the text inside the buffer even if a driver wrote no terminator; the assignment below
    // reads up to the first zero.
    scratch[kScratchBytes - 1] = '\0';
    out = scratch;
    return true;
}

// The answer lands in a local first, so out keeps its earlier value on failure. With checkSize, an
// answer of another width than T is a failure too, since it would not be a whole T.
template <class T>
bool readValue(cl_device_id device, cl_device_info property, T& out, bool checkSize)
{
    T value{};
    size_t size = 0;
    if (clewGetDeviceInfo(device, property, sizeof(T), &value, &size) != CL_SUCCESS ||
        (checkSize && size != sizeof(T))) {
        logFailure(property);
        return false;
    }
    out = value;
    return true;
}

// One scratch buffer and one text serve all the queries in turn; text may hold the previous
// answer, so it is used only after a successful read.
void readDevice(cl_platform_id platform, cl_device_id device, char* scratch, CLDevice& result)
{
    result.platformId = platform;
    result.deviceId = device;
    std::string text;
    if (readText(device, CL_DEVICE_EXTENSIONS, scratch, text))
        result.extensions = oxStringUtils::Split(text, ' ', true);
    (void)readValue(device, CL_DEVICE_GLOBAL_MEM_SIZE, result.memory, true);
    uint32_t imageSupport = 0;
    if (readValue(device, CL_DEVICE_IMAGE_SUPPORT, imageSupport, false))
        result.imageSupport = imageSupport != 0;
    (void)readValue(device, CL_DEVICE_MAX_COMPUTE_UNITS, result.computeUnits, true);
    (void)readValue(device, CL_DEVICE_MAX_CLOCK_FREQUENCY, result.frequency, true);
    if (readText(device, CL_DEVICE_NAME, scratch, text))
        result.name = oxStringUtils::trim(text);
    if (readText(device, CL_DEVICE_VERSION, scratch, text))
        result.version = oxStringUtils::trim(text);
    if (readText(device, CL_DEVICE_VENDOR, scratch, text))
        result.vendor = oxStringUtils::trim(text);
    if (readText(device, CL_DRIVER_VERSION, scratch, text))
        result.driverVersion = oxStringUtils::trim(text);
    // Has to follow the read of the version text. If that read failed, the text has no second word
    // and both numbers stay 0.
    CLDevice::ParseVersion(result.version, result.versionMajor, result.versionMinor);
    if (readText(device, CL_DEVICE_PROFILE, scratch, text))
        result.fullProfile = text == "FULL_PROFILE";
    uint64_t types = 0;
    if (readValue(device, CL_DEVICE_TYPE, types, true))
        result.types = CLDevice::TypeNames(types);
}

// Accepts only text that is a number to its last character: "12x" stops early and fails, and
// 99999999999 is out of range. On failure out is untouched.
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

// Takes the second word and wants exactly two parts around the dot: "OpenCL 1.2.3 x" has three, so
// neither number is written.
void CLDevice::ParseVersion(const std::string& version, int32_t& major, int32_t& minor)
{
    const std::vector<std::string> words = oxStringUtils::Split(version, ' ', true);
    if (words.size() < 2)
        return;
    const std::vector<std::string> parts = oxStringUtils::Split(words[1], '.', true);
    if (parts.size() != 2)
        return;
    // The halves are judged separately: "OpenCL 99999999999.1" leaves major alone and still sets
    // minor to 1.
    int32_t value = 0;
    if (parseInt32(parts[0], value))
        major = value;
    if (parseInt32(parts[1], value))
        minor = value;
}

// Bits may be combined, so GPU with DEFAULT gives two names. Bits not tested here are dropped.
std::set<std::string> CLDevice::TypeNames(uint64_t bits)
{
    std::set<std::string> names;
    if (bits & CL_DEVICE_TYPE_CPU)
        names.insert("CPU");
    if (bits & CL_DEVICE_TYPE_GPU)
        names.insert("GPU");
    if (bits & CL_DEVICE_TYPE_ACCELERATOR)
        names.insert("ACCELERATOR");
    if (bits & CL_DEVICE_TYPE_DEFAULT)
        names.insert("DEFAULT");
    return names;
}

oxCLConfiguration::oxCLConfiguration()
{
    // The clew entry points are function pointers; calling a null one would crash, so a library
    // lacking one of these counts as unsupported.
    if (!HasOpenCLSupport() || !clewGetPlatformIDs || !clewGetDeviceIDs || !clewGetDeviceInfo || !clewGetPlatformInfo)
        return;
    auto scratch = std::make_unique<char[]>(kScratchBytes);
    uint32_t platformCount = 0;
    // A failing call reads as no platform.
    if (clewGetPlatformIDs(0, nullptr, &platformCount) != 0)
        platformCount = 0;
    // The first call gave the number of platforms, the second fills an array of that size.
    std::vector<cl_platform_id> platforms(platformCount);
    if (platformCount && clewGetPlatformIDs(platformCount, platforms.data(), nullptr) != 0)
        platforms.clear();
    for (cl_platform_id platform : platforms) {
        uint32_t deviceCount = 0;
        // OpenCL also reports an error for a platform without devices; skipping it keeps the
        // devices of the others.
        if (clewGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &deviceCount) != 0)
            continue;
        std::vector<cl_device_id> devices(deviceCount);
        if (deviceCount && clewGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, deviceCount, devices.data(), nullptr) != 0)
            continue;
        for (cl_device_id device : devices) {
            mDevices.emplace_back();
            readDevice(platform, device, scratch.get(), mDevices.back());
        }
    }
    // Reached even when no device was found: support with an empty list differs from no run time
    // at all.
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
