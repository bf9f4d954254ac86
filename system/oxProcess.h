#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

// Starts other programs and follows them. Programs are started from an
// argument vector, never through a shell, so every argument reaches the
// program byte for byte. The child gets no standard input, output or error
// (all three read or write the null device).
class OX_SYSTEM_API oxProcess {
public:
    enum class ProcessState : int32_t { NotStarted = 0, Running = 1, Stopped = 2 };
    enum class ProcessPriority : int32_t { Low = 0, Normal = 1, High = 2, Inherit = 3 };

    // The exit code a program ended by killProcess reports.
    static constexpr int32_t kKilledExitCode = 0xFFFF;
    // Waits without time-out.
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    oxProcess();
    virtual ~oxProcess();
    oxProcess(const oxProcess&) = delete;
    oxProcess& operator=(const oxProcess&) = delete;

    // False when a program is still running, when the priority is not one of the
    // enumeration, or when the program could not be started (hasFailedToStart
    // then tells the same). With resolve, a relative program path is taken from
    // the current folder when a file exists there; a bare name is otherwise
    // looked up in PATH.
    [[nodiscard]] bool startProcess(const std::string& program, const std::vector<std::string>& arguments, bool resolve,
                                    ProcessPriority priority);
    // True once the program is seen ended (or none runs); false on time-out.
    bool waitForFinished(uint32_t ms);

    ProcessState getState();
    int32_t exitCode();
    bool hasFailedToStart();
    // Ended by a signal that this object did not send.
    bool hasCrashed();
    uint32_t getPid() const;
    uint64_t getCurrentRamInUse();

    bool setWorkingDirectory(const std::string& folder);
    bool setProcessEnvironmentUtf8(const std::vector<std::string>& environment);
    const std::string& getWorkingDirectoryUtf8() const;
    const std::string& getProgramUtf8() const;
    const std::vector<std::string>& getArgumentsUtf8() const;
    void getProcessEnvironmentUtf8(std::vector<std::string>& environment) const;
    // Linux has no hard working-set limit: always false.
    bool setWorkingSetMaxSize(uint64_t bytes);

    // Asks the program to end (SIGTERM); it may ignore the request.
    void terminateProcess();
    // Ends the program at once (SIGKILL); its exit code becomes kKilledExitCode.
    void killProcess();
    bool resetState();
    // Forgets the program; one still running is not stopped.
    void clearProcess();

    // -1 not started, -2 time-out (the program is killed and reaped), -3 ended
    // by a signal, otherwise the exit code.
    static int32_t ExecUtf8(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingDirectory, bool resolve, uint32_t timeoutMs, std::string* error);
    static bool StartDetachedUtf8(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& workingDirectory, bool resolve);
    static bool StartDetachedUtf8(const std::string& commandLine);
    [[nodiscard]] static bool SplitCommandLine(const std::string& commandLine, std::string& program,
                                               std::vector<std::string>& arguments);
    static std::string ProcessPriorityToString(ProcessPriority priority);
    [[nodiscard]] static bool GetCurrentProcess(oxProcess& process);
    static void GetParentProcess(oxProcess& process);

    struct Record;

private:
    void refreshState();

    std::unique_ptr<Record> mRecord;
};

} // namespace ox
