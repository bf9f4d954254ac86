#include "meshlib/core/oxMeshRandom.h"

#include <cstdint>
#include <mutex>

namespace ox {

namespace {

uint32_t gState = 0;
std::once_flag gSeeded;

void seed()
{
    gState = oxMeshRandom::kSeed;
}

} // namespace

int oxMeshRandom::seededRand()
{
    std::call_once(gSeeded, seed);
    // The classic linear congruence with 15 bits taken from the middle of
    // the state, where they are least correlated.
    gState = gState * 214013u + 2531011u;
    return int((gState >> 16) & 0x7FFFu);
}

void oxMeshRandom::reseed()
{
    std::call_once(gSeeded, seed);
    seed();
}

} // namespace ox
