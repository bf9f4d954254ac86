#pragma once

#include "system/oxSystemApi.h"

namespace ox::test {

// How many times longer a wait may take in a sanitizer build. A sanitizer
// slows every thread's wake-up and end several times over, and CI runs its
// tests on two processors shared with the other test programs: bounds that
// tell a woken wait from a stuck one grow by this factor there.
#if defined(OX_THREAD_SANITIZER) || defined(OX_ADDRESS_SANITIZER)
inline constexpr int kSanitizerSlowdown = 10;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

} // namespace ox::test
