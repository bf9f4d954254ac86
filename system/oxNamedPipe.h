#pragma once

#include "system/oxSystemApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxNamedPipeServer;

// One end of a local byte stream between processes, reached by name. Nothing
// blocks: the owner pumps processNamedPipeEvents regularly, which moves bytes
// between the bounded user buffers and the connection. There is no framing.
class OX_SYSTEM_API oxNamedPipe {
public:
    // What getReadEvent and getWriteEvent answer when nothing is in flight.
    static constexpr int kInvalidEvent = -1;

    oxNamedPipe();
    virtual ~oxNamedPipe();
    oxNamedPipe(const oxNamedPipe&) = delete;
    oxNamedPipe& operator=(const oxNamedPipe&) = delete;

    // Waits up to 5 s per attempt while the server's backlog is full.
    [[nodiscard]] bool connectToNamedPipeServerUtf8(const std::string& name);
    void processNamedPipeEvents(int32_t ms, bool allowWait);

    uint64_t readNamedPipeData(char* destination, uint64_t count);
    uint64_t writeNamedPipeData(const char* source, uint64_t count);

    uint64_t bytesAvailable() const { return mReceiveBuffer.size(); }
    // Bytes handed to the connection but not yet sent are not counted.
    uint64_t bytesToWrite() const { return mSendBuffer.size(); }
    bool hasPendingWrite() const;

    bool setMaxReadBufferSize(uint64_t size);
    bool setMaxWriteBufferSize(uint64_t size);
    uint64_t getMaxReadBufferSize() const { return mMaxReceiveSize; }
    uint64_t getMaxWriteBufferSize() const { return mMaxSendSize; }

    // Descriptors to poll (readable / writable) while a transfer is pending.
    int getReadEvent() const;
    int getWriteEvent() const;

    bool isConnected() const;
    bool isReadChannelClosed() const;
    bool isWriteChannelClosed() const;
    bool hasWriteFailed() const;

    void closeNamedPipe();

    struct Connection;

private:
    friend class oxNamedPipeServer;
    void setHandle(int handle);

    std::unique_ptr<Connection> mConnection;
    uint64_t mMaxReceiveSize = 10240;
    uint64_t mMaxSendSize = 10240;
    std::string mServerName;
    std::vector<char> mReceiveBuffer;
    std::vector<char> mSendBuffer;
};

// Listens under a name and hands out accepted connections. Only processes of
// the same user can connect: the rendezvous lives in a folder only that user
// can enter, and every peer's user is checked again on accept.
class OX_SYSTEM_API oxNamedPipeServer {
public:
    oxNamedPipeServer();
    virtual ~oxNamedPipeServer();
    oxNamedPipeServer(const oxNamedPipeServer&) = delete;
    oxNamedPipeServer& operator=(const oxNamedPipeServer&) = delete;

    // False for an empty name, when already listening, or when another live
    // server holds the name.
    [[nodiscard]] bool listenUtf8(const std::string& name);
    void processPipeServerEvents(int32_t ms);
    bool waitForNewConnection(int32_t ms, bool* timedOut = nullptr);
    bool hasPendingConnections() const { return !mPending.empty(); }
    // The caller owns the result; null when none is pending.
    std::unique_ptr<oxNamedPipe> getNextPendingConnection();

    void setMaxPendingConnections(int32_t count) { mMaxPending = count; }
    int32_t getMaxPendingConnections() const { return mMaxPending; }
    bool isListening() const { return !mServerName.empty(); }
    const std::string& getServerNameUtf8() const { return mServerName; }

    void closeNamedPipeServer();

    // Where the rendezvous of a name lives: a socket in a per-user folder of
    // mode 0700 (created on demand), the same whatever the environment; empty
    // when no safe folder can be had.
    static std::string SocketPathForName(const std::string& name);

private:
    // Accepts while fewer than limit connections are pending; false when the
    // listening socket broke.
    bool accept(size_t limit);

    int mListenFd = -1;
    int mLockFd = -1;
    std::string mSocketPath;
    std::vector<std::unique_ptr<oxNamedPipe>> mPending;
    std::string mServerName;
    int32_t mMaxPending = 8;
};

} // namespace ox
