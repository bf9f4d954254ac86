#include "meshlib/core/oxMeshRandom.h"

#include <atomic>
#include <cstdint>

namespace ox {

namespace {

// Seeded before any draw can happen: a constant initialisation.
std::atomic<uint32_t> gState{oxMeshRandom::kSeed};

// The classic linear congruence.
constexpr uint32_t next(uint32_t state)
{
    return state * 214013u + 2531011u;
}

} // namespace

int oxMeshRandom::seededRand()
{
    // Each draw takes the state it read or draws again, so that callers on
    // several threads share one sequence, each value drawn once, as the C
    // library's locked rand shares its own.
    uint32_t state = gState.load(std::memory_order_relaxed);
    while (!gState.compare_exchange_weak(state, next(state), std::memory_order_relaxed)) {}
    // 15 bits taken from the middle of the new state, where they are least
    // correlated.
    return int((next(state) >> 16) & 0x7FFFu);
}

void oxMeshRandom::reseed()
{
    gState.store(kSeed, std::memory_order_relaxed);
}

} // namespace ox
