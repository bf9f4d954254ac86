/*
 * Probes Vulkan in stages and writes each result into the caller's map as soon as it is known: the
 * loader's version, the instance extensions, then the devices, seen through a short-lived
 * instance. Later stages use entry points resolved earlier, and a missing one returns with the map
 * as it stands. Scope guards undo the work at whichever return is taken, the instance before the
 * library. Small text helpers turn packed numbers into the strings of the report.
 */
#include "rendering/device/oxVulkanConfiguration.h"

// Only the function tables of Vulkan-Hpp: no prototype, no link to the loader.
#define VK_NO_PROTOTYPES
#define VULKAN_HPP_DISPATCH_LOADER_DYNAMIC 1
// The helper class of Vulkan-Hpp that opens the loader is left out, since LoaderLibrary does that
// here.
#define VULKAN_HPP_ENABLE_DYNAMIC_LOADER_TOOL 0
#define VULKAN_HPP_NO_EXCEPTIONS
#include <vulkan/vulkan.hpp>

#include <dlfcn.h>

#include <vector>

namespace ox {

namespace {

// The loader library, closed at every exit of the probe.
class LoaderLibrary {
public:
    // RTLD_NOW makes an unresolved dependency fail here rather than at a later call; RTLD_LOCAL
    // keeps the loader's symbols from resolving those of other libraries.
    explicit LoaderLibrary(const std::string& name) : mHandle(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoaderLibrary()
    {
        if (mHandle)
            dlclose(mHandle);
    }
    LoaderLibrary(const LoaderLibrary&) = delete;
    LoaderLibrary& operator=(const LoaderLibrary&) = delete;

    bool isOpen() const { return mHandle != nullptr; }
    // Needs an open library: on Linux a null handle equals RTLD_DEFAULT, so dlsym would search the
    // whole process instead of failing.
    void* symbol(const char* name) const { return dlsym(mHandle, name); }

private:
    void* mHandle;
};

// The probe's instance, destroyed before the loader that made it is closed.
class ProbeInstance {
public:
    ProbeInstance(VkInstance instance, const vk::DispatchLoaderDynamic& dispatch)
        : mInstance(instance), mDispatch(dispatch)
    {
    }
    ~ProbeInstance()
    {
        if (mInstance && mDispatch.vkDestroyInstance)
            mDispatch.vkDestroyInstance(mInstance, nullptr);
    }
    ProbeInstance(const ProbeInstance&) = delete;
    ProbeInstance& operator=(const ProbeInstance&) = delete;

private:
    VkInstance mInstance;
    const vk::DispatchLoaderDynamic& mDispatch;
};

} // namespace

std::string oxVulkanConfiguration::VersionText(uint32_t version)
{
    // Ten bits of major, ten of minor, twelve of patch: 4202627 is (1 << 22) + (2 << 12) + 131 and
    // gives "1.2.131".
    return std::to_string(version >> 22) + "." + std::to_string((version >> 12) & 0x3FF) + "." +
           std::to_string(version & 0xFFF);
}

std::string oxVulkanConfiguration::DeviceTypeText(int32_t type)
{
    // Indexed by the values of VkPhysicalDeviceType, so the order matters: 2 gives "DiscreteGpu".
    // The range check keeps negative and later values out of the table.
    static const char* const kTypes[] = {"Other", "IntegratedGpu", "DiscreteGpu", "VirtualGpu", "Cpu"};
    return type >= 0 && type <= 4 ? kTypes[type] : "invalid";
}

std::string oxVulkanConfiguration::VendorText(uint32_t vendorId)
{
    // Only the low half selects the maker, so 0x110DE is still "NVIDIA", while the fallback prints
    // all bits: 0x12345 gives "unknown 74565".
    switch (vendorId & 0xFFFF) {
    case 0x1002:
        return "AMD";
    case 0x1010:
        return "ImgTec";
    case 0x10DE:
        return "NVIDIA";
    case 0x13B5:
        return "ARM";
    case 0x5143:
        return "Qualcomm";
    case 0x8086:
        return "INTEL";
    default:
        return "unknown " + std::to_string(vendorId);
    }
}

void oxVulkanConfiguration::GetVulkanConfiguration(oxVariant::oxVariantMapImpl& map)
{
    GetVulkanConfiguration(map, kLoaderName);
}

void oxVulkanConfiguration::GetVulkanConfiguration(oxVariant::oxVariantMapImpl& map, const std::string& loaderName)
{
    // Set before anything can fail, so that every early return leaves a version in the map.
    map["version"] = oxVariant("n/a");
    LoaderLibrary library(loaderName);
    if (!library.isOpen())
        return;
    auto getInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(library.symbol("vkGetInstanceProcAddr"));
    if (!getInstanceProcAddr)
        return;
    vk::DispatchLoaderDynamic dispatch;
    dispatch.init(getInstanceProcAddr);

    // Vulkan 1.0 loaders lack this entry point: the probe then ends with "n/a", without extensions
    // or devices.
    if (!dispatch.vkEnumerateInstanceVersion)
        return;
    uint32_t version = 0;
    dispatch.vkEnumerateInstanceVersion(&version);
    map["version"] = oxVariant(VersionText(version));

    if (!dispatch.vkEnumerateInstanceExtensionProperties)
        return;
    std::vector<VkExtensionProperties> extensions;
    VkResult result = VK_INCOMPLETE;
    // The list may change between the call for the count and the call for the data. If it grows
    // from 12 to 13, the second call returns VK_INCOMPLETE and the loop counts anew; if it shrinks
    // to 10, the resize drops the two unused entries.
    while (result == VK_INCOMPLETE) {
        uint32_t count = 0;
        result = dispatch.vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
        if (result != VK_SUCCESS)
            break;
        extensions.resize(count);
        result = dispatch.vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data());
        extensions.resize(std::min<std::size_t>(count, extensions.size()));
    }
    // Other enumeration errors keep what the loader gave: nothing, or the list.
    std::vector<std::string> names;
    // After an error the list stays empty, yet the key is written and the probe goes on. strnlen
    // bounds the read should a name fill its array without a terminator.
    if (result == VK_SUCCESS)
        for (const VkExtensionProperties& extension : extensions)
            names.emplace_back(extension.extensionName, strnlen(extension.extensionName, VK_MAX_EXTENSION_NAME_SIZE));
    map["extensions"] = oxVariant(names);

    if (!dispatch.vkCreateInstance)
        return;
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "OxCore";
    application.applicationVersion = 1;
    application.pEngineName = "OxEngine";
    application.engineVersion = 1;
    // Version 1.0 is enough for the device calls below, and a 1.0 implementation may refuse a
    // higher one. Each device still reports its own version.
    application.apiVersion = VK_MAKE_VERSION(1, 0, 0);
    VkInstanceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    if (dispatch.vkCreateInstance(&createInfo, nullptr, &instance) != VK_SUCCESS || !instance)
        return;
    // Without an instance only the global entry points could be resolved; this second pass adds
    // those for devices and vkDestroyInstance, which the guard below calls.
    dispatch.init(vk::Instance(instance));
    // Declared after the library and the dispatch table, hence destroyed before both: its
    // destructor reads the table by reference and calls into the loaded library.
    const ProbeInstance probeInstance(instance, dispatch);
    if (!dispatch.vkEnumeratePhysicalDevices || !dispatch.vkGetPhysicalDeviceProperties)
        return;
    std::vector<VkPhysicalDevice> devices;
    result = VK_INCOMPLETE;
    while (result == VK_INCOMPLETE) {
        uint32_t count = 0;
        result = dispatch.vkEnumeratePhysicalDevices(instance, &count, nullptr);
        if (result != VK_SUCCESS)
            break;
        devices.resize(count);
        result = dispatch.vkEnumeratePhysicalDevices(instance, &count, devices.data());
        devices.resize(std::min<std::size_t>(count, devices.size()));
    }
    // Unlike "extensions", the "devices" key is not written as an empty list: an error or a
    // machine without devices leaves it untouched.
    if (result != VK_SUCCESS || devices.empty())
        return;
    oxVariant::oxVariantListImpl list;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        dispatch.vkGetPhysicalDeviceProperties(device, &properties);
        oxVariant::oxVariantMapImpl entry;
        entry["api"] = oxVariant(VersionText(properties.apiVersion));
        entry["driver"] = oxVariant(VersionText(properties.driverVersion));
        entry["name"] = oxVariant(
            std::string(properties.deviceName, strnlen(properties.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE)));
        entry["type"] = oxVariant(DeviceTypeText(int32_t(properties.deviceType)));
        entry["vendor"] = oxVariant(VendorText(properties.vendorID));
        list.push_back(oxVariant(entry));
    }
    map["devices"] = oxVariant(list);
}

} // namespace ox
