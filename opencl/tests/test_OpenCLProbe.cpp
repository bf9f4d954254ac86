/*
 * Checks the probe from start to stop, the device snapshot and the parsing helpers. ProbeStarted
 * holds one counted start for a scope, and the tests nest or end such scopes to see when the run
 * time is loaded and unloaded. The start count and library name are shared by the whole process,
 * so each test has to leave them as it found them. Several tests need an installed ICD loader, and
 * one needs a pocl CPU device.
 */
#include "opencl/detail/oxCLRuntimeLibrary.h"
#include "opencl/oxCLConfiguration.h"
#include "opencl/oxOpenCL.h"
#include "opencl/oxOpenCLVersion.h"

#include "platform/clew/clew.h"

#include "system/oxStringUtils.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using ox::opencl::CLDevice;
using ox::opencl::oxCLConfiguration;

// Starts the probe for the scope, over the given run-time library (empty: the ICD loader).
class ProbeStarted {
public:
    // The name has to be set before the start, because the first start copies it; a nested start
    // leaves the copy as it is.
    explicit ProbeStarted(const std::string& library = std::string())
    {
        ox::opencl::detail::setRuntimeLibrary(library);
        ox::opencl::initializeOpenCLLibrary();
    }
    // Stops first, then clears the name, so that a later start without a name gets the default
    // loader.
    ~ProbeStarted()
    {
        ox::opencl::finalizeOpenCLLibrary();
        ox::opencl::detail::setRuntimeLibrary(std::string());
    }
};

// Needs a list with at least one entry, and the result refers into out, which has to outlive it.
const ox::oxVariant::oxVariantMapImpl& firstEntry(const ox::oxVariant& out)
{
    return out.getList().begin()->getMap();
}

TEST(OpenCLProbe, WithoutTheRunTimeNothingIsListed)
{
    {
        // No start has happened in this scope, so the constructor finds no support and returns
        // before any OpenCL call.
        const oxCLConfiguration configuration;
        EXPECT_FALSE(configuration.hasOpenCLSupport()) << "not started";
        EXPECT_TRUE(configuration.getDevices().empty());
    }
    const ProbeStarted started("libOpenCL-that-is-not-there.so.1");
    EXPECT_FALSE(ox::opencl::HasOpenCLSupport());
    const oxCLConfiguration configuration;
    EXPECT_FALSE(configuration.hasOpenCLSupport());
    EXPECT_TRUE(configuration.getDevices().empty());
    // Begins with a text so that the check below proves toVariant clears old content.
    ox::oxVariant out("stale");
    configuration.toVariant(out);
    EXPECT_TRUE(out.isNull()) << "an unknown value";
}

TEST(OpenCLProbe, NestedStartUpsLoadOnceAndTheLastStopUnloads)
{
    const ProbeStarted outer;
    ASSERT_TRUE(ox::opencl::HasOpenCLSupport()) << "the ICD loader is installed";
    {
        // Were the run time opened again, this name would fail it.
        const ProbeStarted inner("libOpenCL-that-is-not-there.so.1");
        EXPECT_TRUE(ox::opencl::HasOpenCLSupport());
        EXPECT_TRUE(clewIsLoaded());
    }
    EXPECT_TRUE(ox::opencl::HasOpenCLSupport()) << "only the last stop unloads";
    // Takes the count from 1 to 0 while outer still lives, so this is the last stop and the
    // library is closed.
    ox::opencl::finalizeOpenCLLibrary();
    EXPECT_FALSE(ox::opencl::HasOpenCLSupport());
    EXPECT_FALSE(clewIsLoaded());
    // Brings the count back to 1; without it the destructor of outer would stop a probe that is
    // not started.
    ox::opencl::initializeOpenCLLibrary(); // for the outer scope's stop
}

// A start that asks nothing loads nothing; the first question loads the
// library named when the probe started, whatever is named after.
TEST(OpenCLProbe, TheRunTimeOpensAtTheFirstQuestionWithTheNameOfTheStart)
{
    {
        const ProbeStarted started;
        EXPECT_FALSE(clewIsLoaded()) << "the start alone loads nothing";
        EXPECT_TRUE(ox::opencl::HasOpenCLSupport());
        EXPECT_TRUE(clewIsLoaded());
    }
    EXPECT_FALSE(clewIsLoaded()) << "the last stop unloads";
    EXPECT_FALSE(ox::opencl::HasOpenCLSupport()) << "and a question after it loads nothing";
    EXPECT_FALSE(clewIsLoaded());
    {
        const ProbeStarted started("libOpenCL-that-is-not-there.so.1");
        // Renames the library between the start and the first question. If the question read the
        // new name, the default loader would open and the check below would fail.
        ox::opencl::detail::setRuntimeLibrary(std::string());
        EXPECT_FALSE(ox::opencl::HasOpenCLSupport()) << "the start's name is the one opened";
        ox::opencl::detail::setRuntimeLibrary("libOpenCL-that-is-not-there.so.1");
    }
    // The stop above cleared the record of the failed opening, so this start tries again, now with
    // the default loader.
    const ProbeStarted again;
    EXPECT_TRUE(ox::opencl::HasOpenCLSupport()) << "a new start opens it again";
}

TEST(OpenCLProbe, PoclCpuDeviceIsListedWithItsProperties)
{
    const ProbeStarted started;
    const oxCLConfiguration configuration;
    ASSERT_TRUE(configuration.hasOpenCLSupport());
    // Points into the list held by configuration, which therefore has to live as long as the
    // pointer is used. With several CPU devices the last one is taken.
    const CLDevice* pocl = nullptr;
    for (const CLDevice& device : configuration.getDevices())
        if (device.types.count("CPU"))
            pocl = &device;
    ASSERT_NE(pocl, nullptr) << "pocl offers the CPU";
    EXPECT_EQ(pocl->version.rfind("OpenCL ", 0), 0u) << pocl->version;
    // "OpenCL " is 7 characters long, so for "OpenCL 3.0 pocl" the text from position 7 has to
    // begin with "3.0 ". The closing blank makes sure the minor number was read whole.
    const std::string numbers = std::to_string(pocl->versionMajor) + "." + std::to_string(pocl->versionMinor) + " ";
    EXPECT_EQ(pocl->version.substr(7, numbers.size()), numbers) << "numbers read from " << pocl->version;
    EXPECT_GE(pocl->versionMajor, 1);
    EXPECT_GT(pocl->computeUnits, 0);
    EXPECT_GT(pocl->memory, 0u);
    EXPECT_FALSE(pocl->name.empty());
    std::string trimmed = pocl->name;
    EXPECT_EQ(ox::oxStringUtils::trim(trimmed), pocl->name);
    EXPECT_FALSE(pocl->extensions.empty());
    EXPECT_TRUE(pocl->fullProfile);

    ox::oxVariant out;
    configuration.toVariant(out);
    ASSERT_EQ(out.getType(), ox::oxVariant::LIST);
    ASSERT_EQ(out.getList().size(), configuration.getDevices().size());
    const auto& map = firstEntry(out);
    for (const char* key : {"memory", "computeunit", "frequency", "version", "name", "driverversion", "extensions",
                            "fullprofile", "imgsupport", "types"})
        EXPECT_TRUE(map.contains(key)) << key;
    // The exact count catches a key added to the report without being listed above.
    EXPECT_EQ(map.size(), 10u) << "handles and version numbers stay out";
    const CLDevice& first = configuration.getDevices().front();
    EXPECT_EQ(map.find("name")->second.getString(), first.vendor + " " + first.name);
}

TEST(OpenCLProbe, AnEmptyVendorFolderGivesSupportAndNoDevice)
{
    ox::test::oxTestTempDir vendors("oxclvendors");
    // Set before the probe starts, so that the loader opened in the scope below looks for vendors
    // in the empty folder.
    setenv("OCL_ICD_VENDORS", vendors.path().c_str(), 1);
    {
        // The inner scope stops the probe before the variable is removed again.
        const ProbeStarted started;
        const oxCLConfiguration configuration;
        EXPECT_TRUE(configuration.hasOpenCLSupport());
        EXPECT_TRUE(configuration.getDevices().empty());
        ox::oxVariant out;
        configuration.toVariant(out);
        EXPECT_EQ(out.getType(), ox::oxVariant::LIST);
        EXPECT_TRUE(out.getList().empty());
    }
    unsetenv("OCL_ICD_VENDORS");
}

TEST(OpenCLProbe, VersionTextsAndTypeBits)
{
    struct Row {
        const char* text;
        int32_t major;
        int32_t minor;
    };
    // The rows cover a usual text, a doubled blank, a missing number, three number parts, and a
    // major number too large for 32 bits beside a valid minor one.
    for (const Row& row : {Row{"OpenCL 1.2 pocl 3.1", 1, 2}, Row{"OpenCL  3.0", 3, 0}, Row{"OpenCL", 0, 0},
                           Row{"OpenCL 1.2.3 x", 0, 0}, Row{"OpenCL 99999999999.1", 0, 1}}) {
        int32_t major = 0, minor = 0;
        CLDevice::ParseVersion(row.text, major, minor);
        EXPECT_EQ(major, row.major) << "case " << row.text;
        EXPECT_EQ(minor, row.minor) << "case " << row.text;
    }
    // The set is sorted by name, so DEFAULT comes first and GPU last, whatever the order of the
    // bits.
    const auto types = CLDevice::TypeNames(CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT);
    EXPECT_EQ(std::string(*types.begin()), "DEFAULT");
    EXPECT_EQ(std::string(*types.rbegin()), "GPU");
    EXPECT_EQ(std::string(ox::oxOpenCL::Version::GetDescStringMajorMinorReleaseRevisionDate()), "3.0.0.9799 2020-3");
}

} // namespace
