#pragma once

#include "system/oxSystemApi.h"

namespace ox {

// Reports a failed OX_ASSERT (a CRITICAL record on category "assert" when a
// logger exists, the same text on standard error) and aborts.
[[noreturn]] OX_SYSTEM_API void assertionFailed(const char* condition, const char* file, int line);

} // namespace ox

// Checks a precondition that a header states, in debug builds only. Release
// builds neither check nor evaluate the condition, so it must have no effect
// the code relies on.
#ifdef NDEBUG
#define OX_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#else
#define OX_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::ox::assertionFailed(#condition, __FILE__, __LINE__))
#endif
