#include "rendering/device/oxVulkanConfiguration.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

using ox::oxVariant;

// Runs the probe on the stand-in loader in the given mode, keeping the loader
// loaded meanwhile so that its counters can be read afterwards.
class FakeLoaderRun {
public:
    explicit FakeLoaderRun(const char* mode)
    {
        // The mode must be set before the library is opened and probed; the final 1 replaces a
        // value that is already there.
        setenv("OX_FAKE_VULKAN", mode, 1);
        // This handle is a reference of its own, so the library stays loaded even if the probe
        // closes the one it opened.
        mHandle = dlopen(OX_FAKE_VULKAN_LOADER, RTLD_NOW | RTLD_LOCAL);
        ox::oxVulkanConfiguration::GetVulkanConfiguration(map, OX_FAKE_VULKAN_LOADER);
    }
    ~FakeLoaderRun()
    {
        if (mHandle)
            dlclose(mHandle);
        unsetenv("OX_FAKE_VULKAN");
    }
    int counter(const char* name) const
    {
        // A library that did not open, or an unknown name, gives -1, which differs from the
        // expected counts 0 and 1 and so fails the check instead of passing as "nothing happened".
        const int* value = mHandle ? static_cast<const int*>(dlsym(mHandle, name)) : nullptr;
        return value ? *value : -1;
    }

    oxVariant::oxVariantMapImpl map;

private:
    void* mHandle = nullptr;
};

} // namespace

TEST(VulkanProbeTexts, VersionTypeAndVendorTexts)
{
    struct Row {
        const char* name;
        std::string actual;
        const char* expected;
    };
    using V = ox::oxVulkanConfiguration;
    // Versions are packed as major from bit 22, minor from bit 12 and patch in the low 12 bits:
    // 0x403000 is (1 << 22) | (3 << 12), so 1.3.0. Makers are matched on the low 16 bits, 0x18086
    // giving 0x8086, but an unknown vendor is printed from the whole number: 0x10005 is 65541.
    const Row rows[] = {
        {"loader 1.3.0", V::VersionText(0x403000), "1.3.0"},
        {"1.0.0", V::VersionText(0x400000), "1.0.0"},
        {"all fields", V::VersionText((2u << 22) | (7u << 12) | 11u), "2.7.11"},
        {"zero", V::VersionText(0), "0.0.0"},
        {"type other", V::DeviceTypeText(0), "Other"},
        {"type integrated", V::DeviceTypeText(1), "IntegratedGpu"},
        {"type discrete", V::DeviceTypeText(2), "DiscreteGpu"},
        {"type virtual", V::DeviceTypeText(3), "VirtualGpu"},
        {"type cpu", V::DeviceTypeText(4), "Cpu"},
        {"type 5", V::DeviceTypeText(5), "invalid"},
        {"type negative", V::DeviceTypeText(-1), "invalid"},
        {"AMD", V::VendorText(0x1002), "AMD"},
        {"ImgTec", V::VendorText(0x1010), "ImgTec"},
        {"NVIDIA", V::VendorText(0x10DE), "NVIDIA"},
        {"ARM", V::VendorText(0x13B5), "ARM"},
        {"Qualcomm", V::VendorText(0x5143), "Qualcomm"},
        {"INTEL", V::VendorText(0x8086), "INTEL"},
        {"high bits are ignored for the makers", V::VendorText(0x18086), "INTEL"},
        {"unknown vendor", V::VendorText(0x1AE0), "unknown 6880"},
        {"Mesa's vendor id, whole", V::VendorText(0x10005), "unknown 65541"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << "case " << row.name;
}

TEST(VulkanProbe, MissingLoaderGivesOnlyNotAvailable)
{
    oxVariant::oxVariantMapImpl map;
    map["extensions"] = oxVariant("kept from before");
    ox::oxVulkanConfiguration::GetVulkanConfiguration(map, "libox-no-such-vulkan.so.1");
    EXPECT_EQ(map["version"].toString(), "n/a");
    EXPECT_EQ(map["extensions"].toString(), "kept from before");
    EXPECT_FALSE(map.contains("devices"));
}

TEST(VulkanProbe, StopsQuietlyAtEachMissingPiece)
{
    {
        FakeLoaderRun run("nothing");
        EXPECT_EQ(run.map["version"].toString(), "n/a");
        EXPECT_FALSE(run.map.contains("extensions"));
    }
    {
        FakeLoaderRun run("v10");
        EXPECT_EQ(run.map["version"].toString(), "n/a");
        EXPECT_FALSE(run.map.contains("extensions"));
    }
    {
        FakeLoaderRun run("noinstance");
        EXPECT_EQ(run.map["version"].toString(), "1.3.0");
        EXPECT_EQ(run.map["extensions"].toStringList(),
                  (std::vector<std::string>{"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_EXT_debug_utils"}))
            << "the incomplete answer is asked again";
        // Version and extensions are read without an instance, so they survive its failure; only
        // the device list depends on it.
        EXPECT_FALSE(run.map.contains("devices"));
        EXPECT_EQ(run.counter("oxFakeVulkanInstancesCreated"), 0);
    }
}

TEST(VulkanProbe, DevicesAreListedAndTheInstanceDestroyed)
{
    FakeLoaderRun run("devices");
    const auto devices = run.map["devices"].toList();
    // A fatal check, because the lines below index both entries.
    ASSERT_EQ(devices.size(), 2u);
    const auto first = devices[0].toMap();
    EXPECT_EQ(first.getValue("api").toString(), "1.3.0");
    EXPECT_EQ(first.getValue("driver").toString(), "2.7.11");
    EXPECT_EQ(first.getValue("name").toString(), "Odd device");
    EXPECT_EQ(first.getValue("type").toString(), "invalid");
    EXPECT_EQ(first.getValue("vendor").toString(), "unknown 6880");
    const auto second = devices[1].toMap();
    EXPECT_EQ(second.getValue("type").toString(), "DiscreteGpu");
    EXPECT_EQ(second.getValue("vendor").toString(), "NVIDIA");
    EXPECT_EQ(run.counter("oxFakeVulkanInstancesCreated"), 1);
    EXPECT_EQ(run.counter("oxFakeVulkanInstancesDestroyed"), 1);
}

TEST(VulkanProbe, LavapipeIsListedAsACpuDevice)
{
    oxVariant::oxVariantMapImpl map;
    ox::oxVulkanConfiguration::GetVulkanConfiguration(map);
    ASSERT_NE(map["version"].toString(), "n/a") << "libvulkan1 is a build dependency";
    EXPECT_EQ(map["version"].toString().substr(0, 2), "1.");
    bool lavapipe = false;
    for (const oxVariant& device : map["devices"].toList()) {
        const auto entry = device.toMap();
        // Other devices of the machine are passed over; the flag makes an empty list fail rather
        // than pass unchecked.
        if (entry.getValue("name").toString().find("llvmpipe") == std::string::npos)
            continue;
        lavapipe = true;
        EXPECT_EQ(entry.getValue("type").toString(), "Cpu");
        EXPECT_EQ(entry.getValue("vendor").toString(), "unknown 65541");
    }
    EXPECT_TRUE(lavapipe) << "mesa-vulkan-drivers is a build dependency";
}
