/*
 * Checks the hardware report from its parts up to the whole. Byte counts, processor and adapter
 * maps and the Linux system classes get prepared input, so exact values can be expected. The full
 * report runs on the real machine inside a fixture that initializes the system utilities once for
 * the suite, and there the test mostly compares keys, types and relations between values, since
 * the contents differ per machine.
 */
#include "system/detail/oxByteSizeText.h"
#include "system/linux/detail/oxHardwareReportLinux.h"
#include "system/oxSystemUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using ox::oxSystemUtils;
using ox::oxVariant;
using Map = ox::oxVariant::oxVariantMapImpl;

class HardwareReport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { oxSystemUtils::InitializeSystemUtils(); }
    static void TearDownTestSuite() { oxSystemUtils::TerminateSystemUtils(); }
};

TEST(HardwareReportTexts, ByteSizes)
{
    struct Row {
        uint64_t bytes;
        const char* text;
    };
    // The unit is chosen before rounding: 1048575 bytes are just under 1024k and read "1024k", not
    // "1M". One decimal is shown unless it is zero, so 1536 gives "1.5k" and 99.96 GiB rounds to
    // "100G".
    const Row rows[] = {
        {8589934592ull, "8G"},  {2684354560ull, "2.5G"},
        {536870912ull, "512M"}, {1536, "1.5k"},
        {1000, "1000"},         {0, "0"},
        {1023, "1023"},         {1024, "1k"},
        {1048575, "1024k"},     {107331915776ull, "100G"}, // 99.96 GiB
    };
    for (const Row& row : rows)
        EXPECT_EQ(ox::impl::ByteSizeText(row.bytes), row.text) << "bytes " << row.bytes;
    EXPECT_EQ(ox::impl::SignedByteSizeText(-1), "-1");
    // The sign is kept and the size is scaled as for a positive number.
    EXPECT_EQ(ox::impl::SignedByteSizeText(-1536), "-1.5k");
}

TEST(HardwareReportTexts, ProcessorAndAdapterMaps)
{
    oxSystemUtils::CPUInfo cpu(oxSystemUtils::CPUInfo::Registers{});
    using Set = oxSystemUtils::CPUInfo::InstructionSet;
    // Set by hand and out of alphabetical order, so the sorting check below does not depend on the
    // processor running the test.
    cpu.mInstructionSets = {Set::SSSE3, Set::AVX2, Set::SSE4_2, Set::AVX};
    const Map map = cpu.toVariantMap();
    ASSERT_EQ(map.getValue("instructionsets").getType(), oxVariant::STRINGLIST);
    const std::vector<std::string> sets = map.getValue("instructionsets").getStringList();
    EXPECT_TRUE(std::is_sorted(sets.begin(), sets.end()));
    EXPECT_EQ(sets.size(), 4u);
    EXPECT_EQ(map.getValue("ishypervisor").getType(), oxVariant::BOOL);
    EXPECT_TRUE(map.contains("disabledinstructionsets"));

    oxSystemUtils::DirectXDeviceInfo adapter;
    adapter.mDescription = "Card";
    // Without memory sizes the description stays bare, with no empty brackets behind it.
    EXPECT_EQ(adapter.toVariantMap().getValue("description"), oxVariant("Card"));
    // 8589934592 is 8 * 1024^3, which reads "8G" in the description plus a "B". The separate map
    // entry keeps the plain byte count.
    adapter.mDedicatedVideoMemory = 8589934592ull;
    adapter.mSharedSystemMemory = 17179869184ull;
    const Map described = adapter.toVariantMap();
    EXPECT_EQ(described.getValue("description"),
              oxVariant("Card (8GB of Dedicated Video RAM, 16GB of Shared System RAM)"));
    EXPECT_EQ(described.getValue("dedicatedmemory"), oxVariant(int64_t(8589934592ll)));
    EXPECT_EQ(described.getValue("dedicatedsystemmemory"), oxVariant(0));
}

TEST(HardwareReportSources, LinuxClassesFromPreparedFiles)
{
    // The process id in the name keeps test runs at the same time apart.
    const std::filesystem::path dmi =
        std::filesystem::path(::testing::TempDir()) / ("oxdmi_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dmi);
    // The line break at the end must not reach the report, as the expected value has none.
    std::ofstream(dmi / "sys_vendor") << "Maker Inc.\n";
    std::ofstream(dmi / "product_name") << "Box 9\n";
    // 16384 kB * 1024 = 16777216 bytes, reported as a string. The last argument leaves out the
    // values that identify a person or computer.
    const oxVariant::oxVariantListImpl anonymous =
        ox::impl::ComputerSystemClass(dmi.string(), "MemTotal:       16384 kB\n", true);
    ASSERT_EQ(anonymous.size(), 1u);
    const Map& system = anonymous[0].getMap();
    EXPECT_EQ(system.getValue("Manufacturer"), oxVariant("Maker Inc."));
    EXPECT_EQ(system.getValue("Model"), oxVariant("Box 9"));
    EXPECT_EQ(system.getValue("TotalPhysicalMemory"), oxVariant("16777216"));
    EXPECT_FALSE(system.contains("SystemFamily")) << "a missing value is left out";
    for (const char* personal : {"Domain", "UserName", "Name"})
        EXPECT_FALSE(system.contains(personal)) << personal;
    const Map full = ox::impl::ComputerSystemClass(dmi.string(), "", false)[0].getMap();
    EXPECT_EQ(full.getValue("Name"), oxVariant(oxSystemUtils::GetLocalComputerName()));
    std::filesystem::remove_all(dmi);

    // Caption comes from PRETTY_NAME and not from NAME, with the quotes removed.
    const Map os = ox::impl::OperatingSystemClass("NAME=Debian\nPRETTY_NAME=\"Debian 12\"\nVERSION_ID=\"12\"\n",
                                                  "6.1.0", "x86_64")[0]
                       .getMap();
    EXPECT_EQ(os.getValue("Caption"), oxVariant("Debian 12"));
    EXPECT_EQ(os.getValue("Version"), oxVariant("12"));
    EXPECT_EQ(os.getValue("BuildNumber"), oxVariant("6.1.0"));
    EXPECT_EQ(os.getValue("OSArchitecture"), oxVariant("64-bit"));

    // Two logical processors share physical id 0, so they form one package and one entry. The
    // clock line appears in the first block alone.
    const std::string cpuinfo = "processor\t: 0\nphysical id\t: 0\ncpu family\t: 6\nmodel\t\t: 158\n"
                                "model name\t: Chip X\nstepping\t: 10\ncpu MHz\t\t: 2400.5\n\n"
                                "processor\t: 1\nphysical id\t: 0\ncpu family\t: 6\nmodel\t\t: 158\n"
                                "model name\t: Chip X\nstepping\t: 10\n\n";
    // With 0 as the last argument the clock comes from the text, and 2400.5 rounds to 2401. A
    // nonzero value takes precedence and is divided by 1000: 3500000 gives 3500.
    const oxVariant::oxVariantListImpl processors = ox::impl::ProcessorClass(cpuinfo, "x86_64", 0);
    ASSERT_EQ(processors.size(), 1u) << "one entry per package";
    EXPECT_EQ(processors[0].getMap().getValue("Name"), oxVariant("Chip X"));
    EXPECT_EQ(processors[0].getMap().getValue("Caption"), oxVariant("x86_64 Family 6 Model 158 Stepping 10"));
    EXPECT_EQ(processors[0].getMap().getValue("MaxClockSpeed"), oxVariant(2401));
    EXPECT_EQ(ox::impl::ProcessorClass(cpuinfo, "x86_64", 3500000)[0].getMap().getValue("MaxClockSpeed"),
              oxVariant(3500));

    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(ox::impl::VideoControllerClass("/nonexistent/drm").empty());
    // The country stands between the underscore and the next "." or "@". A locale without an
    // underscore has none.
    EXPECT_EQ(ox::impl::CountryOfLocale("fr_CA.UTF-8"), "CA");
    EXPECT_EQ(ox::impl::CountryOfLocale("de_DE@euro"), "DE");
    EXPECT_EQ(ox::impl::CountryOfLocale("C.UTF-8"), "");
    EXPECT_EQ(ox::impl::CountryOfLocale("POSIX"), "");
}

TEST_F(HardwareReport, KeysTypesAndRepeatedCalls)
{
    Map report;
    // Entries under keys the report does not use must survive the call.
    report["mine"] = oxVariant("stays");
    report["DirectX Devices"] = oxVariant(5); // another type is replaced by a list
    oxSystemUtils::GenerateHardwareReport(report, true);
    EXPECT_EQ(report.getValue("mine"), oxVariant("stays"));
    EXPECT_EQ(report.getValue("CPU").getType(), oxVariant::MAP);
    EXPECT_EQ(report.getValue("RAM").getType(), oxVariant::STRING);
    EXPECT_EQ(report.getValue("RAM").getString().back(), 'B');
    EXPECT_EQ(report.getValue("LogicalCore"), oxVariant(oxSystemUtils::GetIdealThreadCount()));
    EXPECT_EQ(report.getValue("OS"), oxVariant(oxSystemUtils::GetOSInfo()));
    ASSERT_EQ(report.getValue("DirectX Devices").getType(), oxVariant::LIST);
    EXPECT_EQ(report.getValue("Registry").getMap().getValue("LogPixels").getType(), oxVariant::UNKNOWN);
    EXPECT_TRUE(report.getValue("Registry").getMap().contains("UiLanguages"));
    EXPECT_TRUE(report.contains("Country"));
    EXPECT_EQ(report.getValue("thirdparty").getType(), oxVariant::MAP);

    // Held in a variable so that the map reference taken from it stays valid for the checks below.
    const oxVariant wmicValue = report.getValue("Wmic");
    const Map& wmic = wmicValue.getMap();
    for (const char* key : {"Win32_VideoController", "Win32_ComputerSystem", "Win32_OperatingSystem", "Win32_Processor",
                            "Win32_DesktopMonitor"})
        EXPECT_EQ(wmic.getValue(key).getType(), oxVariant::LIST) << key;
    const oxVariant systems = wmic.getValue("Win32_ComputerSystem");
    // The filter that leaves out personal values has to work through the whole report, not just in
    // the single class tested above.
    for (const oxVariant& system : systems.getList())
        for (const char* personal : {"Domain", "UserName", "Name"})
            EXPECT_FALSE(system.getMap().contains(personal)) << personal;

    // May be 0 on a machine without a graphics adapter; the comparisons hold then too.
    const size_t adapters = report.getValue("DirectX Devices").getList().size();
    EXPECT_EQ(adapters, oxSystemUtils::GetDirectXDevices().size());
    // The second call fills the same report: adapters are added to the list already there, while
    // the Wmic entry is replaced by the unfiltered one.
    oxSystemUtils::GenerateHardwareReport(report, false);
    EXPECT_EQ(report.getValue("DirectX Devices").getList().size(), 2 * adapters) << "adapters are appended";
    const oxVariant fullWmic = report.getValue("Wmic");
    // Equal addresses show that both calls return the same stored object.
    EXPECT_EQ(&oxSystemUtils::GetWmicInfo(false), &oxSystemUtils::GetWmicInfo(false)) << "gathered once";
    EXPECT_EQ(fullWmic.getMap(), oxSystemUtils::GetWmicInfo(false));
}

} // namespace
