#pragma once

#include "system/oxProcess.h"

#include <sys/types.h>

namespace ox {

struct oxProcess::Record {
    enum Flag : uint32_t { Crashed = 1, Started = 2, Detached = 4 };

    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    std::string workingDirectory;
    std::string program;
    ProcessState state = ProcessState::NotStarted;
    // pidfd of the process, -1 when none (or when the kernel has no pidfds).
    int handle = -1;
    // True while a process is attached, with or without a pidfd.
    bool attached = false;
    // Our own child (reaped by waitpid) rather than an observed process.
    bool child = false;
    // The last signal this object sent, so that its effect is not taken for a crash.
    int sentSignal = 0;
    pid_t pid = 0;
    uint32_t mainThreadId = 0;
    int32_t exitCode = 0;
    uint32_t flags = 0;
};

namespace impl {
// Releases the process without waiting: a child still running is reaped in
// the background once it ends, so that it never lingers as a zombie.
void releaseProcessHandle(oxProcess::Record& record);
} // namespace impl

} // namespace ox
