#pragma once

#include "system/oxSystemApi.h"

#include <stdexcept>
#include <string>

namespace ox::exception {

// True while the crash signal handlers (SIGFPE, SIGILL, SIGSEGV) are installed.
OX_SYSTEM_API bool IsSigWatcherRegistered();

// What ExecGuardedCode raises: a std::runtime_error carrying the logged text.
class OX_SYSTEM_API GuardedCodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the function; any failure is written as two CRITICAL records (system
// log, then the log singleton) and raised again as a GuardedCodeError.
OX_SYSTEM_API void ExecGuardedCode(void (*function)());
OX_SYSTEM_API void ExecGuardedCode(void (*function)(void*), void* argument);

} // namespace ox::exception
