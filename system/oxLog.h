#pragma once

#include "system/oxAssert.h"
#include "system/oxSystemApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace ox {

// Level of a log record. The numeric values are stored by callers; keep them.
enum class oxLogType : std::int32_t {
    DEBUG = 0,
    INFO = 1,
    WARNING = 2,
    CRITICAL = 3,
};

// Level word written at the head of every line ("UNKNOWN" for other values).
OX_SYSTEM_API const char* logTypeName(oxLogType type);

// Process-wide logger. Created by the first initializeOxSystem, destroyed by
// the last terminateOxSystem; callers reach it only through msInstance, which
// may be null, and pass it to oxLogObject.
class OX_SYSTEM_API oxLog {
public:
    using CustomHandler = void (*)(const std::string& text, oxLogType type, const std::string& category,
                                   void* userData);

    // Where records sent to the operating system's log end up. The default
    // sink is syslog; tests install their own to read the records.
    using SystemLogSink = std::function<void(const std::string& source, oxLogType type, const std::string& text)>;

    static oxLog* msInstance;

    static void createInstance(bool threadSafe);
    static void destroyInstance();
    // Only while the instance exists.
    static const oxLog& get()
    {
        OX_ASSERT(msInstance);
        return *msInstance;
    }
    static oxLog& edit()
    {
        OX_ASSERT(msInstance);
        return *msInstance;
    }
    static oxLog* editPtr() { return msInstance; }

    // Current local time as "%a %b %d %H:%M:%S %Y".
    static std::string GetTime();
    static void WriteToStd(const std::string& text, oxLogType type, const std::string& category);
    static void WriteToSystemLog(const std::string& text, oxLogType type, const std::string& category,
                                 const std::string& sourceName);

    // Replaces the system-log sink; an empty function restores syslog.
    static void setSystemLogSink(SystemLogSink sink);
    // Longest text handed to the system log, in bytes.
    static constexpr std::size_t kMaxSystemLogText = 16384;

    bool isLogTypeEnabled(oxLogType type) const;
    void setLogTypeEnabled(oxLogType type, bool enabled);
    void setEchoToConsole(bool echo);

    bool isDebugSubTypeEnabled(const char* category);
    void setDebugSubTypeEnabled(const char* names, bool enabled);

    void makeThreadSafe();

    // Flags of installFileHandlerExUtf8.
    enum FileHandlerFlags : std::uint32_t {
        kDeleteExisting = 1, // delete the file at installation
        kRotateExisting = 2, // with kDeleteExisting: rotate it into backups first
        kEchoToConsole = 4,
    };
    static constexpr std::int32_t kMaxBackups = 128;

    void installFileHandlerUtf8(const std::string& path);
    void installFileHandlerExUtf8(const std::string& path, std::uint32_t flags, std::int64_t maxSize,
                                  std::int32_t backups);
    void removeFileHandler();
    std::string getCurrentLogFileNameUtf8() const;
    void installCustomHandler(CustomHandler handler, void* userData);

    void Write(const std::string& text, oxLogType type, const std::string& category);

    // Line head "LEVEL(category) : Www Mmm dd hh:mm:ss yyyy " for the given
    // seconds since 1970 (UTC), in local time.
    static std::string lineHead(oxLogType type, const std::string& category, std::int64_t secondsSince1970);

    oxLog(const oxLog&) = delete;
    oxLog& operator=(const oxLog&) = delete;

private:
    struct Private;
    // Holds the in-process lock (when there is one) for a scope.
    class CriticalSection;

    explicit oxLog(bool threadSafe);
    ~oxLog();

    void takeCriticalSection();
    void releaseCriticalSection();
    void rotate();
    void writeToFile(const std::string& line);

    std::unique_ptr<Private> mPrivate;
    std::set<std::string> mDebugBlacklist;
    std::unique_ptr<std::string> mPendingBlacklistNote;
    bool mEnabled[4] = {false, true, true, true};
};

// One log record, collected with << and delivered when the object dies.
// Usual use is a temporary:
//   ox::oxLogObject(ox::oxLogType::WARNING, "net", ox::oxLog::msInstance, nullptr) << "retry " << n;
class OX_SYSTEM_API oxLogObject {
public:
    oxLogObject(oxLogType type, const char* category, oxLog* log, const char* systemLogSource);
    oxLogObject(oxLogObject&& other) noexcept;
    oxLogObject(const oxLogObject&) = delete;
    oxLogObject& operator=(const oxLogObject&) = delete;
    oxLogObject& operator=(oxLogObject&&) = delete;
    ~oxLogObject();

    oxLogObject& operator<<(const char* text);
    oxLogObject& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    oxLogObject& operator<<(const std::string& text);
    oxLogObject& operator<<(std::nullptr_t) { return *this << static_cast<const char*>(nullptr); }

    template <class T>
    oxLogObject& operator<<(const T& value)
    {
        if (isOff())
            return *this;
        stream() << value;
        return *this;
    }

    bool isOff() const { return mType == kOff; }

private:
    static constexpr oxLogType kOff = static_cast<oxLogType>(4);
    std::ostringstream& stream();

    std::unique_ptr<std::string> mCategory;
    std::unique_ptr<std::string> mSystemLogSource;
    oxLog* mLog = nullptr;
    std::unique_ptr<std::ostringstream> mStream;
    oxLogType mType = kOff;
};

} // namespace ox
