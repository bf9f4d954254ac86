// Processor identification from the CPUID leaves and the OS-enabled register state.
#include "system/oxSystemUtils.h"

#include "system/oxStringUtils.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace ox {

namespace {

using Set = oxSystemUtils::CPUInfo::InstructionSet;

enum Register { EAX = 0, EBX = 1, ECX = 2, EDX = 3 };

bool bit(uint32_t value, int index)
{
    return (value >> index) & 1u;
}

// Text of consecutive register bytes up to the first zero byte.
std::string registerText(const uint32_t* registers, size_t count)
{
    std::string text(count * 4, '\0');
    std::memcpy(text.data(), registers, count * 4);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.erase(nul);
    return text;
}

#if defined(__x86_64__) || defined(__i386__)
std::array<uint32_t, 4> cpuid(uint32_t leaf)
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    return {a, b, c, d};
}

uint64_t readXcr0()
{
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}
#endif

} // namespace

oxSystemUtils::CPUInfo::Registers oxSystemUtils::CPUInfo::ReadRegisters()
{
    Registers registers;
#if defined(__x86_64__) || defined(__i386__)
    const std::array<uint32_t, 4> leaf0 = cpuid(0);
    const int32_t maxBasic = static_cast<int32_t>(leaf0[EAX]);
    for (int32_t leaf = 0; maxBasic >= 0 && leaf <= maxBasic; ++leaf)
        registers.basic.push_back(cpuid(static_cast<uint32_t>(leaf)));

    const std::array<uint32_t, 4> extended0 = cpuid(0x80000000u);
    registers.extended.push_back(extended0);
    // A processor without extended leaves echoes something below 0x80000000:
    // then only the first extended leaf counts (never a walk through 2^31 leaves).
    const uint32_t maxExtended = extended0[EAX];
    for (uint32_t leaf = 0x80000001u; maxExtended >= 0x80000000u && leaf <= maxExtended; ++leaf)
        registers.extended.push_back(cpuid(leaf));

    // XGETBV faults unless the operating system has set OSXSAVE.
    if (registers.basic.size() > 1 && bit(registers.basic[1][ECX], 27))
        registers.xcr0 = readXcr0();
#endif
    return registers;
}

oxSystemUtils::CPUInfo::CPUInfo()
{
    decode(ReadRegisters());
}

oxSystemUtils::CPUInfo::CPUInfo(const Registers& registers)
{
    decode(registers);
}

void oxSystemUtils::CPUInfo::decode(const Registers& r)
{
    mVendor = "n/a";
    mBrand = "n/a";
    mInstructionSets.clear();
    mDisabledInstructionSets.clear();
    mHypervisor = false;
    mHyperThreading = false;

    if (!r.basic.empty()) {
        const uint32_t vendor[3] = {r.basic[0][EBX], r.basic[0][EDX], r.basic[0][ECX]};
        mVendor = registerText(vendor, 3);
    }
    const bool isAmd = mVendor == "AuthenticAMD";

    if (r.extended.size() > 4) {
        uint32_t brand[12];
        for (int i = 0; i < 3; ++i)
            std::memcpy(brand + 4 * i, r.extended[2 + i].data(), 16);
        mBrand = registerText(brand, 12);
        oxStringUtils::trim(mBrand);
    }

    const uint32_t ecx1 = r.basic.size() > 1 ? r.basic[1][ECX] : 0;
    const uint32_t edx1 = r.basic.size() > 1 ? r.basic[1][EDX] : 0;
    const uint32_t ebx7 = r.basic.size() > 7 ? r.basic[7][EBX] : 0;
    const uint32_t ecx81 = r.extended.size() > 1 ? r.extended[1][ECX] : 0;

    mHypervisor = bit(ecx1, 31);
    mHyperThreading = bit(edx1, 28);

    const bool fxsr = bit(edx1, 24);
    const bool avxUsable = fxsr && bit(ecx1, 26) && bit(ecx1, 27) && bit(r.xcr0, 1) && bit(r.xcr0, 2);
    std::set<Set>& always = mInstructionSets;
    std::set<Set>& sseGroup = fxsr ? mInstructionSets : mDisabledInstructionSets;
    std::set<Set>& avxGroup = avxUsable ? mInstructionSets : mDisabledInstructionSets;

    struct Flag {
        Set set;
        uint32_t word;
        int index;
        std::set<Set>* group;
    };
    const Flag flags[] = {
        {Set::BMI1, ebx7, 3, &always},
        {Set::BMI2, ebx7, 8, &always},
        {Set::ABM, ecx81, 5, &always},
        {Set::LZCNT, ecx81, 5, &always},
        {Set::TBM, ecx81, 21, &always},
        {Set::POPCNT, ecx1, 23, &always},
        {Set::RDRAND, ecx1, 30, &always},
        {Set::RDSEED, ebx7, 18, &always},
        {Set::MMX, edx1, 23, &always},
        {Set::SSE, edx1, 25, &sseGroup},
        {Set::SSE2, edx1, 26, &sseGroup},
        {Set::SSE3, ecx1, 0, &sseGroup},
        {Set::SSSE3, ecx1, 9, &sseGroup},
        {Set::SSE4_1, ecx1, 19, &sseGroup},
        {Set::SSE4_2, ecx1, 20, &sseGroup},
        {Set::SSE4a, isAmd ? ecx81 : 0, 6, &sseGroup},
        {Set::XOP, isAmd ? ecx81 : 0, 11, &sseGroup},
        {Set::F16C, ecx1, 29, &sseGroup},
        {Set::AVX, ecx1, 28, &avxGroup},
        {Set::AVX2, ebx7, 5, &avxGroup},
        {Set::FMA3, ecx1, 12, &avxGroup},
        {Set::AVX512F, ebx7, 16, &avxGroup},
        {Set::AVX512PF, ebx7, 26, &avxGroup},
        {Set::AVX512ER, ebx7, 27, &avxGroup},
        {Set::AVX512CD, ebx7, 28, &avxGroup},
        {Set::AES, ecx1, 25, &always},
        {Set::SHA, ebx7, 29, &always},
    };
    for (const Flag& flag : flags)
        if (bit(flag.word, flag.index))
            flag.group->insert(flag.set);
}

bool oxSystemUtils::CPUInfo::isInstructionSetAvailable(InstructionSet set) const
{
    return mInstructionSets.count(set) != 0;
}

void oxSystemUtils::CPUInfo::clearCPUInfos()
{
    mVendor.clear();
    mBrand.clear();
    mInstructionSets.clear();
    mDisabledInstructionSets.clear();
}

std::string oxSystemUtils::CPUInfo::InstructionSetToString(InstructionSet set)
{
    static const char* const names[] = {"Unknown", "BMI1",    "BMI2",     "ABM",      "TBM",      "POPCNT", "LZCNT",
                                        "RDRAND",  "RDSEED",  "MMX",      "SSE",      "SSE2",     "SSE3",   "SSSE3",
                                        "SSE4.1",  "SSE4.2",  "SSE4a",    "XOP",      "F16C",     "AVX",    "AVX2",
                                        "FMA3",    "AVX512F", "AVX512PF", "AVX512ER", "AVX512CD", "AES",    "SHA"};
    const int index = static_cast<int>(set);
    if (index < 0 || index >= static_cast<int>(sizeof(names) / sizeof(names[0])))
        return "Unkown enum";
    return names[index];
}

} // namespace ox
