#pragma once

namespace ox::exception::impl {

// Used by the system library start-up and shut-down.
void RegisterSignalWatchers();
void UnregisterSignalWatchers();

// Gives the calling thread its own signal stack, so that a stack overflow on
// it still reaches the crash handler; freed when the thread ends.
void GiveThreadSignalStack();

// Name of a crash signal ("SIGSEGV"), or null for the others.
const char* signalName(int signal);

} // namespace ox::exception::impl
