/*
 * Feeds the bytes that pass to or from a delegate into a digest engine. beginDelegation builds a
 * fresh engine from the type and key, writeBytes and readBytes feed it, and endDelegation stores
 * the finished digest in mResult. The result outlives the pass, so getHash works only after
 * endDelegation and until the next beginDelegation empties it.
 */
#include "crypto/oxIoDeviceHash.h"

#include "crypto/detail/oxDigestEngine.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <cstring>

namespace ox {

oxIoDeviceHash::oxIoDeviceHash(HashType type, const char* key, uint64_t keyLength)
    : oxIoDeviceDelegable(DelegableReadWrite, DelegableTypeHash), mType(type)
{
    if (key && keyLength > 0)
        mKey.assign(key, keyLength);
}

// The key copy is kept for the whole life of the device, since each pass builds its engine from
// it.
oxIoDeviceHash::~oxIoDeviceHash()
{
    oxStringUtils::SecureClear(mKey);
}

void oxIoDeviceHash::unsupported(const char* operation) const
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxIoDeviceHash " << operation << " is not supported";
}

bool oxIoDeviceHash::hasError() const
{
    return mError || (mDelegate && mDelegate->hasError());
}

bool oxIoDeviceHash::atEnd() const
{
    unsupported("atEnd");
    return false;
}

bool oxIoDeviceHash::seekg(int64_t, SeekStart)
{
    unsupported("seekg");
    return false;
}

bool oxIoDeviceHash::seekp(int64_t, SeekStart)
{
    unsupported("seekp");
    return false;
}

uint64_t oxIoDeviceHash::tellg()
{
    unsupported("tellg");
    return 0;
}

uint64_t oxIoDeviceHash::tellp()
{
    unsupported("tellp");
    return 0;
}

void oxIoDeviceHash::clearDelegation()
{
    mEngine.reset();
    mDelegate = nullptr;
    mDelegating = false;
}

bool oxIoDeviceHash::beginDelegation(oxIoDevice* delegate)
{
    // A refused second start changes nothing: the running pass keeps its engine and sets no error.
    if (mDelegating)
        return false;
    clearDelegation();
    mDelegate = delegate;
    mError = false;
    mDelegating = true;
    mResult.clear();
    mEngine = std::make_unique<detail::DigestEngine>(mType, mKey);
    if (mEngine->inError())
        mError = true;
    return !mError;
}

uint64_t oxIoDeviceHash::writeBytes(const char* src, uint64_t count)
{
    if (count == 0 || hasError() || !mEngine)
        return 0;
    mEngine->feed(src, count);
    // Without a delegate the full count is reported as taken.
    return mDelegate ? mDelegate->writeBytes(src, count) : count;
}

uint64_t oxIoDeviceHash::readBytes(char* dst, uint64_t count)
{
    if (!mDelegate || !mEngine) {
        mError = true;
        return 0;
    }
    const uint64_t read = mDelegate->readBytes(dst, count);
    // Only the bytes the delegate really gave are hashed, not the whole count asked for.
    mEngine->feed(dst, read);
    return read;
}

bool oxIoDeviceHash::endDelegation()
{
    if (!mDelegating || hasError()) {
        clearDelegation();
        return false;
    }
    if (!mEngine->finish(mResult))
        mError = true;
    // Clearing drops the engine and the delegate but leaves mError and mResult, which the answer
    // here and getHash depend on.
    clearDelegation();
    return !mError;
}

bool oxIoDeviceHash::getHash(char* out, uint64_t size) const
{
    // The size must match exactly: a SHA-256 result needs 32, and a 31-byte buffer is refused
    // rather than filled with a cut digest.
    if (mDelegating || mError || mResult.empty() || size != mResult.size())
        return false;
    std::memcpy(out, mResult.data(), size);
    return true;
}

bool oxIoDeviceHash::getHash(std::vector<char>& out) const
{
    out.clear();
    if (mDelegating || mError)
        return false;
    out = mResult;
    return !out.empty();
}

} // namespace ox
