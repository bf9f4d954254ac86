/*
 * Checks the processor, machine, clock, UUID, random and version queries of oxSystemUtils,
 * together with the Linux helpers in ox::impl. Most CPU tests feed hand-built register sets to
 * CPUInfo, so their results do not depend on the host; one reads the real processor. Tests on the
 * SystemUtils fixture run between initialization and termination of the string and system
 * utilities, while the plain tests call their subjects without that setup. The environment, the
 * time locale and the random generator belong to the whole process, so the tests that change them
 * put them back.
 */
#include "system/oxStringUtils.h"
#include "system/oxSystemUtils.h"
#include "system/linux/detail/oxSystemUtilsLinux.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

using ox::oxSystemUtils;
using ox::oxVariant;
using CPUInfo = oxSystemUtils::CPUInfo;
using Set = CPUInfo::InstructionSet;

namespace {

class SystemUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The string utilities come up before the system utilities and go down after them, so they
        // are present for the whole life of the latter.
        ox::oxStringUtils::InitializeStringUtils();
        oxSystemUtils::InitializeSystemUtils();
    }
    void TearDown() override
    {
        oxSystemUtils::TerminateSystemUtils();
        ox::oxStringUtils::TerminateStringUtils();
    }
};

// Registers of a processor that reports everything of interest.
CPUInfo::Registers fakeProcessor(const char* vendor, uint32_t ecx1, uint32_t edx1, uint32_t ebx7, uint32_t ecx81,
                                 uint64_t xcr0)
{
    // Each entry holds EAX, EBX, ECX and EDX in that order, and its index in the vector is the
    // leaf number.
    CPUInfo::Registers r;
    // Eight entries cover basic leaves 0 to 7. Leaves not filled in below stay zero, which reads
    // as "no feature".
    r.basic.resize(8, {0, 0, 0, 0});
    // For "AuthenticAMD" the words are v[0] = "Auth", v[1] = "enti" and v[2] = "cAMD". ECX comes
    // before EDX in the entry, which is why v[2] is stored ahead of v[1].
    uint32_t v[3];
    std::memcpy(v, vendor, 12);
    r.basic[0] = {7, v[0], v[2], v[1]}; // EBX, EDX, ECX hold the vendor in that order
    r.basic[1] = {0, 0, ecx1, edx1};
    r.basic[7] = {0, ebx7, 0, 0};
    r.extended.resize(5, {0, 0, 0, 0});
    // Index n stands for leaf 0x80000000 + n here. EAX of the first one names the highest extended
    // leaf, matching the five entries.
    r.extended[0] = {0x80000004u, 0, 0, 0};
    r.extended[1] = {0, 0, ecx81, 0};
    // Padded with spaces at both ends, as CPUInfo is expected to trim the brand.
    const char brand[49] = "  Example CPU @ 3.00GHz                        ";
    // Leaves 2 to 4 carry 16 bytes of brand text each, 48 in all.
    for (int i = 0; i < 3; ++i)
        std::memcpy(r.extended[2 + i].data(), brand + 16 * i, 16);
    // Stands in for the register state the operating system has enabled, which decides whether
    // reported AVX features can be used.
    r.xcr0 = xcr0;
    return r;
}

// The index must lie in 0 to 31. The shift is done on an unsigned value, so bit 31 is well
// defined.
constexpr uint32_t bitOf(int i)
{
    return 1u << i;
}

// Feature bits of ECX in basic leaf 1. Tests switch one feature off by masking, as in kAllEcx1 &
// ~bitOf(27), which takes away OSXSAVE.
const uint32_t kAllEcx1 = bitOf(0) | bitOf(9) | bitOf(12) | bitOf(19) | bitOf(20) | bitOf(23) | bitOf(25) | bitOf(26) |
                          bitOf(27) | bitOf(28) | bitOf(29) | bitOf(30) | bitOf(31);
// Feature bits of EDX in basic leaf 1. Bit 24 is FXSR, which a test below removes to see the SSE
// family go.
const uint32_t kAllEdx1 = bitOf(23) | bitOf(24) | bitOf(25) | bitOf(26) | bitOf(28);
// Feature bits of EBX in basic leaf 7.
const uint32_t kAllEbx7 =
    bitOf(3) | bitOf(5) | bitOf(8) | bitOf(16) | bitOf(18) | bitOf(26) | bitOf(27) | bitOf(28) | bitOf(29);
// Feature bits of ECX in extended leaf 0x80000001. Some of them count for an AMD vendor but not
// for an Intel one.
const uint32_t kAllEcx81 = bitOf(5) | bitOf(6) | bitOf(11) | bitOf(21);

// Null removes the variable, which is a different case from setting it to an empty text.
void setEnv(const char* value)
{
    if (value)
        setenv("NUMBER_OF_PROCESSORS", value, 1);
    else
        unsetenv("NUMBER_OF_PROCESSORS");
}

} // namespace

TEST(CpuInfo, DecodesAnAmdProcessorWithOsSupport)
{
    // XCR0 of 0x7 has both the SSE and the AVX state bits set, so nothing the processor reports is
    // held back.
    const CPUInfo cpu(fakeProcessor("AuthenticAMD", kAllEcx1, kAllEdx1, kAllEbx7, kAllEcx81, 0x7));
    EXPECT_EQ(cpu.mVendor, "AuthenticAMD");
    EXPECT_EQ(cpu.mBrand, "Example CPU @ 3.00GHz");
    EXPECT_TRUE(cpu.isRunningOnVirtualMachine());
    EXPECT_TRUE(cpu.mHyperThreading);
    EXPECT_EQ(cpu.mInstructionSets.size(), 27u); // every set but Unknown
    EXPECT_TRUE(cpu.mDisabledInstructionSets.empty());
    // A sample that includes the sets an Intel vendor would not get, such as SSE4a and XOP.
    for (Set s : {Set::SSE4a, Set::XOP, Set::AVX512CD, Set::LZCNT, Set::ABM, Set::SHA})
        EXPECT_TRUE(cpu.isInstructionSetAvailable(s)) << CPUInfo::InstructionSetToString(s);
}

TEST(CpuInfo, AvxWithoutOsRegisterStateIsDisabled)
{
    // AVX needs bits 1 and 2 of XCR0 together: 0x3 lacks bit 2, 0x5 lacks bit 1 and 0x0 lacks
    // both.
    for (uint64_t xcr0 : {0x0ull, 0x3ull, 0x5ull}) {
        const CPUInfo cpu(fakeProcessor("GenuineIntel", kAllEcx1, kAllEdx1, kAllEbx7, kAllEcx81, xcr0));
        for (Set s : {Set::AVX, Set::AVX2, Set::FMA3, Set::AVX512F, Set::AVX512PF, Set::AVX512ER, Set::AVX512CD}) {
            EXPECT_FALSE(cpu.isInstructionSetAvailable(s)) << CPUInfo::InstructionSetToString(s);
            // A set that the processor reports but the system cannot run is moved to the disabled
            // sets, not dropped, so callers can tell the two situations apart.
            EXPECT_EQ(cpu.mDisabledInstructionSets.count(s), 1u) << CPUInfo::InstructionSetToString(s);
        }
        // SSE4.2 does not depend on the AVX state and must survive.
        EXPECT_TRUE(cpu.isInstructionSetAvailable(Set::SSE4_2));
    }
    // Without OSXSAVE the AVX group stays off whatever XCR0 says.
    const CPUInfo cpu(fakeProcessor("GenuineIntel", kAllEcx1 & ~bitOf(27), kAllEdx1, kAllEbx7, 0, 0x7));
    EXPECT_FALSE(cpu.isInstructionSetAvailable(Set::AVX));
}

TEST(CpuInfo, IntelNeverListsAmdOnlySetsAndNoFxsrDisablesSse)
{
    // The register bits are the same as in the AMD test; just the vendor text differs.
    const CPUInfo intel(fakeProcessor("GenuineIntel", kAllEcx1, kAllEdx1, kAllEbx7, kAllEcx81, 0x7));
    EXPECT_FALSE(intel.isInstructionSetAvailable(Set::SSE4a));
    EXPECT_FALSE(intel.isInstructionSetAvailable(Set::XOP));
    // Not applicable is not the same as disabled: for this vendor the set must appear in neither
    // list.
    EXPECT_EQ(intel.mDisabledInstructionSets.count(Set::SSE4a), 0u);

    // With FXSR masked out, the SSE sets and those resting on them, up to AVX, are disabled even
    // though their own bits and XCR0 are in order.
    const CPUInfo noFxsr(fakeProcessor("GenuineIntel", kAllEcx1, kAllEdx1 & ~bitOf(24), 0, 0, 0x7));
    for (Set s : {Set::SSE, Set::SSE2, Set::SSE3, Set::F16C, Set::AVX})
        EXPECT_EQ(noFxsr.mDisabledInstructionSets.count(s), 1u) << CPUInfo::InstructionSetToString(s);
    // MMX and AES are not tied to the FXSR bit and stay available.
    EXPECT_TRUE(noFxsr.isInstructionSetAvailable(Set::MMX));
    EXPECT_TRUE(noFxsr.isInstructionSetAvailable(Set::AES));
}

TEST(CpuInfo, MissingLeavesKeepDefaults)
{
    // Both register vectors are empty, so even leaf 0 is absent. The decoder must check the sizes
    // before indexing and leave its defaults in place.
    const CPUInfo none{CPUInfo::Registers{}};
    EXPECT_EQ(none.mVendor, "n/a");
    EXPECT_EQ(none.mBrand, "n/a");
    EXPECT_TRUE(none.mInstructionSets.empty());

    CPUInfo copy = CPUInfo(fakeProcessor("AuthenticAMD", kAllEcx1, kAllEdx1, 0, 0, 0x7));
    // Clearing gives empty texts, not the "n/a" that a processor without leaves starts with.
    copy.clearCPUInfos();
    EXPECT_EQ(copy.mVendor, "");
    EXPECT_EQ(copy.mBrand, "");
    EXPECT_TRUE(copy.mInstructionSets.empty());
    EXPECT_TRUE(copy.mHypervisor); // flags are kept
}

TEST(CpuInfo, InstructionSetNames)
{
    EXPECT_EQ(CPUInfo::InstructionSetToString(Set::SSE4_2), "SSE4.2");
    EXPECT_EQ(CPUInfo::InstructionSetToString(Set::Unknown), "Unknown");
    EXPECT_EQ(CPUInfo::InstructionSetToString(Set::SHA), "SHA");
    // Values outside the enumeration, above and below it, get a text of their own that differs
    // from the name of Set::Unknown, so the lookup has to check its range at both ends.
    EXPECT_EQ(CPUInfo::InstructionSetToString(static_cast<Set>(28)), "Unkown enum");
    EXPECT_EQ(CPUInfo::InstructionSetToString(static_cast<Set>(-1)), "Unkown enum");
}

TEST(CpuInfo, ThisProcessorIsIdentified)
{
#if defined(__x86_64__)
    // The default constructor queries the processor the test runs on, so just facts common to
    // x86-64 are checked.
    const CPUInfo cpu;
    // Three registers of four bytes each give a vendor text of 12 characters.
    EXPECT_EQ(cpu.mVendor.size(), 12u);
    EXPECT_TRUE(cpu.isInstructionSetAvailable(Set::SSE2)); // every x86-64 processor has it
#endif
}

TEST(ProcessorCount, EnvironmentVariableWinsWhenUsable)
{
    // Null means the variable is not set; the count then comes from the CPU affinity of the
    // process.
    const int affinity = ox::impl::ProcessorCount(nullptr);
    EXPECT_GE(affinity, 1);
    EXPECT_EQ(ox::impl::ProcessorCount("16"), 16);
    // A number is handed back as it stands, even when zero or negative, and text without a number
    // gives 0. Raising these to a usable count is left to GetIdealThreadCount.
    EXPECT_EQ(ox::impl::ProcessorCount("0"), 0);
    EXPECT_EQ(ox::impl::ProcessorCount("-3"), -3);
    EXPECT_EQ(ox::impl::ProcessorCount("abc"), 0);
    // An empty value and one of 4096 digits are both treated as if the variable were not set.
    EXPECT_EQ(ox::impl::ProcessorCount(""), affinity);
    EXPECT_EQ(ox::impl::ProcessorCount(std::string(4096, '7').c_str()), affinity);
}

TEST_F(SystemUtils, IdealThreadCountIsAtLeastOne)
{
    const char* saved = std::getenv("NUMBER_OF_PROCESSORS");
    // Copied because later setenv calls may invalidate the pointer from getenv. Afterwards the
    // pointer itself just tells whether the variable was set.
    const std::string savedValue = saved ? saved : "";
    struct Case {
        const char* value;
        int expected; // 0: the affinity count
    };
    // The first three values give 0, -3 and 0 from ProcessorCount and must all be raised to 1.
    for (const Case c : {Case{"0", 1}, Case{"-3", 1}, Case{"x", 1}, Case{"16", 16}, Case{nullptr, 0}}) {
        setEnv(c.value);
        // The utilities are restarted after each change, so the new value counts even if the
        // number is worked out once at initialization. The loop leaves them initialized, as
        // TearDown expects.
        oxSystemUtils::TerminateSystemUtils();
        oxSystemUtils::InitializeSystemUtils();
        const int expected = c.expected ? c.expected : ox::impl::ProcessorCount(nullptr);
        EXPECT_EQ(oxSystemUtils::GetIdealThreadCount(), expected) << (c.value ? c.value : "(unset)");
    }
    setEnv(saved ? savedValue.c_str() : nullptr);
}

TEST_F(SystemUtils, MachineFacts)
{
    EXPECT_GT(oxSystemUtils::GetRamQuantityInBytes(), 0);
    EXPECT_GT(oxSystemUtils::GetUsedRamQuantityInBytes(), 0);
    const std::string& os = oxSystemUtils::GetOSInfo();
    EXPECT_TRUE(ox::oxStringUtils::StartsWith(os, "Linux ")) << os;
    // The trailing space is part of the text, as in the BuildOsText test below, and 127 characters
    // is the upper limit.
    EXPECT_EQ(os.back(), ' ');
    EXPECT_LE(os.size(), 127u);
    EXPECT_FALSE(oxSystemUtils::GetCurrentUserNameUtf8().empty());
    EXPECT_FALSE(oxSystemUtils::GetLocalComputerName().empty());
    EXPECT_EQ(oxSystemUtils::GetCurrentProcessID(), static_cast<uint64_t>(getpid()));
    // On a machine without adapters the loop body does not run. Otherwise each description must
    // already be trimmed, so trimming a copy changes nothing.
    for (const auto& adapter : oxSystemUtils::GetDirectXDevices()) {
        std::string trimmed = adapter.mDescription;
        EXPECT_EQ(ox::oxStringUtils::trim(trimmed), adapter.mDescription);
    }
}

TEST_F(SystemUtils, ProgramPathAndCommandLine)
{
    // The leftover entry shows that extraction replaces the contents: if it were kept in front,
    // the program name would not be found in arguments[0].
    std::vector<std::string> arguments{"stale"};
    oxSystemUtils::ExtractCommandLineUtf8(arguments);
    ASSERT_FALSE(arguments.empty());
    const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    const std::string folder = oxSystemUtils::GetProgramBinPath();
    // The folder keeps its final slash. For "/opt/t/prog", rfind gives 6 and the first 7
    // characters are "/opt/t/".
    EXPECT_EQ(folder, exe.substr(0, exe.rfind('/') + 1));
    const std::string program = exe.substr(exe.rfind('/') + 1);
    // Just the file name is looked for, since the first argument may be a relative path.
    EXPECT_NE(arguments[0].find(program), std::string::npos) << arguments[0];
}

TEST_F(SystemUtils, Clocks)
{
    // Milliseconds are read before seconds, so a tick in between can only raise the difference:
    // 1999 ms followed by 2 s gives 2 - 1 = 1.
    const int64_t ms = oxSystemUtils::GetMSecElapsedSinceEpoch();
    const int64_t s = oxSystemUtils::GetSecElapsedSinceEpoch();
    EXPECT_LE(s - ms / 1000, 1);
    EXPECT_GE(s, static_cast<int64_t>(std::time(nullptr)) - 1);
    const int64_t base = oxSystemUtils::GetTimeBaseMs();
    EXPECT_GE(oxSystemUtils::GetTimeBaseMs(), base);
    EXPECT_EQ(oxSystemUtils::GetTimeBaseSec(), oxSystemUtils::GetTimeBaseMs() / 1000);

    // False asks for UTC, hence the comparison with gmtime_r rather than local time.
    const std::string year = oxSystemUtils::GetCurrentTimeAsString("%Y", false);
    const time_t now = std::time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    EXPECT_EQ(year, std::to_string(utc.tm_year + 1900));
    EXPECT_EQ(oxSystemUtils::GetCurrentTimeAsString("", true), "");
    // Names stay English under another user locale when the machine has one.
    const std::string savedLocale = setlocale(LC_TIME, nullptr);
    // If the machine lacks this locale, setlocale returns null and changes nothing; the check
    // below then runs under the saved locale. That name was copied because later setlocale calls
    // may overwrite the returned text.
    setlocale(LC_TIME, "de_DE.UTF-8");
    const std::string month = oxSystemUtils::GetCurrentTimeAsString("%b", false);
    setlocale(LC_TIME, savedLocale.c_str());
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    EXPECT_EQ(month, months[utc.tm_mon]);
    // A result of 100 characters is given up as an empty text instead of being cut.
    EXPECT_EQ(oxSystemUtils::GetCurrentTimeAsString(std::string(100, 'x').c_str(), true), "");
}

TEST_F(SystemUtils, UuidTexts)
{
    const std::string braced = oxSystemUtils::CreateUuid(true);
    // 32 hex digits, 4 hyphens and 2 braces make 38.
    ASSERT_EQ(braced.size(), 38u);
    EXPECT_EQ(braced.front(), '{');
    EXPECT_EQ(braced.back(), '}');
    for (size_t i = 1; i < 37; ++i) {
        // The groups are 8-4-4-4-12 digits. The opening brace shifts the hyphens by one, from 8,
        // 13, 18 and 23 to 9, 14, 19 and 24.
        if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(braced[i], '-') << i;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(braced[i])) && !std::isupper(braced[i])) << i;
    }
    const std::string plain = oxSystemUtils::CreateUuid(false);
    // Leaving out the braces also leaves out the hyphens, so 32 digits remain.
    ASSERT_EQ(plain.size(), 32u);
    for (char c : plain)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c)) << plain;
    EXPECT_NE(oxSystemUtils::CreateUuid(false), plain);
}

TEST_F(SystemUtils, RegistryAnswersNothingButKeepsItsShape)
{
    EXPECT_EQ(oxSystemUtils::GetRegistryValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\X", "V").getType(), oxVariant::UNKNOWN);
    EXPECT_EQ(oxSystemUtils::GetRegistryValue("hkey_local_machine", "SOFTWARE", "").getType(), oxVariant::UNKNOWN);
    EXPECT_EQ(oxSystemUtils::GetRegistryValue("HKEY_CLASSES_ROOT", "SOFTWARE", "").getType(), oxVariant::UNKNOWN);
    // An empty value name asks for the key itself. Under HKEY_CURRENT_USER that gives an empty
    // map, while the other two roots tried above give UNKNOWN.
    const oxVariant key = oxSystemUtils::GetRegistryValue("HKEY_CURRENT_USER", "SOFTWARE\\X", "");
    ASSERT_EQ(key.getType(), oxVariant::MAP);
    EXPECT_TRUE(key.getMap().empty());
}

TEST_F(SystemUtils, ThirdPartyVersions)
{
    ox::RegisterThirdPartyLibVersionInfo("libcurl", "7.0");
    // Registering a name again replaces its version, and removing an unknown name has no effect,
    // so two entries are expected below.
    ox::RegisterThirdPartyLibVersionInfo("libcurl", "8.1");
    ox::RegisterThirdPartyLibVersionInfo("openssl", "3.0");
    ox::UnRegisterThirdPartyLibVersionInfo("unknown");
    const auto& versions = oxSystemUtils::GetThirdPartyLibVersionInfo();
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions.getValue("libcurl").getType(), oxVariant::STRING);
    EXPECT_EQ(versions.getValue("libcurl").getString(), "8.1");
    ox::UnRegisterThirdPartyLibVersionInfo("openssl");
    EXPECT_FALSE(oxSystemUtils::GetThirdPartyLibVersionInfo().contains("openssl"));
}

namespace {
// Lets the test see whether a request went through the replacement or through another generator.
int gGeneratorCalls = 0;
int fillWithSevens(unsigned char* buffer, int count)
{
    ++gGeneratorCalls;
    std::memset(buffer, 7, static_cast<size_t>(count));
    return 1;
}
} // namespace

TEST_F(SystemUtils, RandGeneratorIsReplaceable)
{
    char buffer[64] = {};
    oxSystemUtils::Rand(buffer, sizeof(buffer));
    EXPECT_NE(std::string(buffer, 64), std::string(64, '\0')); // 2^-512 chance of a false failure

    oxSystemUtils::SetRandGenerator(&fillWithSevens);
    // Four bytes are asked for, and one call must deliver them all.
    oxSystemUtils::Rand(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\7'));
    EXPECT_EQ(gGeneratorCalls, 1);

    // Null brings the default generator back. The call count has to stay at 1 through the two
    // requests that follow.
    oxSystemUtils::SetRandGenerator(nullptr);
    char untouched[4] = {'a', 'b', 'c', 'd'};
    // A count of zero must leave the buffer alone.
    oxSystemUtils::Rand(untouched, 0);
    EXPECT_EQ(std::string(untouched, 4), "abcd");
    oxSystemUtils::Rand(buffer, 64);
    EXPECT_EQ(gGeneratorCalls, 1);
    EXPECT_NE(oxSystemUtils::sRandGenerator, &fillWithSevens);
}

TEST(SystemUtilsLinux, OsReleaseAndText)
{
    // PRETTY_NAME wins over NAME and loses its quotes. Without it, the name is NAME and VERSION
    // joined by a space, whether they are bare or in single or double quotes.
    EXPECT_EQ(ox::impl::OsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(ox::impl::OsReleaseName("NAME=Fedora\nVERSION='39 (Workstation)'\n"), "Fedora 39 (Workstation)");
    EXPECT_EQ(ox::impl::OsReleaseName(""), "");
    EXPECT_EQ(ox::impl::BuildOsText("Debian 12", "6.1.0-13-amd64", "x86_64"),
              "Linux Debian 12 64bit (kernel 6.1.0-13-amd64, x86_64) ");
    // The 200-character name alone exceeds the limit, so the result is cut to exactly 127.
    EXPECT_EQ(ox::impl::BuildOsText(std::string(200, 'n'), "k", "m").size(), 127u);
}

TEST(SystemUtilsLinux, DrmAdaptersFromSysfsFolder)
{
    namespace fs = std::filesystem;
    const ox::test::oxTestTempDir folder("ox_drm");
    const fs::path root = folder.path();
    ASSERT_FALSE(root.empty());
    auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    // card10 is written before card2, and sorting by text would also put it first. The expected
    // order 2, 3, 10 needs the number to be compared.
    write(root / "card10/device/uevent", "DRIVER=i915\nPCI_ID=8086:46A6\n");
    write(root / "card2/device/uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n");
    write(root / "card2/device/mem_info_vram_total", "17163091968\n");
    // Blanks around the number must not disturb the parsing.
    write(root / "card2/device/mem_info_gtt_total", "  33554432 \n");
    // Connectors such as card2-DP-1 and render nodes such as renderD128 are not adapters and must
    // be passed over.
    write(root / "card2-DP-1/status", "connected\n");
    fs::create_directories(root / "renderD128");
    // A card whose device folder has no uevent file is still listed, with an empty description.
    fs::create_directories(root / "card3/device");

    const auto adapters = ox::impl::ReadDrmAdapters(root.string());
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].mDescription, "amdgpu 1002:73BF");
    EXPECT_EQ(adapters[0].mDedicatedVideoMemory, 17163091968ull);
    EXPECT_EQ(adapters[0].mSharedSystemMemory, 33554432ull);
    EXPECT_EQ(adapters[0].mDedicatedSystemMemory, 0ull);
    EXPECT_EQ(adapters[1].mDescription, "");
    EXPECT_EQ(adapters[2].mDescription, "i915 8086:46A6");
    EXPECT_EQ(adapters[2].mDedicatedVideoMemory, 0ull);
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ox::impl::ReadDrmAdapters((root / "missing").string()).empty());
}
