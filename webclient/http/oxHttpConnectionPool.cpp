/*
 * Lends HTTP connections by host and port and keeps the returned ones idle for reuse. A connection
 * is either in mIdle or owned by its borrower, so the pool neither counts nor limits those in use.
 * Handing one back files it under the server it last talked to and then trims the list, which the
 * house-keeping callback also does. HttpConnectionLocker ties borrowing and return to a scope and
 * must end before its pool does.
 */
#include "webclient/http/oxHttpConnectionPool.h"

#include "webclient/http/detail/oxHttpState.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/net/oxUrl.h"

#include "system/oxLog.h"
#include "system/oxSystemUtils.h"
#include "system/oxThread.h"

namespace ox::http {

HttpConnectionPool::HttpConnectionPool()
{
    if (oxThreadPeriodicalUpdater* housekeeping = detail::getHousekeeping())
        housekeeping->addCallback(&UpdatePool, this);
}

HttpConnectionPool::~HttpConnectionPool()
{
    // Removed first: the house-keeping thread must not clean a pool being freed.
    if (oxThreadPeriodicalUpdater* housekeeping = detail::getHousekeeping())
        housekeeping->removeCallback(&UpdatePool, this);
    for (Entry& entry : mIdle)
        delete entry.connection;
    mIdle.clear();
}

HttpConnection* HttpConnectionPool::getHttpConnection(const std::string& host, uint16_t port)
{
    HttpConnection* found = nullptr;
    {
        oxMutexLocker locker(*this);
        // The list is newest first, so the first match is the one released last, with the best
        // chance of still being open at the server.
        for (auto it = mIdle.begin(); it != mIdle.end(); ++it) {
            if (it->port == port && it->host == host) {
                found = it->connection;
                mIdle.erase(it);
                break;
            }
        }
    }
    // Built outside the lock, so other threads do not wait for it. The idle limit plays no part
    // here.
    return found ? found : new HttpConnection(true);
}

void HttpConnectionPool::releaseHttpConnection(HttpConnection* connection)
{
    if (!connection)
        return;
    const Url& last = connection->getLastUrl();
    if (last.getHost().empty()) {
        delete connection;
        return;
    }
    oxMutexLocker locker(*this);
    // Adding at the front keeps the list ordered by release time, which the trimming relies on.
    mIdle.push_front(Entry{connection, oxSystemUtils::GetTimeBaseMs(), last.getHost(), last.getPort()});
    updateConnectionPoolImpl();
}

uint32_t HttpConnectionPool::getMaxConcurrentConnection() const
{
    return mIdleLimit;
}

void HttpConnectionPool::ensureAtLeastMaxConcurrentConnection(uint32_t count)
{
    oxMutexLocker locker(*this);
    if (mIdleLimit < count)
        mIdleLimit = count;
}

void HttpConnectionPool::setMaxPendingConnection(uint32_t count)
{
    oxMutexLocker locker(*this);
    // 0 and 1 both give 1, so the trim cannot delete a connection just handed back for lack of
    // room.
    mIdleLimit = count < 2 ? 1 : count;
    updateConnectionPoolImpl();
}

void HttpConnectionPool::setKeepOpenDurationSec(uint32_t seconds)
{
    oxMutexLocker locker(*this);
    // Widened before multiplying: 5000000 s gives 5000000000 ms, too much for 32 bits.
    mKeepOpenMs = int64_t(seconds) * 1000;
    updateConnectionPoolImpl();
}

void HttpConnectionPool::UpdatePool(void* pool)
{
    auto* self = static_cast<HttpConnectionPool*>(pool);
    oxMutexLocker locker(*self);
    self->updateConnectionPoolImpl();
}

// Call with the lock held.
void HttpConnectionPool::updateConnectionPoolImpl()
{
    if (mIdle.empty())
        return;
    const int64_t now = oxSystemUtils::GetTimeBaseMs();
    // The last entry is the oldest: if it has not expired, none has. At 10000 ms an entry idle for
    // exactly 10000 stays, one at 10001 goes.
    if (now - mIdle.back().releasedMs > mKeepOpenMs) {
        for (auto it = mIdle.begin(); it != mIdle.end();) {
            if (now - it->releasedMs > mKeepOpenMs) {
                delete it->connection;
                it = mIdle.erase(it);
            } else {
                ++it;
            }
        }
    }
    while (mIdle.size() > mIdleLimit) {
        delete mIdle.back().connection;
        mIdle.pop_back();
    }
}

HttpConnectionLocker::HttpConnectionLocker(HttpConnectionPool& pool, const Url& url)
{
    setConnection(pool, url.getHost(), url.getPort());
}

HttpConnectionLocker::HttpConnectionLocker(HttpConnectionPool& pool, const std::string& host, uint16_t port)
{
    setConnection(pool, host, port);
}

HttpConnectionLocker::HttpConnectionLocker(HttpConnection* connection) : mConnection(connection) {}

void HttpConnectionLocker::setConnection(HttpConnectionPool& pool, const std::string& host, uint16_t port)
{
    mPool = &pool;
    mDeclaredHost = host;
    mDeclaredPort = port;
    mConnection = pool.getHttpConnection(host, port);
    // Copied, because the connection's last URL changes with the next request.
    mHandedOutHost = mConnection->getLastUrl().getHost();
    mHandedOutPort = mConnection->getLastUrl().getPort();
}

HttpConnectionLocker::~HttpConnectionLocker()
{
    if (!mPool) {
        delete mConnection;
        return;
    }
    if (!mHandedOutHost.empty()) {
        const Url& last = mConnection->getLastUrl();
        // A mismatch is only logged: a connection borrowed for a:443 and last used on b:443 is
        // still handed back, filed under b:443.
        if (last.getHost() != mDeclaredHost || last.getHost() != mHandedOutHost || last.getPort() != mDeclaredPort ||
            last.getPort() != mHandedOutPort) {
            oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr)
                << "Http connection from pool was used with an other host/port '" << last.toDisplayableUrl()
                << "' than the one declared " << mDeclaredHost << ":" << mDeclaredPort;
        }
    }
    mPool->releaseHttpConnection(mConnection);
}

} // namespace ox::http
