#pragma once

#include "webclient/oxHttpApi.h"

#include "system/oxMutex.h"

#include <cstdint>
#include <list>
#include <string>

namespace ox {
class Url;
}

namespace ox::http {

class HttpConnection;

// Idle connections kept per host and port of their last request, so that the
// next request to that server finds its TCP and TLS connection still open.
// Idle connections expire after the keep-open time, checked on the library's
// house-keeping thread and on every hand-back. Create and destroy pools while
// the library is started.
class OX_HTTP_API HttpConnectionPool : public oxMutex {
public:
    HttpConnectionPool();
    ~HttpConnectionPool() override;
    HttpConnectionPool(const HttpConnectionPool&) = delete;
    HttpConnectionPool& operator=(const HttpConnectionPool&) = delete;

    // The newest idle connection of host and port, or a new one; the caller owns it until it hands it back.
    HttpConnection* getHttpConnection(const std::string& host, uint16_t port);
    // A connection that never ran a request is deleted, any other pooled.
    void releaseHttpConnection(HttpConnection* connection);

    uint32_t getMaxConcurrentConnection() const;
    // Never lowers the idle limit.
    void ensureAtLeastMaxConcurrentConnection(uint32_t count);
    // At least 1.
    void setMaxPendingConnection(uint32_t count);
    void setKeepOpenDurationSec(uint32_t seconds);

private:
    struct Entry {
        HttpConnection* connection = nullptr;
        int64_t releasedMs = 0;
        std::string host;
        int32_t port = -1;
    };

    static void UpdatePool(void* pool);
    void updateConnectionPoolImpl();

    std::list<Entry> mIdle; // newest first
    int64_t mKeepOpenMs = 10000;
    uint32_t mIdleLimit = 1;
};

// Borrows a connection from a pool for a scope and hands it back at its end;
// or owns a bare connection and deletes it.
class OX_HTTP_API HttpConnectionLocker {
public:
    HttpConnectionLocker(HttpConnectionPool& pool, const Url& url);
    HttpConnectionLocker(HttpConnectionPool& pool, const std::string& host, uint16_t port);
    explicit HttpConnectionLocker(HttpConnection* connection);
    ~HttpConnectionLocker();
    HttpConnectionLocker(const HttpConnectionLocker&) = delete;
    HttpConnectionLocker& operator=(const HttpConnectionLocker&) = delete;

    HttpConnection* operator->() const { return mConnection; }
    operator HttpConnection*() const { return mConnection; }

private:
    void setConnection(HttpConnectionPool& pool, const std::string& host, uint16_t port);

    HttpConnection* mConnection = nullptr;
    HttpConnectionPool* mPool = nullptr;
    std::string mDeclaredHost;
    uint16_t mDeclaredPort = 0;
    std::string mHandedOutHost;
    uint16_t mHandedOutPort = 0;
};

} // namespace ox::http
