/*
 * Checks how the system library starts and stops, the SSE constants it offers and the text of
 * SystemError. Starts are counted: a light start brings up the log and the resource registry, a
 * full one adds the thread pool, the signal watcher and thread safety, and the last matching stop
 * takes all of it down. The tests share that process-wide state, so each one that starts the
 * library also stops it as often. The mask constants are an exception to the teardown, as they
 * keep their values once set.
 */
#include "system/ConcurrentPool.h"
#include "system/detail/oxResourceRegistryLifetime.h"
#include "system/oxException.h"
#include "system/oxLog.h"
#include "system/oxResourceRegistry.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace ox;

namespace {

// Reads a lane as raw bits because an all-ones lane is a NaN as a float and would not even equal
// itself. The aligned store needs the 16-byte alignment of the array.
std::uint32_t laneBits(__m128 v, int lane)
{
    alignas(16) std::uint32_t lanes[4];
    _mm_store_ps(reinterpret_cast<float*>(lanes), v);
    return lanes[lane];
}

std::uint32_t laneBits(__m128i v, int lane)
{
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[lane];
}

bool isStarted()
{
    // The log exists after a light start as well as a full one, so it serves as the sign of
    // either.
    return oxLog::msInstance != nullptr;
}

// Everything the full start creates is there (or, with false, all is gone).
void expectFullState(bool present)
{
    // After a light start only some of these hold, so neither true nor false fits that state; the
    // test of a light start checks the parts one by one.
    EXPECT_EQ(oxLog::msInstance != nullptr, present);
    EXPECT_EQ(concurrent::GetConcurrentPoolPointer() != nullptr, present);
    EXPECT_EQ(exception::IsSigWatcherRegistered(), present);
    EXPECT_EQ(rc::impl::RegistryExists(), present);
    EXPECT_EQ(IsOxSystemThreadSafe(), present);
}

} // namespace

// Runs first in a fresh process (ctest runs each case alone as well).
TEST(SystemStartup, LaneMasksAreZeroUntilTheFirstStartAndKeptAfterTheLastStop)
{
    ASSERT_FALSE(isStarted());
    // Since the masks outlive a stop, a zero lane here shows that no start has happened yet in
    // this process.
    if (laneBits(sSSE_FF_FF_FF_FF, 0) == 0) { // no earlier case of this process started the library
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(laneBits(sSSE_0_FF_FF_FF, lane), 0u);
    }
    // A light start is enough to fill the masks, and they are read only after the stop to show
    // that they stay.
    initializeOxSystem(InitType::SystemLight);
    terminateOxSystem();

    struct Mask {
        const char* name;
        const __m128* value;
        // The names run the other way, with lane 3 first: "0_FF_FF_FF" has its zero in lane 3 and
        // so reads {F, F, F, 0} here.
        std::uint32_t lanes[4]; // lane 0 first
    };
    const std::uint32_t F = 0xFFFFFFFFu;
    const Mask masks[] = {
        {"FF_FF_FF_FF", &sSSE_FF_FF_FF_FF, {F, F, F, F}}, {"0_FF_FF_FF", &sSSE_0_FF_FF_FF, {F, F, F, 0}},
        {"FF_0_FF_FF", &sSSE_FF_0_FF_FF, {F, F, 0, F}},   {"FF_FF_0_FF", &sSSE_FF_FF_0_FF, {F, 0, F, F}},
        {"FF_FF_FF_0", &sSSE_FF_FF_FF_0, {0, F, F, F}},   {"FF_FF_0_0", &sSSE_FF_FF_0_0, {0, 0, F, F}},
        {"FF_0_0_0", &sSSE_FF_0_0_0, {0, 0, 0, F}},       {"0_FF_0_0", &sSSE_0_FF_0_0, {0, 0, F, 0}},
        {"0_0_FF_0", &sSSE_0_0_FF_0, {0, F, 0, 0}},       {"0_0_0_FF", &sSSE_0_0_0_FF, {F, 0, 0, 0}},
    };
    for (const Mask& mask : masks)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(laneBits(*mask.value, lane), mask.lanes[lane]) << mask.name << " lane " << lane;
}

TEST(SystemStartup, ConstantTablesHoldTheirExactBits)
{
    struct Constant {
        const char* name;
        __m128 value;
        // Bits are compared because float equality would take 0x80000000, which is minus zero, for
        // the plain zero, and would fail on the all-ones NaN.
        std::uint32_t bits;
    };
    const Constant constants[] = {
        {"Zero", sSSEZero, 0x00000000u},
        {"Half", sSSEHalf, 0x3F000000u},
        {"One", sSSEOne, 0x3F800000u},
        {"AlmostOne", sSSEAlmostOne, 0x3F733333u},
        {"MOne", sSSEMOne, 0xBF800000u},
        {"MTwo", sSSEMTwo, 0xC0000000u},
        {"Pi", sSSEPi, 0x40490FDBu},
        {"Pi_Over_Two", sSSEPi_Over_Two, 0x3FC90FDBu},
        {"Pi_Over_Four", sSSEPi_Over_Four, 0x3F490FDBu},
        {"Delta", sSSEDelta, 0x3C23D70Au},
        {"FromPurcent", sSSEFromPurcent, 0x3C23D70Au},
        {"ToPurcent", sSSEToPurcent, 0x42C80000u},
        {"Pow", sSSEPow, 0x4B000000u},
        {"255_Div", sSSE_255_Div, 0x3B808081u},
        {"Reflec", sSSEReflecMagicNumber, 0x4029999Au},
        {"FLT_MAX", sSSE_FLT_MAX, 0x5368D4A5u},
        {"MINUS_FLT_MAX", sSSE_MINUS_FLT_MAX, 0xD368D4A5u},
        {"MATH_FLT_MAX", sSSE_MATH_FLT_MAX, 0x7F7FFFFFu},
        {"MATH_MINUS_FLT_MAX", sSSE_MATH_MINUS_FLT_MAX, 0xFF7FFFFFu},
        {"ALL_BIT_ONE", sSSE_ALL_BIT_ONE, 0xFFFFFFFFu},
        {"SignBitMask", sSSESignBitMask, 0x80000000u},
        {"MaskRoundFloat", sSSEMaskRoundFloat, 0x80000000u},
        {"HalfWhite", sSSEHalfWhite, 0x43000000u},
        {"White", sSSEWhite, 0x437F0000u},
    };
    for (const Constant& c : constants)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(laneBits(c.value, lane), c.bits) << c.name;

    EXPECT_EQ(laneBits(sSSEMaskRound, 2), 0x80000000u);
    EXPECT_EQ(laneBits(sSSEFirst, 3), 255u);
    EXPECT_EQ(laneBits(sSSEThreeI, 1), 3u);

    const std::uint32_t F = 0xFFFFFFFFu;
    // The index is read as a bit set: 5 is binary 0101, so lanes 0 and 2 are full and lanes 1 and
    // 3 empty.
    EXPECT_EQ(sMaskTable.entries[5][0], F);
    EXPECT_EQ(sMaskTable.entries[5][1], 0u);
    EXPECT_EQ(sMaskTable.entries[5][2], F);
    EXPECT_EQ(sMaskTable.entries[5][3], 0u);
    // Each entry is the position of the lowest set bit of its index: 8 gives 3, 12 gives 2 and 6
    // gives 1. Index 0 has no bit set and gives 0.
    const std::uint32_t offsets[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sOffset[i], offsets[i]) << i;
    EXPECT_EQ(oxMajorOutputStreamVersion, 6);
    EXPECT_EQ(oxMinorOutputStreamVersion, 30);
}

TEST(SystemStartup, CountedFullStartsTearDownOnlyAtTheLastStop)
{
    initializeOxSystem(InitType::SystemFull);
    initializeOxSystem(InitType::SystemFull);
    expectFullState(true);
    terminateOxSystem();
    // Two starts need two stops, so after the first stop everything must still be there.
    expectFullState(true);
    terminateOxSystem();
    expectFullState(false);
}

TEST(SystemStartup, LightThenFullStartAddsOnlyTheFullPart)
{
    initializeOxSystem(InitType::SystemLight);
    // Kept to show below that the full start upgrades this logger; replacing it would leave
    // earlier holders of the pointer with a dead object.
    oxLog* lightLog = oxLog::msInstance;
    ASSERT_NE(lightLog, nullptr);
    EXPECT_FALSE(IsOxSystemThreadSafe());
    EXPECT_FALSE(exception::IsSigWatcherRegistered());
    EXPECT_EQ(concurrent::GetConcurrentPoolPointer(), nullptr);
    EXPECT_TRUE(rc::impl::RegistryExists());

    initializeOxSystem(InitType::SystemFull);
    EXPECT_EQ(oxLog::msInstance, lightLog); // the same logger, made thread-safe
    expectFullState(true);

    // A light start after the full one only counts; the mixed stops end it all.
    initializeOxSystem(InitType::SystemLight);
    // Three starts have been counted by now, so two stops leave one. The full part stays up until
    // the third, whichever kind of start each stop answers.
    terminateOxSystem();
    terminateOxSystem();
    expectFullState(true);
    terminateOxSystem();
    expectFullState(false);
}

TEST(SystemStartup, InvalidTypesAndUnmatchedStopsChangeNothing)
{
    // Values that are no valid type are ignored and not counted; the single stop at the end of
    // this test would otherwise not be enough.
    initializeOxSystem(static_cast<InitType>(0));
    initializeOxSystem(static_cast<InitType>(3));
    EXPECT_FALSE(isStarted());

    // Stops without starts must not leave a debt that swallows the next start.
    terminateOxSystem();
    // Were the count to fall to -2 here, the next start would only bring it to -1 and the library
    // would stay down.
    terminateOxSystem();
    initializeOxSystem(InitType::SystemLight);
    EXPECT_TRUE(isStarted());
    terminateOxSystem();
    EXPECT_FALSE(isStarted());
}

TEST(SystemStartup, RestartsAfterTheLastStop)
{
    // The second round shows that a teardown leaves nothing behind that would keep the pool, the
    // watcher or the registry from being created again.
    for (int round = 0; round < 2; ++round) {
        initializeOxSystem(InitType::SystemFull);
        expectFullState(true);
        EXPECT_GE(concurrent::GetConcurrentPool().getWorkerCount(), 1u);
        terminateOxSystem();
        expectFullState(false);
    }
}

TEST(SystemError, TextIsTheSystemMessageWithTheCode)
{
    EXPECT_EQ(SystemError().getErrorCode(), 0);
    EXPECT_EQ(SystemError().toString(), std::string(strerror(0)) + " (0)");
    EXPECT_EQ(SystemError(ENOENT).toString(), std::string(strerror(ENOENT)) + " (2)");
    // A code unknown to the system gets this fixed wording with the number in brackets, negative
    // codes included, so the text does not depend on what strerror says for them.
    EXPECT_EQ(SystemError(987654).toString(), "Unknown Error (987654)");
    EXPECT_EQ(SystemError(-3).toString(), "Unknown Error (-3)");

    SystemError copy;
    copy = SystemError(EACCES);
    EXPECT_EQ(copy.getErrorCode(), EACCES);
}
