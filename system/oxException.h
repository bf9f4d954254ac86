#pragma once

#include <stdexcept>
#include <string>

namespace ox::exception {

// True while the crash signal handlers (SIGFPE, SIGILL, SIGSEGV) are installed.
bool IsSigWatcherRegistered();

// What ExecGuardedCode raises: a std::runtime_error carrying the logged text.
class GuardedCodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ox::exception

namespace ox::exception::impl {

// Runs the function; any failure is written as two CRITICAL records (system
// log, then the log singleton) and raised again as a GuardedCodeError.
void ExecGuardedCode(void (*function)());
void ExecGuardedCode(void (*function)(void*), void* argument);

// Used by the system library start-up and shut-down.
void RegisterSignalWatchers();
void UnregisterSignalWatchers();

// Gives the calling thread its own signal stack, so that a stack overflow on
// it still reaches the crash handler; freed when the thread ends.
void GiveThreadSignalStack();

// Name of a crash signal ("SIGSEGV"), or null for the others.
const char* signalName(int signal);

} // namespace ox::exception::impl
