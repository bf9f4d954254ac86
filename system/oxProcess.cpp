/*
 * Keeps the settings and last known state of one program in a Record, and builds run-to-the-end
 * and detached launches on top of it. State queries call refreshState first, since the program can
 * end at any time between calls. The setters for folder and environment refuse while it runs.
 * ExecUtf8 chains start, wait and result on a local object, and the command line form of
 * StartDetachedUtf8 splits its text before it starts anything.
 */
#include "system/oxProcess.h"

#include "system/detail/oxProcessRecord.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <utf8cpp/utf8.h>

namespace ox {

oxProcess::oxProcess() : mRecord(std::make_unique<Record>())
{}

// Defined where Record is complete, because unique_ptr cannot delete an incomplete type.
oxProcess::~oxProcess()
{
    refreshState();
    impl::releaseProcessHandle(*mRecord);
}

oxProcess::ProcessState oxProcess::getState()
{
    refreshState();
    return mRecord->state;
}

int32_t oxProcess::exitCode()
{
    refreshState();
    return mRecord->exitCode;
}

bool oxProcess::hasFailedToStart()
{
    refreshState();
    // Also true for an object on which nothing was ever started, since it only tests that the flag
    // is missing.
    return (mRecord->flags & Record::Started) == 0;
}

bool oxProcess::hasCrashed()
{
    refreshState();
    return (mRecord->flags & Record::Crashed) != 0;
}

uint32_t oxProcess::getPid() const
{
    // Reads the record without a refresh; 0 stands for no attached program.
    return mRecord->attached ? static_cast<uint32_t>(mRecord->pid) : 0;
}

bool oxProcess::setWorkingDirectory(const std::string& folder)
{
    refreshState();
    // Only a running program blocks the change: a stopped one, or none, accepts it. The folder is
    // not checked here.
    if (mRecord->state == ProcessState::Running)
        return false;
    mRecord->workingDirectory = folder;
    return true;
}

bool oxProcess::setProcessEnvironmentUtf8(const std::vector<std::string>& environment)
{
    refreshState();
    if (mRecord->state == ProcessState::Running)
        return false;
    mRecord->environment = environment;
    return true;
}

// The reference looks into the record, so clearProcess empties the string a caller still holds.
// The same goes for the next two getters.
const std::string& oxProcess::getWorkingDirectoryUtf8() const
{
    return mRecord->workingDirectory;
}
const std::string& oxProcess::getProgramUtf8() const
{
    return mRecord->program;
}
const std::vector<std::string>& oxProcess::getArgumentsUtf8() const
{
    return mRecord->arguments;
}

void oxProcess::getProcessEnvironmentUtf8(std::vector<std::string>& environment) const
{
    environment = mRecord->environment;
}

bool oxProcess::setWorkingSetMaxSize(uint64_t)
{
    return false;
}

bool oxProcess::resetState()
{
    refreshState();
    if (mRecord->state == ProcessState::Running)
        return false;
    mRecord->state = ProcessState::NotStarted;
    mRecord->exitCode = 0;
    // Program, arguments, folder, environment and the Detached flag survive. With Started gone,
    // hasFailedToStart answers true until the next successful start.
    mRecord->flags &= ~uint32_t(Record::Crashed | Record::Started);
    return true;
}

void oxProcess::clearProcess()
{
    // Comes first, while the record still describes the program. Unlike resetState, this works on
    // a running program and drops the settings too.
    impl::releaseProcessHandle(*mRecord);
    mRecord->environment.clear();
    mRecord->arguments.clear();
    mRecord->workingDirectory.clear();
    mRecord->program.clear();
    mRecord->state = ProcessState::NotStarted;
    mRecord->pid = 0;
    mRecord->exitCode = 0;
    mRecord->flags = 0;
}

int32_t oxProcess::ExecUtf8(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingDirectory, bool resolve, uint32_t timeoutMs, std::string* error)
{
    oxProcess process;
    (void)process.setWorkingDirectory(workingDirectory);
    if (!process.startProcess(program, arguments, resolve, ProcessPriority::Inherit) || process.hasFailedToStart()) {
        if (error)
            *error = "Fail to start process";
        return -1;
    }
    if (!process.waitForFinished(timeoutMs)) {
        if (error)
            *error = "timeout";
        process.killProcess();
        // SIGKILL cannot be refused: reaping now leaves no child behind.
        process.waitForFinished(kInfinite);
        process.clearProcess();
        return -2;
    }
    // Tested before the exit code is read, so that an end by signal answers -3 whatever code the
    // record holds.
    if (process.hasCrashed()) {
        if (error)
            *error = "process has crashed";
        return -3;
    }
    const int32_t code = process.exitCode();
    // A non-zero code fills error but is still returned as it is; on success error is left
    // untouched.
    if (code != 0 && error)
        *error = "process return an error";
    return code;
}

bool oxProcess::StartDetachedUtf8(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& workingDirectory, bool resolve)
{
    oxProcess process;
    (void)process.setWorkingDirectory(workingDirectory);
    if (!process.startProcess(program, arguments, resolve, ProcessPriority::Inherit) || process.hasFailedToStart())
        return false;
    // Must be set before the return: the local object's destructor passes this record to
    // releaseProcessHandle.
    process.mRecord->flags |= Record::Detached;
    return true;
}

bool oxProcess::StartDetachedUtf8(const std::string& commandLine)
{
    std::string program;
    std::vector<std::string> arguments;
    if (!SplitCommandLine(commandLine, program, arguments))
        return false;
    // The program's own folder becomes its working directory, while the program is passed on as it
    // was written.
    const std::string absolute = oxDirUtils::GetAbsolutePathUtf8(program);
    std::string folder;
    std::string file;
    oxStringUtils::SplitFolderFilename(absolute, folder, file);
    return StartDetachedUtf8(program, arguments, folder, true);
}

// Splits at blanks and tabs, with double quotes around tokens that contain them: "my app" -x "a b"
// gives the program my app and the arguments -x and a b.
bool oxProcess::SplitCommandLine(const std::string& commandLine, std::string& program,
                                 std::vector<std::string>& arguments)
{
    program.clear();
    arguments.clear();
    // Text that is not valid UTF-8 skips the loop and ends in the error branch.
    bool valid = utf8::is_valid(commandLine.begin(), commandLine.end());
    bool inToken = false;
    bool quoted = false;
    bool first = true;
    std::string token;
    auto finish = [&] {
        if (first)
            program = token;
        else
            arguments.push_back(token);
        first = false;
        token.clear();
        inToken = false;
        quoted = false;
    };
    for (size_t i = 0; valid && i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (!inToken) {
            if (c == ' ' || c == '\t')
                continue;
            inToken = true;
            if (c == '"') {
                quoted = true;
                continue;
            }
        }
        if (quoted) {
            // A closing quote ends the token at once, with no blank needed: "a"b gives a and b,
            // and "" gives an empty token. After a backslash the quote belongs to the token, and
            // the backslash stays in it too.
            if (c == '"' && !(i > 0 && commandLine[i - 1] == '\\' && !token.empty()))
                finish();
            else
                token += c;
        } else if (c == ' ' || c == '\t') {
            finish();
        } else if (c == '"') {
            // A quote inside an unquoted token, as in ab"c, rejects the whole line.
            valid = false;
        } else {
            token += c;
        }
    }
    // The end of the line closes the last token, even one whose quote is still open.
    if (valid && inToken)
        finish();
    if (!valid || commandLine.empty()) {
        program.clear();
        arguments.clear();
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Invalid command line : " << commandLine;
        return false;
    }
    // A line of blanks only gets here with no tokens and answers false without a log entry.
    return !program.empty();
}

std::string oxProcess::ProcessPriorityToString(ProcessPriority priority)
{
    // Switching on the number lets values outside the enumeration reach the default.
    switch (static_cast<int32_t>(priority)) {
    case 0: return "Low";
    case 1: return "Normal";
    case 2: return "High";
    case 3: return "Inherit";
    default: return "Unknown";
    }
}

} // namespace ox
