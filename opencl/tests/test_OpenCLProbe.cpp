#include "opencl/detail/oxCLRuntime.h"
#include "opencl/oxCLConfiguration.h"
#include "opencl/oxOpenCL.h"
#include "opencl/oxOpenCLVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ox::opencl::CLDevice;
using ox::opencl::oxCLConfiguration;

TEST(OpenCLProbe, WithoutTheRunTimeNothingIsListed)
{
    const oxCLConfiguration configuration;
    EXPECT_FALSE(configuration.hasOpenCLSupport());
    EXPECT_TRUE(configuration.getDevices().empty());
    ox::oxVariant out("stale");
    configuration.toVariant(out);
    EXPECT_TRUE(out.isNull());

    EXPECT_FALSE(ox::opencl::detail::loadRuntime("libOpenCL-that-is-not-there.so.1"));
    EXPECT_FALSE(ox::opencl::HasOpenCLSupport());
}

TEST(OpenCLProbe, StartUpNestsAndTheLastStopUnloads)
{
    ox::opencl::initializeOpenCLLibrary();
    ox::opencl::initializeOpenCLLibrary();
    ASSERT_TRUE(ox::opencl::HasOpenCLSupport()) << "the ICD loader is installed";
    ox::opencl::finalizeOpenCLLibrary();
    EXPECT_TRUE(ox::opencl::HasOpenCLSupport());
    ox::opencl::finalizeOpenCLLibrary();
    EXPECT_FALSE(ox::opencl::HasOpenCLSupport());
}

TEST(OpenCLProbe, PoclDevicesAreListedWithTheirProperties)
{
    ox::opencl::initializeOpenCLLibrary();
    {
        const oxCLConfiguration configuration;
        ASSERT_TRUE(configuration.hasOpenCLSupport());
        ASSERT_FALSE(configuration.getDevices().empty()) << "pocl offers the CPU";
        const CLDevice& device = configuration.getDevices().front();
        EXPECT_EQ(device.version.rfind("OpenCL ", 0), 0u) << device.version;
        EXPECT_GE(device.versionMajor, 1);
        EXPECT_GT(device.computeUnits, 0);
        EXPECT_GT(device.memory, 0u);
        EXPECT_EQ(device.types.count("CPU"), 1u);

        ox::oxVariant out;
        configuration.toVariant(out);
        ASSERT_EQ(out.getType(), ox::oxVariant::LIST);
        ASSERT_EQ(out.getList().size(), configuration.getDevices().size());
        const ox::oxVariant& first = *out.getList().begin();
        ASSERT_EQ(first.getType(), ox::oxVariant::MAP);
        const ox::oxVariant::oxVariantMapImpl& map = first.getMap();
        for (const char* key : {"memory", "computeunit", "frequency", "version", "name", "driverversion", "extensions",
                                "fullprofile", "imgsupport", "types"})
            EXPECT_TRUE(map.contains(key)) << key;
        EXPECT_EQ(map.find("name")->second.getString(), device.vendor + " " + device.name);
    }
    ox::opencl::finalizeOpenCLLibrary();
}

TEST(OpenCLProbe, VersionTextsAndTypeBits)
{
    struct Row {
        const char* text;
        int32_t major;
        int32_t minor;
    };
    for (const Row& row : {Row{"OpenCL 1.2 pocl 3.1", 1, 2}, Row{"OpenCL  3.0", 3, 0}, Row{"OpenCL", 0, 0},
                           Row{"OpenCL 1.2.3 x", 0, 0}, Row{"OpenCL 99999999999.1", 0, 1}}) {
        int32_t major = 0, minor = 0;
        CLDevice::ParseVersion(row.text, major, minor);
        EXPECT_EQ(major, row.major) << "case " << row.text;
        EXPECT_EQ(minor, row.minor) << "case " << row.text;
    }
    const auto types = CLDevice::TypeNames(ox::opencl::detail::kDeviceTypeGpu | ox::opencl::detail::kDeviceTypeDefault);
    EXPECT_EQ(std::string(*types.begin()), "DEFAULT");
    EXPECT_EQ(std::string(*types.rbegin()), "GPU");
    EXPECT_EQ(std::string(ox::oxOpenCL::Version::GetDescStringMajorMinorReleaseRevisionDate()), "3.0.0.9799 2020-3");
}

} // namespace
