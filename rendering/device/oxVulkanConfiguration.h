#pragma once

#include "rendering/oxRenderingApi.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <string>

namespace ox {

// The machine's Vulkan support for the hardware report: the loader's instance
// version, its instance extensions and every physical device. Nothing of
// Vulkan is linked: the loader library is opened at run time and every entry
// point resolved through it, so machines without Vulkan run unchanged.
class OX_RENDERING_API oxVulkanConfiguration {
public:
    static constexpr const char* kLoaderName = "libvulkan.so.1";

    // Adds or overwrites "version" ("n/a" without a usable loader),
    // "extensions" and "devices" (maps with "api", "driver", "name", "type",
    // "vendor"). A missing piece ends the probe quietly with what was gathered.
    static void GetVulkanConfiguration(oxVariant::oxVariantMapImpl& map);
    // The same through another loader library (tests, other installs).
    static void GetVulkanConfiguration(oxVariant::oxVariantMapImpl& map, const std::string& loaderName);

    // major.minor.patch of a packed Vulkan version.
    static std::string VersionText(uint32_t version);
    // "Other", "IntegratedGpu", "DiscreteGpu", "VirtualGpu", "Cpu", else "invalid".
    static std::string DeviceTypeText(int32_t type);
    // The maker of the low 16 bits, else "unknown " and the whole identifier in decimal.
    static std::string VendorText(uint32_t vendorId);
};

} // namespace ox
