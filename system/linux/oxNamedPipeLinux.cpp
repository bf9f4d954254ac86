// Named pipes as local stream sockets in a per-user folder.
#include "system/oxNamedPipe.h"

#include "system/oxTimer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ox {

// The socket side of a pipe. Written bytes go from mSendBuffer to sendStaging and then to the
// socket; received bytes go straight to mReceiveBuffer. The descriptor is owned here, and -1 means
// not connected.
struct oxNamedPipe::Connection {
    int fd = -1;
    // Bytes taken from the send buffer and not yet accepted by the socket.
    std::vector<char> sendStaging;
    // Set when the last receive found the socket drained, so that waiting for input makes sense.
    bool receivePending = false;
    uint32_t flags = 0;
};

namespace {

// Bits of Connection::flags. SendFailed is set together with SendClosed; ReceiveClosed is
// independent, so one direction can end while the other goes on.
enum : uint32_t { SendClosed = 1, ReceiveClosed = 2, SendFailed = 4 };

// The kernel supplies these credentials, not the peer. A failed query counts as a different user.
bool peerIsSameUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::geteuid();
}

// The folder must be ours and closed to everyone else, or a stranger could
// stand in for the server.
bool ensurePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat does not follow links, so a symbolic link placed at this path fails the directory test
    // even if it points to a folder of ours.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Any group or other permission is taken away, not refused: 0755 becomes 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

// The same folder for every process of the user, whatever its environment:
// a server started from a desktop session and a client started from a plain
// shell must meet.
std::string privateFolder()
{
    const std::string folder = "/tmp/oxpipes-" + std::to_string(::geteuid());
    return ensurePrivateFolder(folder) ? folder : std::string();
}

// The liveness lock of a socket. No socket name ends this way: escaped names
// hold '%' only before two upper-case hex digits.
std::string lockPathFor(const std::string& socketPath)
{
    return socketPath + "%lock";
}

// The path must leave room for the terminating zero that memset put there. An empty path is
// refused because Linux would read the zero first byte as an abstract address, outside the private
// folder.
bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

// Non-blocking mode is what lets the send and receive loops end with EAGAIN. Close-on-exec keeps a
// started program from inheriting the descriptor and holding the connection open.
int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// 0 connected, else the errno of the attempt.
int tryConnect(int fd, const sockaddr_un& address)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 5000) <= 0)
        return ETIMEDOUT;
    // Becoming writable only shows that the attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t length = sizeof(error);
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

} // namespace

// Server and client both derive the path here, so any change to the escaping or the hash stops
// them from meeting processes that use the former rule. Empty when the name is empty, the folder
// is unusable or the path cannot fit.
std::string oxNamedPipeServer::SocketPathForName(const std::string& name)
{
    const std::string folder = privateFolder();
    if (folder.empty() || name.empty())
        return std::string();
    std::string escaped;
    for (unsigned char c : name) {
        // Everything else is escaped, '%' included, so different names keep different paths: "a/b"
        // becomes "a%2Fb" and "a%2Fb" becomes "a%252Fb". The slash must go, or a name could lead
        // out of the folder.
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            escaped += hex;
        }
    }
    // These two names mean the folder itself and its parent; they become "%2E" and "%2E.".
    if (escaped == "." || escaped == "..")
        escaped = "%2E" + escaped.substr(1);
    std::string path = folder + "/" + escaped;
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        // Too long for a socket address: a hash of the name stands in for it.
        uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        // '#' never appears in an escaped name, so a hashed path cannot equal an escaped one.
        char text[24];
        std::snprintf(text, sizeof(text), "#%016llx", static_cast<unsigned long long>(hash));
        path = folder + "/" + text;
    }
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

// ---------------------------------------------------------------- connection

oxNamedPipe::oxNamedPipe() : mConnection(std::make_unique<Connection>())
{
    mReceiveBuffer.reserve(10240);
    mSendBuffer.reserve(10240);
}

oxNamedPipe::~oxNamedPipe()
{
    closeNamedPipe();
}

// Takes ownership of the handle. Any earlier connection is closed first, and its buffered data and
// flags go with it.
void oxNamedPipe::setHandle(int handle)
{
    closeNamedPipe();
    mConnection->fd = handle;
}

bool oxNamedPipe::connectToNamedPipeServerUtf8(const std::string& name)
{
    // A connected pipe must be closed before it connects again; replacing the descriptor would
    // leak the old one.
    if (mConnection->fd >= 0 || name.empty())
        return false;
    mConnection->flags = 0;
    sockaddr_un address{};
    if (!fillAddress(oxNamedPipeServer::SocketPathForName(name), address))
        return false;
    const int64_t start = oxTimer::TickCount();
    for (;;) {
        const int fd = newSocket();
        if (fd < 0)
            return false;
        const int error = tryConnect(fd, address);
        if (error == 0) {
            // The client checks the server too, as accept does with clients, so both ends belong
            // to the same user.
            if (!peerIsSameUser(fd)) {
                ::close(fd);
                return false;
            }
            mConnection->fd = fd;
            mServerName = name;
            return true;
        }
        ::close(fd);
        // A full backlog is the "all instances busy" case: try again for a while.
        if (error != EAGAIN || oxTimer::TickCount() - start > 5000)
            return false;
        ::usleep(5000);
    }
}

// The only place where bytes move between the buffers and the socket; reading and writing merely
// touch the buffers, so callers must run this repeatedly. A wait at the end transfers nothing
// itself: the next call picks up what arrived.
void oxNamedPipe::processNamedPipeEvents(int32_t ms, bool allowWait)
{
    Connection& c = *mConnection;
    if (c.fd < 0)
        return;
    bool activity = false;

    if (!(c.flags & SendClosed)) {
        // Staging is refilled only when empty, which keeps the bytes in order while new writes
        // collect in mSendBuffer.
        if (c.sendStaging.empty() && !mSendBuffer.empty())
            c.sendStaging.swap(mSendBuffer);
        while (!c.sendStaging.empty()) {
            // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which by default
            // ends the process.
            const ssize_t sent = ::send(c.fd, c.sendStaging.data(), c.sendStaging.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                // The socket may take only a part: of 100 bytes with 60 accepted, 40 stay staged
                // for the next round.
                c.sendStaging.erase(c.sendStaging.begin(), c.sendStaging.begin() + sent);
                activity = true;
                if (c.sendStaging.empty() && !mSendBuffer.empty())
                    c.sendStaging.swap(mSendBuffer);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                c.flags |= SendClosed | SendFailed;
                c.sendStaging.clear();
                activity = true;
                break;
            }
        }
    }

    // If the receive buffer is full the loop below does not run and this stays false, so
    // getReadEvent offers nothing to wait on until the reader makes room.
    c.receivePending = false;
    while (!(c.flags & ReceiveClosed) && mReceiveBuffer.size() < mMaxReceiveSize) {
        const size_t room = static_cast<size_t>(mMaxReceiveSize - mReceiveBuffer.size());
        const size_t old = mReceiveBuffer.size();
        // The buffer grows by up to 64 KiB so that recv can write in place, then shrinks to what
        // really arrived. An error adds nothing.
        mReceiveBuffer.resize(old + std::min<size_t>(room, 65536));
        const ssize_t got = ::recv(c.fd, mReceiveBuffer.data() + old, mReceiveBuffer.size() - old, 0);
        mReceiveBuffer.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got > 0) {
            activity = true;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            c.receivePending = true;
            break;
        } else {
            // The peer closed (0) or the connection broke: what was received stays readable.
            c.flags |= ReceiveClosed;
            activity = true;
        }
    }

    // Waiting is allowed only if this call moved nothing and no received bytes are left to read;
    // otherwise the caller has work to do at once.
    const bool sendInFlight = !c.sendStaging.empty();
    if (!activity && (c.receivePending || sendInFlight) && mReceiveBuffer.empty() && ms > 0 && allowWait) {
        pollfd p{c.fd, static_cast<short>((c.receivePending ? POLLIN : 0) | (sendInFlight ? POLLOUT : 0)), 0};
        ::poll(&p, 1, ms);
    }
}

// Tests the descriptor and not ReceiveClosed, so bytes that arrived before the peer closed can
// still be fetched. May return less than asked.
uint64_t oxNamedPipe::readNamedPipeData(char* destination, uint64_t count)
{
    if (mConnection->fd < 0)
        return 0;
    const uint64_t n = std::min<uint64_t>(count, mReceiveBuffer.size());
    if (n == 0)
        return 0;
    std::memcpy(destination, mReceiveBuffer.data(), n);
    mReceiveBuffer.erase(mReceiveBuffer.begin(), mReceiveBuffer.begin() + static_cast<ptrdiff_t>(n));
    return n;
}

uint64_t oxNamedPipe::writeNamedPipeData(const char* source, uint64_t count)
{
    if (mConnection->fd < 0 || (mConnection->flags & SendClosed))
        return 0;
    // Takes only what fits: with a maximum of 100 and 90 queued, 10 of 20 offered bytes are
    // accepted. Staged bytes do not count towards the maximum. The comparison keeps the unsigned
    // subtraction from wrapping.
    const uint64_t room = mMaxSendSize > mSendBuffer.size() ? mMaxSendSize - mSendBuffer.size() : 0;
    const uint64_t n = std::min(count, room);
    mSendBuffer.insert(mSendBuffer.end(), source, source + n);
    return n;
}

// False means that the socket has taken everything, not that the peer has read it.
bool oxNamedPipe::hasPendingWrite() const
{
    return !mSendBuffer.empty() || !mConnection->sendStaging.empty();
}

namespace {
// A bound below the bytes already held is refused and nothing changes. Otherwise shrinking copies
// into a newly reserved vector, since a vector does not give back capacity by itself.
bool resizeBound(std::vector<char>& buffer, uint64_t size, uint64_t& maximum)
{
    if (size > maximum) {
        buffer.reserve(static_cast<size_t>(size));
    } else {
        if (buffer.size() > size)
            return false;
        std::vector<char> exact;
        exact.reserve(static_cast<size_t>(size));
        exact.assign(buffer.begin(), buffer.end());
        buffer.swap(exact);
    }
    maximum = size;
    return true;
}
} // namespace

bool oxNamedPipe::setMaxReadBufferSize(uint64_t size)
{
    return resizeBound(mReceiveBuffer, size, mMaxReceiveSize);
}
bool oxNamedPipe::setMaxWriteBufferSize(uint64_t size)
{
    return resizeBound(mSendBuffer, size, mMaxSendSize);
}

// The event is the socket descriptor itself, offered only while input is awaited. It stays owned
// by the pipe and must not be closed by the caller.
int oxNamedPipe::getReadEvent() const
{
    return mConnection->fd >= 0 && mConnection->receivePending ? mConnection->fd : kInvalidEvent;
}

int oxNamedPipe::getWriteEvent() const
{
    return mConnection->fd >= 0 && !mConnection->sendStaging.empty() ? mConnection->fd : kInvalidEvent;
}

// Stays true after the peer has closed; only closeNamedPipe ends it. The channel queries below
// show the peer's side.
bool oxNamedPipe::isConnected() const
{
    return mConnection->fd >= 0;
}
bool oxNamedPipe::isReadChannelClosed() const
{
    return (mConnection->flags & ReceiveClosed) != 0;
}
bool oxNamedPipe::isWriteChannelClosed() const
{
    return (mConnection->flags & SendClosed) != 0;
}
bool oxNamedPipe::hasWriteFailed() const
{
    return (mConnection->flags & SendFailed) != 0;
}

// Can be called repeatedly. Bytes not yet sent or read are discarded, and the flags are reset, so
// the channel queries must be asked before closing.
void oxNamedPipe::closeNamedPipe()
{
    Connection& c = *mConnection;
    if (c.fd >= 0) {
        ::shutdown(c.fd, SHUT_RDWR);
        ::close(c.fd);
        c.fd = -1;
    }
    mServerName.clear();
    mReceiveBuffer.clear();
    mSendBuffer.clear();
    c.sendStaging.clear();
    c.receivePending = false;
    c.flags = 0;
}

// -------------------------------------------------------------------- server

oxNamedPipeServer::oxNamedPipeServer() = default;

oxNamedPipeServer::~oxNamedPipeServer()
{
    closeNamedPipeServer();
}

bool oxNamedPipeServer::listenUtf8(const std::string& name)
{
    if (isListening() || name.empty())
        return false;
    const std::string path = SocketPathForName(name);
    sockaddr_un address{};
    if (!fillAddress(path, address))
        return false;
    // The lock beside the socket tells a live server from one that died
    // without probing it (a probe would be a connection the server accepts).
    const int lockFd = ::open(lockPathFor(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return false;
    // The kernel releases the lock when its holder dies, so a leftover lock file does not block a
    // new server. A live one makes this fail at once. Only the lock's holder may remove the old
    // socket file, which would otherwise make bind fail.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return false;
    }
    ::unlink(path.c_str());
    const int fd = newSocket();
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::close(lockFd);
        return false;
    }
    // The backlog stands for the eight instances kept ready to connect.
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        ::close(lockFd);
        return false;
    }
    // The members are set only after every step has succeeded; each failure above releases what it
    // had opened.
    mLockFd = lockFd;
    mListenFd = fd;
    mSocketPath = path;
    mServerName = name;
    return true;
}

// Takes waiting connections until none is left or limit are pending. False means only that the
// listening socket itself failed, upon which both callers close the server.
bool oxNamedPipeServer::accept(size_t limit)
{
    while (mPending.size() < limit) {
        const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Interrupted, or the client left before it was accepted: the next one may be fine.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        // A stranger's connection is dropped without using up a place or stopping the loop.
        if (!peerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto pipe = std::make_unique<oxNamedPipe>();
        pipe->setHandle(fd);
        mPending.push_back(std::move(pipe));
    }
    return true;
}

void oxNamedPipeServer::processPipeServerEvents(int32_t ms)
{
    // The signed comparison also returns for a negative maximum, which the cast to size_t below
    // would turn into a huge limit.
    if (!isListening() || static_cast<int64_t>(mPending.size()) >= mMaxPending)
        return;
    pollfd p{mListenFd, POLLIN, 0};
    // Connections beyond the maximum wait in the backlog until room is made.
    if (::poll(&p, 1, std::max(ms, 0)) > 0 && !accept(static_cast<size_t>(mMaxPending)))
        closeNamedPipeServer();
}

bool oxNamedPipeServer::waitForNewConnection(int32_t ms, bool* timedOut)
{
    if (timedOut)
        *timedOut = false;
    if (!isListening())
        return false;
    if (!mPending.empty())
        return true;
    pollfd p{mListenFd, POLLIN, 0};
    // A negative time waits without end here, while processPipeServerEvents treats it as no wait.
    // A failed poll is reported as a timeout too.
    if (::poll(&p, 1, ms < 0 ? -1 : ms) <= 0) {
        if (timedOut)
            *timedOut = true;
        return false;
    }
    // The maximum is not consulted here: a waiting caller takes at least one.
    if (!accept(std::max<size_t>(static_cast<size_t>(std::max(mMaxPending, 0)), 1))) {
        closeNamedPipeServer();
        return false;
    }
    // Can be false without a timeout, when the connection that ended the wait was refused or
    // already gone.
    return !mPending.empty();
}

// Hands out connections in order of arrival and passes their ownership to the caller; null when
// none is pending.
std::unique_ptr<oxNamedPipe> oxNamedPipeServer::getNextPendingConnection()
{
    if (mPending.empty())
        return nullptr;
    std::unique_ptr<oxNamedPipe> next = std::move(mPending.front());
    mPending.erase(mPending.begin());
    return next;
}

void oxNamedPipeServer::closeNamedPipeServer()
{
    if (!isListening())
        return;
    // Connections not yet fetched are closed with the server; those handed out belong to their
    // callers and live on.
    mPending.clear();
    ::close(mListenFd);
    // The socket file goes before the lock is released. In the other order a new server could bind
    // the same path in between and lose its socket file to this unlink.
    mListenFd = -1;
    ::unlink(mSocketPath.c_str());
    ::close(mLockFd);
    mLockFd = -1;
    mSocketPath.clear();
    mServerName.clear();
}

} // namespace ox
