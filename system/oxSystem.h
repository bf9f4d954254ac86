#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <string>

#include <emmintrin.h>

namespace ox {

// Depth of a system library start.
enum class InitType : int {
    SystemLight = 1, // log, system information, strings, resource registry
    SystemFull = 2,  // adds the thread-safe log, the thread pool and the crash handlers
};

// Counted start: the first call does the work, the others only count. The
// bool is accepted for callers that pass it and is not used.
OX_SYSTEM_API void initializeOxSystem(InitType type, bool unused = false);
// Counted stop: the last call (matching the first start) tears everything down.
OX_SYSTEM_API void terminateOxSystem();
OX_SYSTEM_API bool IsOxSystemThreadSafe();

// An operating-system error code (errno) with its text.
struct OX_SYSTEM_API SystemError {
    SystemError() = default;
    explicit SystemError(int code) : mCode(code) {}
    SystemError(const SystemError&) = default;
    SystemError(SystemError&&) = default;
    SystemError& operator=(const SystemError&) = default;
    SystemError& operator=(SystemError&&) = default;

    int getErrorCode() const { return mCode; }
    // "<system text> (<code>)", "Unknown Error (<code>)" when the system has none.
    std::string toString() const;

private:
    int mCode = 0;
};

// Version 6.30 written by the binary scene-stream writers.
inline constexpr char oxMajorOutputStreamVersion = 6;
inline constexpr char oxMinorOutputStreamVersion = 30;

} // namespace ox

// Shared SIMD constants. Every lane holds the same value unless the name says
// otherwise; lane masks name their lanes from 3 down to 0.
extern OX_SYSTEM_API const __m128 sSSEZero;
extern OX_SYSTEM_API const __m128 sSSEHalf;
extern OX_SYSTEM_API const __m128 sSSEOne;
extern OX_SYSTEM_API const __m128 sSSEAlmostOne;
extern OX_SYSTEM_API const __m128 sSSETwo;
extern OX_SYSTEM_API const __m128 sSSEThree;
extern OX_SYSTEM_API const __m128 sSSEFour;
extern OX_SYSTEM_API const __m128 sSSETen;
extern OX_SYSTEM_API const __m128 sSSEMOne;
extern OX_SYSTEM_API const __m128 sSSEMTwo;
extern OX_SYSTEM_API const __m128 sSSEPi;
extern OX_SYSTEM_API const __m128 sSSEPi_Over_Two;
extern OX_SYSTEM_API const __m128 sSSEPi_Over_Four;
extern OX_SYSTEM_API const __m128 sSSEDelta;
extern OX_SYSTEM_API const __m128 sSSEFromPurcent;
extern OX_SYSTEM_API const __m128 sSSEToPurcent;
extern OX_SYSTEM_API const __m128 sSSEPow;
extern OX_SYSTEM_API const __m128 sSSEMillion;
extern OX_SYSTEM_API const __m128 sSSEWhite;
extern OX_SYSTEM_API const __m128 sSSERed;
extern OX_SYSTEM_API const __m128 sSSEHalfWhite;
extern OX_SYSTEM_API const __m128 sSSE_255_Div;
extern OX_SYSTEM_API const __m128 sSSEReflecMagicNumber;
extern OX_SYSTEM_API const __m128 sSSE_FLT_MAX;
extern OX_SYSTEM_API const __m128 sSSE_MINUS_FLT_MAX;
extern OX_SYSTEM_API const __m128 sSSE_MATH_FLT_MAX;
extern OX_SYSTEM_API const __m128 sSSE_MATH_MINUS_FLT_MAX;
extern OX_SYSTEM_API const __m128 sSSE_ALL_BIT_ONE;
extern OX_SYSTEM_API const __m128 sSSESignBitMask;
extern OX_SYSTEM_API const __m128i sSSEMaskRound;
extern OX_SYSTEM_API const __m128 sSSEMaskRoundFloat;
extern OX_SYSTEM_API const __m128i sZeroI;
extern OX_SYSTEM_API const __m128i sSSEOneI;
extern OX_SYSTEM_API const __m128i sSSEThreeI;
extern OX_SYSTEM_API const __m128i sSSEHalfWhiteI;
extern OX_SYSTEM_API const __m128i sSSERedI;
extern OX_SYSTEM_API const __m128i sSSEFirst;

// Zero until the first initializeOxSystem.
extern OX_SYSTEM_API __m128 sSSE_FF_FF_FF_FF;
extern OX_SYSTEM_API __m128 sSSE_0_FF_FF_FF;
extern OX_SYSTEM_API __m128 sSSE_FF_0_FF_FF;
extern OX_SYSTEM_API __m128 sSSE_FF_FF_0_FF;
extern OX_SYSTEM_API __m128 sSSE_FF_FF_FF_0;
extern OX_SYSTEM_API __m128 sSSE_FF_FF_0_0;
extern OX_SYSTEM_API __m128 sSSE_FF_0_0_0;
extern OX_SYSTEM_API __m128 sSSE_0_FF_0_0;
extern OX_SYSTEM_API __m128 sSSE_0_0_FF_0;
extern OX_SYSTEM_API __m128 sSSE_0_0_0_FF;

// Lane k of entry i is all ones when bit k of i is set.
struct MaskTable {
    alignas(16) std::uint32_t entries[16][4];
};
extern OX_SYSTEM_API const MaskTable sMaskTable;
// Position of the lowest set bit of the index (0 for index 0).
extern OX_SYSTEM_API const std::uint32_t sOffset[16];
