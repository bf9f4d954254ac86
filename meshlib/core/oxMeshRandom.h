#pragma once

#include "meshlib/oxMeshLibApi.h"

namespace ox {

// The library's pseudo-random numbers: one process-wide 15-bit generator
// (0 to 32767), seeded with 14973945 before its first draw, whichever
// algorithm draws first. Its own generator rather than the C library's, whose
// range and sequence differ between platforms; the results of the
// algorithms that draw depend on everything drawn before in the process.
class OX_MESHLIB_API oxMeshRandom {
public:
    static constexpr int kMax = 32767;
    static constexpr unsigned kSeed = 14973945u;

    // The next value, 0 to kMax. Safe on several threads at once: they draw
    // from the one sequence, each value once.
    static int seededRand();
    // A draw divided by kMax, in float.
    static float unit() { return float(seededRand()) / float(kMax); }
    // Back to the state right after seeding (tests).
    static void reseed();
};

} // namespace ox
