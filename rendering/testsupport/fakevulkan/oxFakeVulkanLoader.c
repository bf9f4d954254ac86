/* A stand-in Vulkan loader for the device-probe tests. The variable
 * OX_FAKE_VULKAN picks how much of a loader it is:
 *   "v10"        a Vulkan 1.0 loader: no vkEnumerateInstanceVersion
 *   "noinstance" version 1.3.0, three extensions handed out with one
 *                VK_INCOMPLETE answer, and an instance that cannot be made
 *   "devices"    as above, but the instance is made and lists two devices
 * anything else: vkGetInstanceProcAddr finds nothing.
 * The counters tell the tests which instances were made and destroyed. */
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <stdlib.h>
#include <string.h>

/* Default visibility keeps the counters exported even when the library is built with hidden
   symbols. */
__attribute__((visibility("default"))) int oxFakeVulkanInstancesCreated = 0;
__attribute__((visibility("default"))) int oxFakeVulkanInstancesDestroyed = 0;

/* Counts data calls and is never reset, so the extension list grows only once while the library
   stays loaded. */
static int extensionCalls = 0;

/* Read anew on each call, so a changed variable takes effect at once. An unset variable becomes an
   empty string, which matches no mode. */
static const char* mode(void)
{
    const char* value = getenv("OX_FAKE_VULKAN");
    return value ? value : "";
}

/* Vulkan packs the major version from bit 22 and the minor from bit 12, so 1.3.0 is 0x400000 +
   0x3000. */
static VkResult fakeEnumerateInstanceVersion(uint32_t* version)
{
    *version = 0x403000u;
    return VK_SUCCESS;
}

/* A caller following the two-call pattern first hears 2, passes room for 2 and gets two names with
   VK_INCOMPLETE. Asking again it hears 3, and the next data call succeeds. A caller that does not
   loop misses the third name. */
static VkResult fakeEnumerateInstanceExtensionProperties(const char* layer, uint32_t* count,
                                                         VkExtensionProperties* properties)
{
    static const char* const names[] = {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_EXT_debug_utils"};
    (void)layer;
    if (!properties) {
        /* The first round announces two: a third appears before the data call. */
        *count = extensionCalls == 0 ? 2 : 3;
        return VK_SUCCESS;
    }
    uint32_t total = 3;
    ++extensionCalls;
    /* On input the count is the room in the caller's array, so no more than that is written. */
    uint32_t written = *count < total ? *count : total;
    for (uint32_t i = 0; i < written; ++i) {
        memset(&properties[i], 0, sizeof properties[i]);
        strcpy(properties[i].extensionName, names[i]);
    }
    *count = written;
    return written < total ? VK_INCOMPLETE : VK_SUCCESS;
}

static VkResult fakeEnumerateInstanceLayerProperties(uint32_t* count, VkLayerProperties* properties)
{
    (void)properties;
    *count = 0;
    return VK_SUCCESS;
}

/* Outside the "devices" mode this fails before touching the counter or the handle. */
static VkResult fakeCreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator,
                                   VkInstance* instance)
{
    (void)info;
    (void)allocator;
    if (strcmp(mode(), "devices") != 0)
        return VK_ERROR_INITIALIZATION_FAILED;
    /* The counter's address doubles as the instance handle: it is not null, and the functions here
       never dereference it. */
    ++oxFakeVulkanInstancesCreated;
    *instance = (VkInstance)(void*)&oxFakeVulkanInstancesCreated;
    return VK_SUCCESS;
}

/* Nothing was allocated for the instance, so destroying it only counts the call. */
static void fakeDestroyInstance(VkInstance instance, const VkAllocationCallbacks* allocator)
{
    (void)instance;
    (void)allocator;
    ++oxFakeVulkanInstancesDestroyed;
}

static VkResult fakeEnumeratePhysicalDevices(VkInstance instance, uint32_t* count, VkPhysicalDevice* devices)
{
    (void)instance;
    if (!devices) {
        *count = 2;
        return VK_SUCCESS;
    }
    /* Hands out 0x1000 and 0x1001, which are plain markers, not pointers to anything. A caller
       with room for one gets the first and VK_INCOMPLETE. */
    for (uint32_t i = 0; i < *count && i < 2; ++i)
        devices[i] = (VkPhysicalDevice)(uintptr_t)(0x1000 + i);
    return *count < 2 ? VK_INCOMPLETE : VK_SUCCESS;
}

static void fakeGetPhysicalDeviceProperties(VkPhysicalDevice device, VkPhysicalDeviceProperties* properties)
{
    memset(properties, 0, sizeof *properties);
    /* The handle value picks the description; whatever is not the first device is described as the
       second. */
    if ((uintptr_t)device == 0x1000) {
        properties->apiVersion = 0x403000u;
        /* Packed in Vulkan's own layout, this reads as 2.7.11. */
        properties->driverVersion = (2u << 22) | (7u << 12) | 11u;
        properties->vendorID = 0x1AE0;
        /* One past VK_PHYSICAL_DEVICE_TYPE_CPU, the highest device type Vulkan names, so a probe
           must cope with a type it does not know. */
        properties->deviceType = (VkPhysicalDeviceType)5;
        strcpy(properties->deviceName, "Odd device");
    } else {
        properties->apiVersion = 0x400000u;
        properties->driverVersion = 0;
        properties->vendorID = 0x10DE;
        properties->deviceType = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
        strcpy(properties->deviceName, "Second device");
    }
}

/* The entry point through which the static functions above are reached. The instance is ignored,
   so a lookup gives the same answer before and after one is created. */
__attribute__((visibility("default"))) PFN_vkVoidFunction vkGetInstanceProcAddr(VkInstance instance,
                                                                               const char* name)
{
    const char* m = mode();
    (void)instance;
    if (strcmp(m, "v10") != 0 && strcmp(m, "noinstance") != 0 && strcmp(m, "devices") != 0)
        return NULL;
    /* A null result here is how an application recognises a Vulkan 1.0 loader. */
    if (strcmp(name, "vkEnumerateInstanceVersion") == 0)
        return strcmp(m, "v10") == 0 ? NULL : (PFN_vkVoidFunction)fakeEnumerateInstanceVersion;
    if (strcmp(name, "vkEnumerateInstanceExtensionProperties") == 0)
        return (PFN_vkVoidFunction)fakeEnumerateInstanceExtensionProperties;
    if (strcmp(name, "vkEnumerateInstanceLayerProperties") == 0)
        return (PFN_vkVoidFunction)fakeEnumerateInstanceLayerProperties;
    if (strcmp(name, "vkCreateInstance") == 0)
        return (PFN_vkVoidFunction)fakeCreateInstance;
    if (strcmp(name, "vkDestroyInstance") == 0)
        return (PFN_vkVoidFunction)fakeDestroyInstance;
    if (strcmp(name, "vkEnumeratePhysicalDevices") == 0)
        return (PFN_vkVoidFunction)fakeEnumeratePhysicalDevices;
    if (strcmp(name, "vkGetPhysicalDeviceProperties") == 0)
        return (PFN_vkVoidFunction)fakeGetPhysicalDeviceProperties;
    /* Names not listed above give null, as for an unsupported command. */
    return NULL;
}
