/*
 * Turns the command line's files into absolute, cleaned names, packs them into one length-prefixed
 * message and sends it over a Unix socket to a viewer already listening. Whatever fails before the
 * first send gives NotMine; after that an "ack" gives Taken and anything else Refused. One
 * deadline, fixed at entry, bounds the waits for sending and for the answer together. Names and
 * folders whose bytes the Qt side might decode differently stop the hand-over before a socket is
 * opened.
 */
#include "viewer/app/KydHandOver.h"

#include "viewer/app/KydInstanceKey.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kyd {

namespace {

// KydSingleInstance's default key and its socket's name.
std::string socketName()
{
    return '/' + currentInstanceKey() + ".socket";
}

// Big-endian whatever the host's order: 258 goes out as the bytes 0, 0, 1, 2.
void appendUInt32(std::string& out, uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

bool isAscii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Qt decodes names as UTF-8 in C, POSIX and UTF-8 locales; another locale's
// character set may decode the same bytes into other characters.
bool localeDecodesUtf8()
{
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) {
            name = value;
            break;
        }
    if (!name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
        return true;
    const char* dot = std::strchr(name, '.');
    if (!dot)
        return false;
    std::string charset(dot + 1);
    // Cuts off a modifier: "de_DE.UTF-8@euro" leaves "UTF-8". Without an '@', find gives npos and
    // substr keeps the whole text.
    charset = charset.substr(0, charset.find('@'));
    return strcasecmp(charset.c_str(), "UTF-8") == 0 || strcasecmp(charset.c_str(), "utf8") == 0;
}

bool decodesUnchanged(const std::string& text)
{
    return isAscii(text) || (isValidUtf8(text) && localeDecodesUtf8());
}

// QDir::cleanPath of an absolute path: empty and "." segments go, ".."
// takes the segment before it, no slash ends it.
bool cleanAbsolute(const std::string& path, std::string& clean)
{
    if (path.empty() || path.front() != '/')
        return false;
    std::vector<std::string> segments;
    std::size_t start = 1;
    // The <= lets a trailing slash yield one last empty segment, which is dropped. "/a/./b//../c"
    // collects a and b, loses b to "..", then adds c: "/a/c".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty())
                return false;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    clean.clear();
    for (const std::string& segment : segments)
        clean += '/' + segment;
    if (clean.empty())
        clean = "/";
    return true;
}

// The same rule as KydSingleInstance::IsPrivateFolder.
bool isPrivateFolder(const std::string& folder)
{
    // For a path ending in a link, lstat describes the link itself, so S_ISDIR rejects it. Mode
    // 0700 passes; 0750 has bits within 077 and does not.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Less than a millisecond truncates to zero and counts as expired; a negative value would make
    // poll wait without limit.
    return left > 0 ? int(left) : 0;
}

bool waitFor(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{socket, events, 0};
        // Recomputed on every pass, so that signals interrupting poll cannot stretch the wait past
        // the deadline.
        const int left = millisecondsLeft(deadline);
        if (left <= 0)
            return false;
        const int ready = ::poll(&entry, 1, left);
        // When only POLLERR or POLLHUP is reported, the awaited event is missing and the wait
        // fails.
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Closes the socket on every way out.
class Socket {
public:
    // Non-blocking, so that send and recv return at once with EAGAIN and the waiting is left to
    // waitFor and its deadline; connect likewise fails on a full queue instead of waiting.
    Socket() : mFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return mFd; }

private:
    int mFd;
};

bool sendAll(int socket, const std::string& bytes, Clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process. A send may take only part of the bytes, so the next one starts at the new
        // offset.
        const ssize_t written = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += std::size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

bool receivedAck(int socket, Clock::time_point deadline)
{
    std::string answer;
    // The answer may come in pieces, so reading goes on until three bytes are there; a peer that
    // closes earlier makes recv return 0, which ends in false.
    while (answer.size() < 3) {
        char buffer[64];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, std::size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket, POLLIN, deadline))
            continue;
        return false;
    }
    return answer.compare(0, 3, "ack") == 0;
}

} // namespace

bool isValidUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uint32_t code = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            code = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            code = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (size - i < std::size_t(length))
            return false;
        for (int k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
            code = (code << 6) | (bytes[i + k] & 0x3f);
        }
        // Indexed by sequence length. C0 80 has length 2 but decodes to 0, below 0x80, and is
        // rejected.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms, surrogates and what lies past Unicode are replaced
        // by the Qt side; so, to be safe, are the noncharacters.
        if (code < kSmallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ||
            (code & 0xfffe) == 0xfffe || (code >= 0xfdd0 && code <= 0xfdef))
            return false;
        i += std::size_t(length);
    }
    return true;
}

bool handOverFolder(std::string& folder)
{
    // KydSingleInstance passes over a folder whose socket path would not fit
    // into sun_path with its terminating zero.
    const std::string name = socketName();
    const auto holdsSocket = [&name](const std::string& candidate) {
        return candidate.size() + name.size() < sizeof(sockaddr_un::sun_path);
    };
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && isPrivateFolder(runtime) && holdsSocket(runtime)) {
        // Once the runtime folder passes these checks the choice is final: a name that might
        // decode differently gives false, and the temporary folder is not tried.
        folder = runtime;
        return decodesUnchanged(folder);
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string clean;
    if (!cleanAbsolute(temporary && *temporary ? temporary : "/tmp", clean))
        return false;
    const std::string own = "/3dtrelk-" + std::to_string(::getuid());
    // The root becomes an empty prefix because own brings its slash; otherwise the path would
    // begin with two.
    folder = (clean == "/" ? std::string() : clean) + own;
    if (!holdsSocket(folder))
        folder = "/tmp" + own;
    return holdsSocket(folder) && decodesUnchanged(folder) && isPrivateFolder(folder);
}

bool handOverAbsolutePath(const std::string& path, const std::string& cwd, std::string& absolute)
{
    if (path.empty()) {
        absolute.clear();
        return true;
    }
    std::string joined = path;
    if (path.front() != '/') {
        if (cwd.empty() || cwd.front() != '/')
            return false;
        joined = path == "." ? cwd : cwd + '/' + path;
    }
    if (joined == "/") {
        absolute = joined;
        return true;
    }
    std::string clean;
    if (!cleanAbsolute(joined, clean))
        return false;
    // A name that ends with a slash keeps it, as Qt keeps it on folders.
    if (joined.back() == '/') {
        // "/a/../" cleans to the root and is declined here, while a plain "/" was already answered
        // above.
        if (clean == "/")
            return false;
        clean += '/';
    }
    absolute = clean;
    return true;
}

std::string handOverMessage(const std::vector<std::string>& files)
{
    // The leading length counts the body but not itself: for the one file "/a" the body takes 4 +
    // 4 + 2 = 10 bytes and the message 14.
    std::string body;
    appendUInt32(body, uint32_t(files.size()));
    for (const std::string& file : files) {
        appendUInt32(body, uint32_t(file.size()));
        body += file;
    }
    std::string message;
    appendUInt32(message, uint32_t(body.size()));
    return message + body;
}

int handOverFileCount(int argc, const char* const* argv)
{
    const bool startFlag = argc > 1 && argv[argc - 1] && std::strcmp(argv[argc - 1], "--start") == 0;
    // For a program name, "a" and "--start", argc is 3 and the result 1; the clamp covers an argc
    // of 0.
    return std::max(argc - (startFlag ? 2 : 1), 0);
}

KydHandOver handFilesToRunningViewer(int argc, const char* const* argv, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string cwd;
    std::vector<std::string> files;
    const int count = handOverFileCount(argc, argv);
    // With no files the loop is skipped and a message with a count of 0 is still sent, so a bare
    // second start reaches the running viewer too.
    for (int i = 1; i <= count; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (!decodesUnchanged(argument))
            return KydHandOver::NotMine;
        // The working folder is fetched once, at the first relative name; when all names are
        // absolute or empty, an unreadable one does not stop the hand-over.
        if (cwd.empty() && !argument.empty() && argument.front() != '/') {
            char buffer[4096];
            if (!::getcwd(buffer, sizeof buffer))
                return KydHandOver::NotMine;
            cwd = buffer;
            if (!decodesUnchanged(cwd))
                return KydHandOver::NotMine;
        }
        std::string absolute;
        if (!handOverAbsolutePath(argument, cwd, absolute))
            return KydHandOver::NotMine;
        files.push_back(absolute);
    }

    std::string folder;
    if (!handOverFolder(folder))
        return KydHandOver::NotMine;
    const std::string path = folder + socketName();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return KydHandOver::NotMine;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    Socket socket;
    if (socket.fd() < 0)
        return KydHandOver::NotMine;
    // No one listening (no viewer, one still starting, a socket left by one
    // that died) or a full queue: the Qt side takes the lock or waits.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return KydHandOver::NotMine;
    // Past this point the viewer may have the files: sending them again from
    // the Qt side could open them twice.
    if (!sendAll(socket.fd(), handOverMessage(files), deadline) || !receivedAck(socket.fd(), deadline))
        return KydHandOver::Refused;
    return KydHandOver::Taken;
}

} // namespace kyd
