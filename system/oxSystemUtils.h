#pragma once

#include "system/oxSystemApi.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "system/oxVariant.h"

namespace ox {

// Facts about the machine and the running process. What does not change while
// the process runs is gathered once by InitializeSystemUtils (called by the
// system library's start-up) and read without locks afterwards.
class OX_SYSTEM_API oxSystemUtils {
public:
    class CPUInfo {
    public:
        enum class InstructionSet : int {
            Unknown = 0,
            BMI1 = 1,
            BMI2 = 2,
            ABM = 3,
            TBM = 4,
            POPCNT = 5,
            LZCNT = 6,
            RDRAND = 7,
            RDSEED = 8,
            MMX = 9,
            SSE = 10,
            SSE2 = 11,
            SSE3 = 12,
            SSSE3 = 13,
            SSE4_1 = 14,
            SSE4_2 = 15,
            SSE4a = 16,
            XOP = 17,
            F16C = 18,
            AVX = 19,
            AVX2 = 20,
            FMA3 = 21,
            AVX512F = 22,
            AVX512PF = 23,
            AVX512ER = 24,
            AVX512CD = 25,
            AES = 26,
            SHA = 27
        };

        // The registers of the CPUID leaves read from a processor: basic leaves
        // 0..n and extended leaves 0x80000000..m, each as EAX, EBX, ECX, EDX,
        // plus the extended control register 0. Kept apart from the instruction
        // so that the decoding can be checked against any processor.
        struct Registers {
            std::vector<std::array<uint32_t, 4>> basic;
            std::vector<std::array<uint32_t, 4>> extended;
            uint64_t xcr0 = 0;
        };

        // Identifies the processor this code runs on.
        CPUInfo();
        explicit CPUInfo(const Registers& registers);

        bool isInstructionSetAvailable(InstructionSet set) const;
        bool isRunningOnVirtualMachine() const { return mHypervisor; }
        void clearCPUInfos();
        static std::string InstructionSetToString(InstructionSet set);

        // Reads the CPUID leaves and XCR0 of this processor (empty on other architectures).
        static Registers ReadRegisters();

        // The processor part of the hardware report; instruction sets sorted by text.
        oxVariant::oxVariantMapImpl toVariantMap() const;

        std::string mVendor = "n/a";
        std::string mBrand = "n/a";
        std::set<InstructionSet> mInstructionSets;
        std::set<InstructionSet> mDisabledInstructionSets;
        bool mHypervisor = false;
        bool mHyperThreading = false;

    private:
        void decode(const Registers& registers);
    };

    struct DirectXDeviceInfo {
        // The adapter part of the hardware report.
        oxVariant::oxVariantMapImpl toVariantMap() const;

        std::string mDescription;
        uint64_t mDedicatedVideoMemory = 0;
        uint64_t mDedicatedSystemMemory = 0;
        uint64_t mSharedSystemMemory = 0;
    };

    using RandGeneratorFunction = int (*)(unsigned char* buffer, int count);
    static RandGeneratorFunction sRandGenerator;

    static void InitializeSystemUtils();
    static void TerminateSystemUtils();

    static const CPUInfo& GetCPUInfo();
    static const std::string& GetOSInfo();
    static int64_t GetRamQuantityInBytes();
    static int GetIdealThreadCount();
    static const std::vector<DirectXDeviceInfo>& GetDirectXDevices();
    // Library name to version text of the outside libraries loaded so far.
    static const oxVariant::oxVariantMapImpl& GetThirdPartyLibVersionInfo();

    static int64_t GetUsedRamQuantityInBytes();
    static int64_t GetTimeBaseMs();
    static int64_t GetTimeBaseSec();
    static int64_t GetMSecElapsedSinceEpoch();
    static int64_t GetSecElapsedSinceEpoch();
    static std::string GetCurrentTimeAsString(const char* format, bool local);

    static std::string CreateUuid(bool withBraces);
    static std::string GetCurrentUserNameUtf8();
    static std::string GetLocalComputerName();
    static void ExtractCommandLineUtf8(std::vector<std::string>& arguments);
    static std::string GetProgramBinPath();
    static uint64_t GetCurrentProcessID();

    // There is no registry on Linux: a valid root still gives UNKNOWN for a
    // value and an empty MAP for a whole key.
    static const oxVariant GetRegistryValue(const std::string& root, const std::string& keyPath,
                                            const std::string& valueName);

    // Describes the machine under fixed keys ("CPU", "RAM", "LogicalCore", "OS",
    // "DirectX Devices", "Wmic", "Registry", "Country", "thirdparty"); other
    // keys of the map stay. The anonymous form leaves out user, domain and
    // computer names. Not to be run on two threads at once.
    static void GenerateHardwareReport(oxVariant::oxVariantMapImpl& report, bool anonymous);
    // The system-information classes and properties ("Win32_ComputerSystem",
    // ...) as far as Linux can fill them; gathered once per start-up.
    static const oxVariant::oxVariantMapImpl& GetWmicInfo(bool anonymous);

    static void Rand(char* buffer, uint64_t count);
    static void SetRandGenerator(RandGeneratorFunction generator);
};

// The registry of outside library versions that GetThirdPartyLibVersionInfo
// lists; called by libraries' start-up and shut-down on one thread.
OX_SYSTEM_API void RegisterThirdPartyLibVersionInfo(const char* name, const char* version);
OX_SYSTEM_API void UnRegisterThirdPartyLibVersionInfo(const char* name);

} // namespace ox
