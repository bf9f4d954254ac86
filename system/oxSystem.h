#pragma once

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
void initializeOxSystem(InitType type, bool unused = false);
// Counted stop: the last call (matching the first start) tears everything down.
void terminateOxSystem();
bool IsOxSystemThreadSafe();

// An operating-system error code (errno) with its text.
struct SystemError {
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
extern const __m128 sSSEZero;
extern const __m128 sSSEHalf;
extern const __m128 sSSEOne;
extern const __m128 sSSEAlmostOne;
extern const __m128 sSSETwo;
extern const __m128 sSSEThree;
extern const __m128 sSSEFour;
extern const __m128 sSSETen;
extern const __m128 sSSEMOne;
extern const __m128 sSSEMTwo;
extern const __m128 sSSEPi;
extern const __m128 sSSEPi_Over_Two;
extern const __m128 sSSEPi_Over_Four;
extern const __m128 sSSEDelta;
extern const __m128 sSSEFromPurcent;
extern const __m128 sSSEToPurcent;
extern const __m128 sSSEPow;
extern const __m128 sSSEMillion;
extern const __m128 sSSEWhite;
extern const __m128 sSSERed;
extern const __m128 sSSEHalfWhite;
extern const __m128 sSSE_255_Div;
extern const __m128 sSSEReflecMagicNumber;
extern const __m128 sSSE_FLT_MAX;
extern const __m128 sSSE_MINUS_FLT_MAX;
extern const __m128 sSSE_MATH_FLT_MAX;
extern const __m128 sSSE_MATH_MINUS_FLT_MAX;
extern const __m128 sSSE_ALL_BIT_ONE;
extern const __m128 sSSESignBitMask;
extern const __m128i sSSEMaskRound;
extern const __m128 sSSEMaskRoundFloat;
extern const __m128i sZeroI;
extern const __m128i sSSEOneI;
extern const __m128i sSSEThreeI;
extern const __m128i sSSEHalfWhiteI;
extern const __m128i sSSERedI;
extern const __m128i sSSEFirst;

// Zero until the first initializeOxSystem.
extern __m128 sSSE_FF_FF_FF_FF;
extern __m128 sSSE_0_FF_FF_FF;
extern __m128 sSSE_FF_0_FF_FF;
extern __m128 sSSE_FF_FF_0_FF;
extern __m128 sSSE_FF_FF_FF_0;
extern __m128 sSSE_FF_FF_0_0;
extern __m128 sSSE_FF_0_0_0;
extern __m128 sSSE_0_FF_0_0;
extern __m128 sSSE_0_0_FF_0;
extern __m128 sSSE_0_0_0_FF;

// Lane k of entry i is all ones when bit k of i is set.
struct MaskTable {
    alignas(16) std::uint32_t entries[16][4];
};
extern const MaskTable sMaskTable;
// Position of the lowest set bit of the index (0 for index 0).
extern const std::uint32_t sOffset[16];
