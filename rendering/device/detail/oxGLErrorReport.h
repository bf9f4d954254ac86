#pragma once

#include <cstdint>
#include <iosfwd>

namespace ox::detail {

// A GL queue holds at most one entry per error code; a driver that keeps
// answering an error (a lost context) must not hold the caller for ever.
constexpr int kMaxQueuedGLErrors = 64;

// The name written for a GL error code; "UNKNOWN ERROR" for codes without one
// (stack overflow and underflow among them).
const char* glErrorName(uint32_t code);

// Writes the line of `first` and of every further code `next` answers, until
// it answers 0 (no error), at most kMaxQueuedGLErrors lines. `file` may be
// null.
void reportGLErrors(std::ostream& out, uint32_t first, const char* file, uint32_t line, uint32_t (*next)());

} // namespace ox::detail
