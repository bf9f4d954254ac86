/*
 * Defines the shared SIMD constants and runs the counted start and stop of the system library. A
 * light start brings up the log, system information, strings and resource registry; a full start
 * does the same first and then adds thread safety, the thread pool and the signal watchers. Two
 * counters decide whether a call does work, and gStartMode records the depth reached so that the
 * stop undoes only what was started. SystemError at the end turns an errno code into a single line
 * of text.
 */
#include "system/oxSystem.h"

#include "system/detail/oxResourceRegistryLifetime.h"
#include "system/detail/oxSignalWatchers.h"

#include "system/ConcurrentPool.h"
#include "system/LibInitCounter.h"
#include "system/oxException.h"
#include "system/oxLog.h"
#include "system/oxResourceRegistry.h"
#include "system/oxStringUtils.h"
#include "system/oxSystemUtils.h"
#include "system/oxWaitCondition.h"

#include <cstring>

namespace {

// Reinterprets the bits instead of converting the number, so a constant given this way is exact to
// the last bit.
__m128 floatLanes(std::uint32_t bits)
{
    return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits)));
}

// _mm_set_epi32 takes the highest lane first, which matches the parameter order here and the lane
// order in the mask names.
__m128 laneMask(bool lane3, bool lane2, bool lane1, bool lane0)
{
    return _mm_castsi128_ps(_mm_set_epi32(lane3 ? -1 : 0, lane2 ? -1 : 0, lane1 ? -1 : 0, lane0 ? -1 : 0));
}

// Bit number equals lane number: entry 5, binary 0101, has lanes 0 and 2 all ones and lanes 1 and
// 3 zero.
MaskTable makeMaskTable()
{
    MaskTable table{};
    for (std::uint32_t k = 0; k < 16; ++k)
        for (std::uint32_t lane = 0; lane < 4; ++lane)
            table.entries[k][lane] = (k >> lane) & 1u ? 0xFFFFFFFFu : 0u;
    return table;
}

} // namespace

// Set during static initialisation, in this order (the pi fractions read sSSEPi).
const __m128 sSSEZero = _mm_set1_ps(0.0f);
const __m128 sSSEHalf = _mm_set1_ps(0.5f);
const __m128 sSSEOne = _mm_set1_ps(1.0f);
const __m128 sSSEAlmostOne = floatLanes(0x3F733333u);
const __m128 sSSETwo = _mm_set1_ps(2.0f);
const __m128 sSSEThree = _mm_set1_ps(3.0f);
const __m128 sSSEFour = _mm_set1_ps(4.0f);
const __m128 sSSETen = _mm_set1_ps(10.0f);
const __m128 sSSEMOne = _mm_set1_ps(-1.0f);
const __m128 sSSEMTwo = _mm_set1_ps(-2.0f);
const __m128 sSSEPi = floatLanes(0x40490FDBu);
const __m128 sSSEPi_Over_Two = _mm_mul_ps(sSSEPi, _mm_set1_ps(0.5f));
const __m128 sSSEPi_Over_Four = _mm_mul_ps(sSSEPi, _mm_set1_ps(0.25f));
const __m128 sSSEDelta = floatLanes(0x3C23D70Au);
const __m128 sSSEFromPurcent = floatLanes(0x3C23D70Au);
const __m128 sSSEToPurcent = _mm_set1_ps(100.0f);
const __m128 sSSEPow = _mm_set1_ps(8388608.0f);
const __m128 sSSEMillion = _mm_set1_ps(1000000.0f);
const __m128 sSSEWhite = _mm_set1_ps(255.0f);
const __m128 sSSERed = _mm_set1_ps(255.0f);
const __m128 sSSEHalfWhite = _mm_set1_ps(128.0f);
const __m128 sSSE_255_Div = floatLanes(0x3B808081u);
const __m128 sSSEReflecMagicNumber = floatLanes(0x4029999Au);
const __m128 sSSE_FLT_MAX = floatLanes(0x5368D4A5u);
const __m128 sSSE_MINUS_FLT_MAX = floatLanes(0xD368D4A5u);
const __m128 sSSE_MATH_FLT_MAX = floatLanes(0x7F7FFFFFu);
const __m128 sSSE_MATH_MINUS_FLT_MAX = floatLanes(0xFF7FFFFFu);
// A true comparison sets all 32 bits of a lane, and 0 < 1 is true in each lane.
const __m128 sSSE_ALL_BIT_ONE = _mm_cmplt_ps(sSSEZero, sSSEOne);
// 1.0 and -1.0 differ only in the sign bit, so the xor leaves just that bit set.
const __m128 sSSESignBitMask = _mm_xor_ps(sSSEOne, sSSEMOne);
const __m128i sSSEMaskRound = _mm_set1_epi32(static_cast<int>(0x80000000u));
const __m128 sSSEMaskRoundFloat = _mm_castsi128_ps(sSSEMaskRound);
const __m128i sZeroI = _mm_set1_epi32(0);
const __m128i sSSEOneI = _mm_set1_epi32(1);
const __m128i sSSEThreeI = _mm_set1_epi32(3);
const __m128i sSSEHalfWhiteI = _mm_set1_epi32(128);
const __m128i sSSERedI = _mm_set1_epi32(255);
const __m128i sSSEFirst = _mm_set1_epi32(255);

// These masks are not const because setLaneMasks fills them during the light start; code running
// in static initialisation must not rely on them.
__m128 sSSE_FF_FF_FF_FF;
__m128 sSSE_0_FF_FF_FF;
__m128 sSSE_FF_0_FF_FF;
__m128 sSSE_FF_FF_0_FF;
__m128 sSSE_FF_FF_FF_0;
__m128 sSSE_FF_FF_0_0;
__m128 sSSE_FF_0_0_0;
__m128 sSSE_0_FF_0_0;
__m128 sSSE_0_0_FF_0;
__m128 sSSE_0_0_0_FF;

const MaskTable sMaskTable = makeMaskTable();
// Index 12, binary 1100, gives 2. Index 0 has no set bit and shares the value 0 with the odd
// indices, so callers must test for it separately.
const std::uint32_t sOffset[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};

namespace ox {

namespace {

enum StartMode { kNotStarted = 0, kLight = 1, kFull = 2 };

// Start-up runs on one thread while no other thread of the system runs.
LibInitCounter gLightCounter("systemlight");
LibInitCounter gFullCounter("systemfull");
// Deepest start reached so far; it selects the extra teardown steps and answers
// IsOxSystemThreadSafe.
int gStartMode = kNotStarted;

void setLaneMasks()
{
    sSSE_FF_FF_FF_FF = laneMask(true, true, true, true);
    sSSE_0_FF_FF_FF = laneMask(false, true, true, true);
    sSSE_FF_0_FF_FF = laneMask(true, false, true, true);
    sSSE_FF_FF_0_FF = laneMask(true, true, false, true);
    sSSE_FF_FF_FF_0 = laneMask(true, true, true, false);
    sSSE_FF_FF_0_0 = laneMask(true, true, false, false);
    sSSE_FF_0_0_0 = laneMask(true, false, false, false);
    sSSE_0_FF_0_0 = laneMask(false, true, false, false);
    sSSE_0_0_FF_0 = laneMask(false, false, true, false);
    sSSE_0_0_0_FF = laneMask(false, false, false, true);
}

// The log comes first because InitializeSystemUtils writes to oxLog::msInstance when a query
// fails.
void lightStart()
{
    gStartMode = kLight;
    oxLog::createInstance(false);
    setLaneMasks();
    oxSystemUtils::InitializeSystemUtils();
    oxStringUtils::InitializeStringUtils();
    rc::impl::CreateRegistry();
}

// Runs after lightStart: it needs the existing registry and log, and the pool size comes from the
// processor count read there. Registry and log are made thread-safe before the pool is created.
void fullStart()
{
    gStartMode = kFull;
    rc::impl::MakeRegistryThreadSafe();
    oxLog::msInstance->makeThreadSafe();
    oxWaitCondition::FindBestImplementation();
    concurrent::CreateConcurrentPool(static_cast<unsigned int>(oxSystemUtils::GetIdealThreadCount()));
    oxLogObject(oxLogType::DEBUG, nullptr, oxLog::msInstance, nullptr) << "Register signal and exception whatchers";
    exception::impl::RegisterSignalWatchers();
}

} // namespace

void initializeOxSystem(InitType type, bool /*unused*/)
{
    if (type != InitType::SystemLight && type != InitType::SystemFull)
        return;
    // A full start counts here too, so one terminateOxSystem call balances either type. A full
    // start after a light one only adds the full part.
    if (gLightCounter.incrementInitCounter())
        lightStart();
    if (type == InitType::SystemLight)
        return;
    if (gFullCounter.incrementInitCounter())
        fullStart();
}

void terminateOxSystem()
{
    // A stop without a matching start is refused by the counter (it stays at 0).
    if (!gLightCounter.decrementInitCounter())
        return;
    // The stop never decrements the full counter, so it is cleared here; otherwise the next full
    // start would count as a repeat and skip fullStart. After a light and a full start, the first
    // stop only counts down and the second reaches this point.
    gFullCounter.clearInitCounter();
    if (gStartMode == kFull) {
        // The pool goes first, while the registry, the strings and the log still exist; the log
        // goes last of the services.
        concurrent::DestroyConcurrentPool();
        exception::impl::UnregisterSignalWatchers();
    }
    rc::impl::DestroyRegistry();
    oxStringUtils::TerminateStringUtils();
    oxSystemUtils::TerminateSystemUtils();
    oxLog::destroyInstance();
    gStartMode = kNotStarted;
}

bool IsOxSystemThreadSafe()
{
    return gStartMode == kFull;
}

std::string SystemError::toString() const
{
    std::string text;
    // strerrordesc_np knows which codes exist; strerror_r gives the user's language.
    if (strerrordesc_np(mCode)) {
        char buffer[1024];
        // The GNU strerror_r may return a pointer to a constant text and leave the buffer unused,
        // so the returned pointer is what counts.
        text = strerror_r(mCode, buffer, sizeof(buffer));
    } else {
        text = "Unknown Error";
    }
    // Line ends become spaces to keep the message on one line. The pairs go first, so that "\r\n"
    // yields one space and leaves no stray "\r".
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, " ");
    for (char& c : text) {
        if (c == '\n')
            c = ' ';
    }
    return text + " (" + std::to_string(mCode) + ")";
}

} // namespace ox
