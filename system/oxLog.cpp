/*
 * Builds log records and delivers them to the console, a rotating file, a custom handler or the
 * system log. An oxLogObject gathers text in a stream, and its destructor hands the result to
 * Write, WriteToSystemLog or WriteToStd, depending on what its constructor was given. Write works
 * under the instance's optional mutex, and file access also takes a mutex made from the file's
 * path. A few process-wide atomics hold descriptors and the UTC offset ready for the crash
 * handler, which gets them through the ox::impl functions at the end.
 */
#include "system/oxLog.h"

#include "system/detail/oxLogSignals.h"

#include "system/oxDirUtils.h"
#include "system/oxMutex.h"
#include "system/oxSystem.h"
#include "system/oxSystemUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace ox {

oxLog* oxLog::msInstance = nullptr;

namespace {

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Shared with the crash handler, which reads them without locks.
std::atomic<int> gLogFileFdForSignals{-1};
// Refreshed with each formatted record, so the crash handler can work out local time without
// calling localtime_r, which is not async-signal-safe.
std::atomic<long> gUtcOffset{0};
std::atomic<int> gSyslogSocket{-1};
// A value of zero or more takes the place of the syslog socket; negative means no override.
std::atomic<int> gSystemLogFdOverride{-1};

std::mutex& systemLogMutex()
{
    static std::mutex mutex;
    return mutex;
}

oxLog::SystemLogSink& systemLogSink()
{
    static oxLog::SystemLogSink sink;
    return sink;
}

void syslogSink(const std::string& source, oxLogType type, const std::string& text)
{
    int priority = LOG_INFO;
    if (type == oxLogType::WARNING)
        priority = LOG_WARNING;
    else if (type == oxLogType::CRITICAL)
        priority = LOG_ERR;
    // openlog keeps the ident pointer: hold the lock until closelog.
    std::lock_guard<std::mutex> lock(systemLogMutex());
    openlog(source.c_str(), LOG_PID, LOG_USER);
    // The text goes in as an argument, not as the format, so percent signs in a record are printed
    // as they are.
    syslog(priority, "%s", text.c_str());
    closelog();
}

int openForAppend(const std::string& path, bool truncate)
{
    // O_APPEND puts each write at the current end of the file, so several descriptors open on one
    // log add to it and do not overwrite each other.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    if (truncate)
        flags |= O_TRUNC;
    return ::open(path.c_str(), flags, 0644);
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take only part of the data: the loop goes on from the first byte not yet
        // written.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void replaceSignalFd(int fd)
{
    // The atomic owns its descriptor. The new one is published before the old one is closed, so a
    // load made after the swap does not return the closed number.
    int old = gLogFileFdForSignals.exchange(fd);
    if (old >= 0)
        ::close(old);
}

} // namespace

// Settings of one log. A null mutex means that its lock is not taken, an empty path that no file
// is written, and a maxSize of zero or less that the file grows without rotation.
struct oxLog::Private {
    std::unique_ptr<oxMutex> mutex;
    std::unique_ptr<oxMutexSystem> systemMutex;
    CustomHandler handler = nullptr;
    void* userData = nullptr;
    std::string path;
    std::string nativePath;
    std::int32_t backups = 0;
    std::int64_t maxSize = 0;
    bool echo = true;
};

const char* logTypeName(oxLogType type)
{
    switch (type) {
    case oxLogType::DEBUG: return "DEBUG";
    case oxLogType::INFO: return "INFO";
    case oxLogType::WARNING: return "WARNING";
    case oxLogType::CRITICAL: return "CRITICAL";
    }
    return "UNKNOWN";
}

oxLog::oxLog(bool threadSafe) : mPrivate(std::make_unique<Private>())
{
    if (threadSafe)
        makeThreadSafe();
}

oxLog::~oxLog()
{
    replaceSignalFd(-1);
}

void oxLog::createInstance(bool threadSafe)
{
    if (!msInstance)
        msInstance = new oxLog(threadSafe);
}

void oxLog::destroyInstance()
{
    oxLog* log = msInstance;
    // Cleared before the delete, so code that looks up msInstance while the destructor runs finds
    // null and not a half-destroyed log.
    msInstance = nullptr;
    delete log;
}

std::string oxLog::GetTime()
{
    return oxSystemUtils::GetCurrentTimeAsString("%a %b %d %H:%M:%S %Y", true);
}

// Builds the start of a line, for example "WARNING(net) : Tue Mar 05 09:07:03 2024 " for category
// net. An empty category leaves out the parentheses, and if localtime_r fails the date is missing
// but the line is still usable.
std::string oxLog::lineHead(oxLogType type, const std::string& category, std::int64_t secondsSince1970)
{
    std::string head = logTypeName(type);
    if (!category.empty()) {
        head += '(';
        head += category;
        head += ')';
    }
    head += " : ";

    // Day and month names are always the C locale's, whatever the user's settings.
    std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (localtime_r(&seconds, &local)) {
        gUtcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
        char buffer[80];
        std::snprintf(buffer, sizeof(buffer), "%s %s %02d %02d:%02d:%02d %d", kDayNames[local.tm_wday % 7],
                      kMonthNames[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      local.tm_year + 1900);
        head += buffer;
    }
    head += ' ';
    return head;
}

namespace {

std::int64_t nowSecondsSince1970()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

void oxLog::WriteToStd(const std::string& text, oxLogType type, const std::string& category)
{
    std::string line = lineHead(type, category, nowSecondsSince1970());
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void oxLog::setSystemLogSink(SystemLogSink sink)
{
    std::lock_guard<std::mutex> lock(systemLogMutex());
    systemLogSink() = std::move(sink);
}

void oxLog::WriteToSystemLog(const std::string& text, oxLogType type, const std::string& /*category*/,
                             const std::string& sourceName)
{
    if (type == oxLogType::DEBUG)
        return;
    // The system code page is UTF-8: no conversion.
    std::string cut = text.substr(0, kMaxSystemLogText);
    std::string source = sourceName.empty() ? std::string("oxLog") : sourceName;

    SystemLogSink sink;
    {
        std::lock_guard<std::mutex> lock(systemLogMutex());
        // The sink is copied under the lock and called after it is released. syslogSink locks the
        // same non-recursive mutex, so calling it from inside this scope would deadlock.
        sink = systemLogSink();
    }
    if (sink)
        sink(source, type, cut);
    else
        syslogSink(source, type, cut);
}

bool oxLog::isLogTypeEnabled(oxLogType type) const
{
    auto index = static_cast<std::int32_t>(type);
    // A value outside the four types, such as one cast from an integer, counts as disabled and
    // never indexes the array.
    return index >= 0 && index < 4 && mEnabled[index];
}

void oxLog::setLogTypeEnabled(oxLogType type, bool enabled)
{
    auto index = static_cast<std::int32_t>(type);
    if (index >= 0 && index < 4)
        mEnabled[index] = enabled;
}

void oxLog::setEchoToConsole(bool echo)
{
    // Holds until the next installFileHandlerExUtf8, which sets the echo from its flags, or
    // removeFileHandler, which turns it off.
    mPrivate->echo = echo;
}

void oxLog::takeCriticalSection()
{
    if (mPrivate->mutex)
        mPrivate->mutex->lock();
}

void oxLog::releaseCriticalSection()
{
    if (mPrivate->mutex)
        mPrivate->mutex->unlock();
}

// Holds the log's mutex for one scope and gives it back on an exception too, as when a custom
// handler throws inside Write. Without a mutex both ends do nothing.
class oxLog::CriticalSection {
public:
    explicit CriticalSection(oxLog& log) : mLog(log) { mLog.takeCriticalSection(); }
    ~CriticalSection() { mLog.releaseCriticalSection(); }

    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

private:
    oxLog& mLog;
};

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Turns every separator into a slash, cuts there, trims blanks and drops empty pieces: "net,
// gpu|io" becomes "net//gpu/io" and gives net, gpu and io.
std::vector<std::string> splitNames(const char* names)
{
    std::string text(names);
    for (char& c : text) {
        if (c == ' ' || c == ',' || c == ';' || c == '\\' || c == '|')
            c = '/';
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The test includes text.size() so that the last piece, which has no separator after it, is
    // handled; start then moves past the end and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && isBlank(text[first]))
            ++first;
        while (last > first && isBlank(text[last - 1]))
            --last;
        if (last > first)
            pieces.push_back(text.substr(first, last - first));
        start = end + 1;
    }
    return pieces;
}

} // namespace

// Keeps a list of disabled names, so a category nobody mentioned is enabled. Names already in the
// wanted state are passed over, and if nothing changes no note is made. The note is only stored
// here; isDebugSubTypeEnabled writes it later, and a newer note replaces one still pending.
void oxLog::setDebugSubTypeEnabled(const char* names, bool enabled)
{
    if (!names)
        return;
    bool noted = false;
    std::string disabledNames;
    for (const std::string& piece : splitNames(names)) {
        bool listed = mDebugBlacklist.count(piece) != 0;
        if (enabled && listed) {
            mDebugBlacklist.erase(piece);
            noted = true;
        } else if (!enabled && !listed) {
            mDebugBlacklist.insert(piece);
            noted = true;
            if (!disabledNames.empty())
                disabledNames += ' ';
            disabledNames += '\'' + piece + '\'';
        }
    }
    if (!noted)
        return;
    auto note = std::make_unique<std::string>("oxDebug qualifier(s) blacklist : " + disabledNames);
    CriticalSection section(*this);
    mPendingBlacklistNote = std::move(note);
}

bool oxLog::isDebugSubTypeEnabled(const char* category)
{
    if (!category)
        return true;
    std::unique_ptr<std::string> note;
    {
        CriticalSection section(*this);
        // Moving the note out under the lock lets one caller alone write it. Write enters the
        // critical section itself, so it is called after this scope has closed.
        note = std::move(mPendingBlacklistNote);
    }
    if (note)
        Write(*note, oxLogType::DEBUG, std::string());
    return mDebugBlacklist.count(category) == 0;
}

void oxLog::makeThreadSafe()
{
    if (!mPrivate->mutex)
        mPrivate->mutex = std::make_unique<oxMutex>();
    if (!mPrivate->path.empty() && !mPrivate->systemMutex)
        mPrivate->systemMutex = std::make_unique<oxMutexSystem>(mPrivate->path.c_str());
}

void oxLog::installFileHandlerUtf8(const std::string& path)
{
    // No echo, an existing file is kept and appended to, no size limit and no backups.
    installFileHandlerExUtf8(path, 0, -1, 0);
}

void oxLog::installFileHandlerExUtf8(const std::string& path, std::uint32_t flags, std::int64_t maxSize,
                                     std::int32_t backups)
{
    // Drops the former file, its mutex and the signal descriptor before the new settings go in.
    // The settings must be stored before rotate runs below, since it reads the path and the backup
    // count from them.
    removeFileHandler();

    Private& p = *mPrivate;
    p.path = path;
    p.nativePath = path; // the narrow file functions take UTF-8 on Linux
    p.maxSize = maxSize;
    p.backups = std::min(backups, kMaxBackups);
    if (!path.empty() && IsOxSystemThreadSafe())
        p.systemMutex = std::make_unique<oxMutexSystem>(path.c_str());
    p.echo = (flags & kEchoToConsole) != 0;

    bool created = true;
    {
        oxScopedLock<oxMutexSystem> fileLock(p.systemMutex.get());
        // Rotation comes before deletion: with both flags the old file is renamed to a backup, and
        // the delete that follows finds it gone. With fewer than one backup, rotate does nothing
        // and the old file is simply deleted.
        if ((flags & (kDeleteExisting | kRotateExisting)) == (kDeleteExisting | kRotateExisting))
            rotate();
        if (flags & kDeleteExisting)
            oxDirUtils::RemoveFileUtf8(path);
        // Only a file created here gets the byte order mark; one that is kept must not receive a
        // second mark in its middle. An empty path leaves created false and ends in the failure
        // branch.
        if (path.empty() || !oxDirUtils::FileExistsUtf8(path)) {
            int fd = path.empty() ? -1 : openForAppend(path, true);
            static const char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};
            created = fd >= 0 && writeAll(fd, kByteOrderMark, sizeof(kByteOrderMark));
            if (fd >= 0)
                ::close(fd);
        }
    }

    if (!created) {
        // The path is cleared first, so the CRITICAL record below does not try to reach the file
        // that could not be created.
        removeFileHandler();
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Fail to install log file handler to " << path;
        return;
    }
    replaceSignalFd(openForAppend(p.nativePath, false));
}

// Returns to a state with no file and no echo; a custom handler stays installed.
void oxLog::removeFileHandler()
{
    Private& p = *mPrivate;
    p.systemMutex.reset();
    p.path.clear();
    p.nativePath.clear();
    p.maxSize = 0;
    p.backups = 0;
    p.echo = false;
    replaceSignalFd(-1);
}

std::string oxLog::getCurrentLogFileNameUtf8() const
{
    return mPrivate->path;
}

void oxLog::installCustomHandler(CustomHandler handler, void* userData)
{
    mPrivate->handler = handler;
    mPrivate->userData = userData;
}

void oxLog::rotate()
{
    const Private& p = *mPrivate;
    if (p.backups < 1 || !oxDirUtils::FileExistsUtf8(p.path))
        return;
    // Goes from the oldest backup to the newest so that each target is free before a file moves
    // into it. With three backups, _1 becomes _2, _0 becomes _1 and the log itself becomes _0; the
    // former _2 is lost. The log path then has no file until a writer creates it again.
    for (std::int32_t n = p.backups - 1; n >= 0; --n) {
        std::string target = p.path + "_" + std::to_string(n) + ".back";
        std::string source = n > 0 ? p.path + "_" + std::to_string(n - 1) + ".back" : p.path;
        oxDirUtils::RemoveFileUtf8(target);
        oxDirUtils::RenameFileUtf8(source, target);
    }
}

void oxLog::writeToFile(const std::string& line)
{
    const Private& p = *mPrivate;
    oxScopedLock<oxMutexSystem> fileLock(p.systemMutex.get());

    // Opened anew for each line, so a file that was renamed in the meantime is not written to
    // under its backup name.
    int fd = openForAppend(p.nativePath, false);
    if (fd >= 0 && p.maxSize > 0) {
        off_t size = ::lseek(fd, 0, SEEK_END);
        // The size is tested before the line is added, so a file may pass the limit by one record.
        // With a limit of 1000, a 50-byte line added at 990 gives 1040, and the next line triggers
        // the rotation.
        if (size > p.maxSize) {
            ::close(fd);
            rotate();
            // Truncation matters when rotate kept no backup: the full file is still in place and
            // is emptied here.
            fd = openForAppend(p.nativePath, true);
            // The crash handler must follow the file, not its backup.
            replaceSignalFd(openForAppend(p.nativePath, false));
        }
    }
    if (fd >= 0) {
        // One write per line: readers never see half a record.
        writeAll(fd, line.data(), line.size());
        ::close(fd);
    }
}

// Delivers a record without testing whether its type is enabled; oxLogObject does that beforehand.
// The time is taken before the lock, so it is that of the call and not of the end of a wait. The
// custom handler gets the bare text and runs inside the critical section.
void oxLog::Write(const std::string& text, oxLogType type, const std::string& category)
{
    std::string head = lineHead(type, category, nowSecondsSince1970());

    CriticalSection section(*this);

    const Private& p = *mPrivate;
    if (p.handler)
        p.handler(text, type, category, p.userData);
    if (p.echo) {
        std::string line = head + text + '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if (!p.nativePath.empty())
        writeToFile(head + text + "\r\n");
}

// --- oxLogObject ---

oxLogObject::oxLogObject(oxLogType type, const char* category, oxLog* log, const char* systemLogSource) : mType(type)
{
    // A system log source takes precedence over log and skips the type and category filters. With
    // neither given, the record goes to standard output.
    if (systemLogSource) {
        mSystemLogSource = std::make_unique<std::string>(systemLogSource);
    } else if (log) {
        if (!log->isLogTypeEnabled(type) || (type == oxLogType::DEBUG && !log->isDebugSubTypeEnabled(category))) {
            // Turned off, the object ignores everything streamed into it, so no stream is ever
            // made and the destructor writes nothing.
            mType = kOff;
            return;
        }
        mLog = log;
    }
    if (category && *category)
        mCategory = std::make_unique<std::string>(category);
}

oxLogObject::oxLogObject(oxLogObject&& other) noexcept
    : mCategory(std::move(other.mCategory)),
      mSystemLogSource(std::move(other.mSystemLogSource)),
      mLog(other.mLog),
      mStream(std::move(other.mStream)),
      mType(other.mType)
{
    // The source loses its stream through the move and is switched off, so the record is written
    // once, by the new object.
    other.mLog = nullptr;
    other.mType = kOff;
}

oxLogObject::~oxLogObject()
{
    // A stream exists only after something was inserted; an object that received nothing leaves no
    // record, while an inserted empty string still gives one.
    if (!mStream)
        return;
    try {
        std::string text = mStream->str();
        static const std::string kNoCategory;
        const std::string& category = mCategory ? *mCategory : kNoCategory;
        if (mLog)
            mLog->Write(text, mType, category);
        else if (mSystemLogSource)
            oxLog::WriteToSystemLog(text, mType, category, *mSystemLogSource);
        else
            oxLog::WriteToStd(text, mType, category);
    } catch (...) {
        // A record must never take its caller down (a throwing custom handler).
    }
}

std::ostringstream& oxLogObject::stream()
{
    if (!mStream)
        mStream = std::make_unique<std::ostringstream>();
    return *mStream;
}

oxLogObject& oxLogObject::operator<<(const char* text)
{
    if (isOff())
        return *this;
    // Inserting a null char pointer into a standard stream is undefined behaviour, so a marker
    // text takes its place.
    stream() << (text ? text : "[NullPtr]");
    return *this;
}

oxLogObject& oxLogObject::operator<<(const std::string& text)
{
    if (isOff())
        return *this;
    stream() << text;
    return *this;
}

} // namespace ox

// --- descriptors for the crash handler ---

namespace ox::impl {

// Gives -1 when there is no log instance or CRITICAL records are disabled. The descriptor stays
// owned by this code, so the caller must not close it.
int logFileDescriptorForSignals()
{
    oxLog* log = oxLog::msInstance;
    if (!log || !log->isLogTypeEnabled(oxLogType::CRITICAL))
        return -1;
    return gLogFileFdForSignals.load();
}

long utcOffsetForSignals()
{
    return gUtcOffset.load(std::memory_order_relaxed);
}

// Does ahead of time what a signal handler should not do: finds the local time offset and connects
// the syslog socket. It may be called again; the offset is refreshed, and a socket already
// connected is kept.
void prepareSystemLogForSignals()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        gUtcOffset.store(local.tm_gmtoff);

    if (gSyslogSocket.load() >= 0)
        return;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", "/dev/log");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        // The stored socket stays at -1, so a later call tries again.
        return;
    }
    // If two threads get this far together, only one stores its socket and the other closes its
    // own.
    int expected = -1;
    if (!gSyslogSocket.compare_exchange_strong(expected, fd))
        ::close(fd);
}

int systemLogDescriptorForSignals(bool& isSyslogSocket)
{
    int fd = gSystemLogFdOverride.load();
    // Tells the caller which kind of descriptor it gets. It is also true when no socket was
    // connected and the result is -1, so the number must be tested as well.
    isSyslogSocket = fd < 0;
    return fd >= 0 ? fd : gSyslogSocket.load();
}

void setSystemLogDescriptorForSignals(int fd)
{
    gSystemLogFdOverride.store(fd);
}

} // namespace ox::impl
