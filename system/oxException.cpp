/*
 * Records a fatal SIGFPE, SIGILL or SIGSEGV from inside the signal handler, then lets the default
 * action end the process; apart from that, it turns exceptions leaving a guarded function into
 * logged GuardedCodeErrors. RegisterSignalWatchers prepares ahead of time what a handler must not
 * do, so that crashSignalHandler can work with fixed buffers and plain descriptors. Alternate
 * signal stacks belong to one thread each: registering covers the calling thread, and other
 * threads need GiveThreadSignalStack before a stack overflow in them can be reported.
 */
#include "system/oxException.h"

#include "system/detail/oxLogSignals.h"
#include "system/detail/oxSignalWatchers.h"

#include "system/oxLog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ox::exception {

namespace {

std::atomic<bool> gWatcherRegistered{false};

constexpr int kWatchedSignals[] = {SIGFPE, SIGILL, SIGSEGV};
constexpr int kMaxFrames = 64;

// The handler runs here, so that a stack overflow can still be reported.
alignas(16) char gAlternateStack[64 * 1024];

// --- async-signal-safe text building: fixed buffers, no locale, no heap ---

struct SignalText {
    // Not null-terminated: only the first size bytes count, and whatever does not fit is dropped
    // silently.
    char data[512];
    std::size_t size = 0;

    void append(const char* text)
    {
        while (*text && size < sizeof(data))
            data[size++] = *text++;
    }
    // Digits are collected lowest first and copied out backwards: 5 with minDigits 2 is stored as
    // '5', '0' and comes out as "05". The padding loop does not check the array, so minDigits must
    // not exceed its 24 places.
    void appendNumber(std::int64_t value, int minDigits = 1)
    {
        char digits[24];
        int count = 0;
        bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the smallest int64 value defined, which has no
        // positive counterpart.
        std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (count < minDigits)
            digits[count++] = '0';
        if (negative && size < sizeof(data))
            data[size++] = '-';
        while (count > 0 && size < sizeof(data))
            data[size++] = digits[--count];
    }
};

void writeAll(int fd, const char* data, std::size_t size)
{
    // write may take only part of the data or be interrupted by a signal, so the loop goes on with
    // the rest. After any other error the remainder is given up, as a handler has nowhere to
    // report it.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of the counted year.
    // Day 19787 becomes 739255: era 5, day of era 8770, year of era 24, day of year 4, which gives
    // 5 March 2024.
    days += 719468;
    // Rounds down for negative values too, where plain division would round towards zero: day -1
    // belongs to era -1, not era 0.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and each run of five from there has 153 days; 10 and 11 are
    // January and February, which belong to the next calendar year.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "CRITICAL : Tue Mar 05 14:03:09 2024 ", like oxLog's line head, from the
// time offset the logger noted (localtime_r is not safe here).
void appendLineHead(SignalText& text)
{
    static const char* const kDays[7] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t local = static_cast<std::int64_t>(now.tv_sec) + ox::impl::utcOffsetForSignals();
    // Rounds down as well, so a time before 1970 keeps a second of the day from 0 to 86399: -1
    // gives day -1 and second 86399.
    std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    std::int64_t secondOfDay = local - days * 86400;
    std::int64_t year = 0;
    int month = 1;
    int day = 1;
    civilFromDays(days, year, month, day);

    text.append("CRITICAL : ");
    // Day 0 was a Thursday, hence the table's order. The second modulo keeps the index within 0 to
    // 6 for negative days; day 19787 gives 5, "Tue".
    text.append(kDays[((days % 7) + 7) % 7]);
    text.append(" ");
    text.append(kMonths[month - 1]);
    text.append(" ");
    text.appendNumber(day, 2);
    text.append(" ");
    text.appendNumber(secondOfDay / 3600, 2);
    text.append(":");
    text.appendNumber(secondOfDay / 60 % 60, 2);
    text.append(":");
    text.appendNumber(secondOfDay % 60, 2);
    text.append(" ");
    text.appendNumber(year);
    text.append(" ");
}

void appendSignalRecord(SignalText& text, int signal)
{
    text.append("Catch signal ");
    const char* name = impl::signalName(signal);
    if (name)
        text.append(name);
    else
        text.appendNumber(signal);
}

void appendProcessIds(SignalText& text)
{
    text.append("\tPID ");
    text.appendNumber(getpid());
    text.append(" TID ");
    text.appendNumber(gettid());
}

// One record to a descriptor: the line, the ids, then the stack.
void writeRecord(int fd, bool withHead, const char* lineEnd, int signal, void* const* frames, int frameCount)
{
    SignalText text;
    if (withHead)
        appendLineHead(text);
    else
        text.append("oxSystem: ");
    appendSignalRecord(text, signal);
    text.append(lineEnd);
    appendProcessIds(text);
    text.append(lineEnd);
    writeAll(fd, text.data, text.size);
    // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result on
    // the heap.
    backtrace_symbols_fd(frames, frameCount, fd);
}

// Sends the record as one message without the stack. MSG_DONTWAIT loses the record rather than
// hang the crashing process on a full socket, and MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE.
void sendToSyslog(int socket, int signal)
{
    SignalText text;
    text.append("<11>oxSystem["); // user facility, error level
    text.appendNumber(getpid());
    text.append("]: ");
    appendSignalRecord(text, signal);
    text.append(", PID ");
    text.appendNumber(getpid());
    text.append(" TID ");
    text.appendNumber(gettid());
    ::send(socket, text.data, text.size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Only async-signal-safe calls from here on: the faulting thread may hold the
// heap's or the logger's locks.
void crashSignalHandler(int signal, siginfo_t*, void*)
{
    const int savedErrno = errno;
    void* frames[kMaxFrames];
    // Taken once before any output, so that every record written below shows the same stack.
    const int frameCount = backtrace(frames, kMaxFrames);

    bool isSyslogSocket = true;
    const int systemLogFd = ox::impl::systemLogDescriptorForSignals(isSyslogSocket);
    if (systemLogFd >= 0) {
        if (isSyslogSocket)
            sendToSyslog(systemLogFd, signal);
        else
            writeRecord(systemLogFd, false, "\n", signal, frames, frameCount);
    }
    const int logFd = ox::impl::logFileDescriptorForSignals();
    if (logFd >= 0)
        writeRecord(logFd, true, "\r\n", signal, frames, frameCount);
    writeRecord(STDERR_FILENO, true, "\n", signal, frames, frameCount);

    errno = savedErrno;
    // The handler was reset to the default on entry (SA_RESETHAND). The signal
    // stays blocked until we return, so the default action ends the process
    // then, also when the signal was raised by hand rather than by a fault.
    raise(signal);
}

void writeTwice(const std::string& text)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, nullptr, "oxSystem") << text;
    if (oxLog::msInstance)
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << text;
}

// The forced unwind has to be caught ahead of the catch-all, which would otherwise swallow it. The
// original exception type is lost: callers see a GuardedCodeError with its text, without the
// logged prefix. That error is a std::exception itself, so nested guarded calls log one failure
// again at each level.
template <class Function>
void runGuarded(Function&& function)
{
    try {
        function();
    } catch (abi::__forced_unwind&) {
        throw; // thread cancellation must unwind untouched
    } catch (const std::exception& error) {
        writeTwice(std::string("Catch std exception : ") + error.what());
        throw GuardedCodeError(error.what());
    } catch (...) {
        writeTwice("Catch std exception : Unknown");
        throw GuardedCodeError("Unknown std exception");
    }
}

} // namespace

bool IsSigWatcherRegistered()
{
    return gWatcherRegistered.load();
}

void ExecGuardedCode(void (*function)())
{
    runGuarded([function] { function(); });
}

void ExecGuardedCode(void (*function)(void*), void* argument)
{
    runGuarded([function, argument] { function(argument); });
}

} // namespace ox::exception

namespace ox::exception::impl {

// Called from the handler, so it returns literals only. For a signal outside the three it returns
// null, and appendSignalRecord writes the number instead.
const char* signalName(int signal)
{
    switch (signal) {
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGSEGV: return "SIGSEGV";
    }
    return nullptr;
}

void RegisterSignalWatchers()
{
    // backtrace loads the unwinder on first use, which allocates: do it now.
    void* frames[4];
    backtrace(frames, 4);
    // Must come before the sigaction calls below, since the handler can run as soon as it is
    // installed.
    ox::impl::prepareSystemLogForSignals();

    // Keep an alternate stack someone already gave this thread.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack{};
        stack.ss_sp = gAlternateStack;
        stack.ss_size = sizeof(gAlternateStack);
        sigaltstack(&stack, nullptr);
    }

    struct sigaction action {};
    action.sa_sigaction = crashSignalHandler;
    // SA_ONSTACK makes the handler use the alternate stack; without it a stack overflow would
    // leave no room to run in.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kWatchedSignals)
        sigaction(signal, &action, nullptr);
    gWatcherRegistered.store(true);
}

namespace {

// Owns one thread's alternate signal stack; switched off before it is freed.
class ThreadSignalStack {
public:
    ThreadSignalStack() : mStack(std::make_unique<char[]>(kSize))
    {
        stack_t stack{};
        stack.ss_sp = mStack.get();
        stack.ss_size = kSize;
        mInstalled = sigaltstack(&stack, nullptr) == 0;
    }
    // The member mStack is freed after this body has run, so the kernel has let go of the memory
    // by then.
    ~ThreadSignalStack()
    {
        if (!mInstalled)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    // The kernel holds the address of mStack, so exactly one object may own it.
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    static constexpr std::size_t kSize = 64 * 1024;
    std::unique_ptr<char[]> mStack;
    bool mInstalled = false;
};

} // namespace

void GiveThreadSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return; // this thread has one already
    // Built when a thread first gets here and destroyed when that thread ends. A later call on the
    // same thread finds this stack installed and returns above.
    thread_local ThreadSignalStack stack;
}

// Restores the default actions, not handlers that were in place before registering. Alternate
// stacks stay installed.
void UnregisterSignalWatchers()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kWatchedSignals)
        sigaction(signal, &action, nullptr);
    gWatcherRegistered.store(false);
}

} // namespace ox::exception::impl
