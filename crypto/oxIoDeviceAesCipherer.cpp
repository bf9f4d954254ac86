/*
 * Encrypts what is written to it and passes the result on to another device, the delegate.
 * beginDelegation writes a 4-byte header and the magic string in the clear, then the magic string
 * again through the cipher. writeBytes adds the caller's data to the same cipher stream, and
 * endDelegation appends the optional MD5 and the final block. Credentials and the MD5 choice must
 * be set before beginDelegation. Errors collect in mError, which the next accepted beginDelegation
 * resets.
 */
#include "crypto/oxIoDeviceAesCipherer.h"

#include "crypto/detail/oxAesContexts.h"
#include "crypto/detail/oxFixedCapacityMemoryBuffer.h"

#include "system/oxLog.h"

namespace ox {

using detail::AesContexts;

const uint32_t oxIoDeviceAesCipherer::sVersionNumber = 1;
// The top bit of the header marks an MD5 and the rest holds the version, so version 1 with MD5 is
// 0x80000001, written as 01 00 00 80.
const uint32_t oxIoDeviceAesCipherer::sHasMd5BitMask = 0x80000000u;
// The array has no terminating zero; use it only together with sMagicStringSize.
const char oxIoDeviceAesCipherer::sMagicString[8] = {'o', 'x', 'A', 'E', 'S', 'c', 'h', 'k'};
const uint32_t oxIoDeviceAesCipherer::sMagicStringSize = 8;

oxIoDeviceAesCipherer::oxIoDeviceAesCipherer(uint64_t bufferSize)
    : oxIoDeviceDelegable(DelegableWrite, DelegableTypeAes),
      mBuffer(std::make_unique<detail::oxFixedCapacityMemoryBuffer>(detail::clampBufferSize(bufferSize))),
      mContexts(std::make_unique<AesContexts>())
{
    // The buffer's size starts at 0, and encryptAndWrite subtracts 32 from it, so it must be set
    // before the first write.
    mBuffer->setSize(mBuffer->capacity());
}

oxIoDeviceAesCipherer::~oxIoDeviceAesCipherer() = default;

uint64_t oxIoDeviceAesCipherer::getBufferCapacity() const
{
    return mBuffer->capacity();
}

bool oxIoDeviceAesCipherer::setCredentials(const std::vector<char>& key, const std::vector<char>& iv)
{
    // The cipher took the key and IV in beginDelegation; a change is possible again after
    // endDelegation.
    if (mDelegating)
        return false;
    mKey = key;
    mIv = iv;
    return true;
}

bool oxIoDeviceAesCipherer::addMd5(bool add)
{
    // The header already tells the reader whether an MD5 follows, so the choice is fixed while
    // delegating.
    if (mDelegating)
        return false;
    mAddMd5 = add;
    return true;
}

bool oxIoDeviceAesCipherer::hasError() const
{
    return mError || (mDelegate && mDelegate->hasError());
}

void oxIoDeviceAesCipherer::unsupported(const char* operation)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxIoDeviceAesCipherer " << operation << " is not supported";
    // The error stays set, so a single unsupported call during a delegation makes later writes
    // return 0 and endDelegation fail.
    mError = true;
}

uint64_t oxIoDeviceAesCipherer::readBytes(char*, uint64_t)
{
    unsupported("readBytes");
    return 0;
}

bool oxIoDeviceAesCipherer::seekg(int64_t offset, SeekStart origin)
{
    // A skip by reading, which a writing device cannot do: only the empty one succeeds.
    if (origin == SeekFromCurrent && offset == 0)
        return true;
    unsupported("seekg");
    return false;
}

bool oxIoDeviceAesCipherer::seekp(int64_t, SeekStart)
{
    unsupported("seekp");
    return false;
}

uint64_t oxIoDeviceAesCipherer::tellg()
{
    unsupported("tellg");
    return 0;
}

uint64_t oxIoDeviceAesCipherer::tellp()
{
    unsupported("tellp");
    return 0;
}

void oxIoDeviceAesCipherer::clearDelegation()
{
    // mError is left alone here, which lets callers clear first and then record a failure.
    mContexts->resetCipher();
    mContexts->dropMd5();
    mDelegating = false;
    mDelegate = nullptr;
}

bool oxIoDeviceAesCipherer::beginDelegation(oxIoDevice* delegate)
{
    if (!delegate || mDelegating) {
        mError = true;
        return false;
    }
    clearDelegation();
    mError = false;
    if (!AesContexts::checkCredentials(mKey, mIv)) {
        mError = true;
        return false;
    }
    uint32_t header = sVersionNumber;
    if (mAddMd5) {
        if (!mContexts->startMd5()) {
            clearDelegation();
            mError = true;
            return false;
        }
        header |= sHasMd5BitMask;
    }
    if (!mContexts->startCipher(true, mKey, mIv)) {
        clearDelegation();
        mError = true;
        return false;
    }
    // Both members must be set before the writes below: writeBytes refuses to work unless
    // delegating, and writeToDelegate uses the pointer unchecked.
    mDelegating = true;
    mDelegate = delegate;
    char head[4];
    detail::writeLittleEndian32(header, head);
    writeToDelegate(head, sizeof head);
    writeToDelegate(sMagicString, sMagicStringSize);
    // Encrypted as well: the reader compares the two copies to detect a wrong key.
    writeBytes(sMagicString, sMagicStringSize);
    return !hasError();
}

void oxIoDeviceAesCipherer::writeToDelegate(const char* data, uint64_t count)
{
    // A short write counts as an error, since a gap in the encrypted stream cannot be made up
    // later.
    if (mDelegate->writeBytes(data, count) != count)
        mError = true;
}

void oxIoDeviceAesCipherer::encryptAndWrite(const char* data, uint64_t count)
{
    // One chunk's output (at most one block more than its input) always fits the buffer.
    const uint64_t chunkLimit = mBuffer->size() - 32;
    auto* out = reinterpret_cast<unsigned char*>(mBuffer->data());
    while (count > 0) {
        if (hasError())
            return;
        // With the smallest buffer of 1024 bytes the limit is 992, so 2000 bytes go out as 992,
        // 992 and 16. The 64 MiB cap on the buffer keeps the chunk within int.
        const uint64_t chunk = count < chunkLimit ? count : chunkLimit;
        int produced = 0;
        if (EVP_EncryptUpdate(mContexts->cipher.get(), out, &produced, reinterpret_cast<const unsigned char*>(data),
                              static_cast<int>(chunk)) != 1) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Cipher error";
            mError = true;
            return;
        }
        // The cipher can hold back an incomplete block, so a short write may produce nothing until
        // more data or endDelegation comes.
        if (produced > 0)
            writeToDelegate(mBuffer->data(), static_cast<uint64_t>(produced));
        data += chunk;
        count -= chunk;
    }
}

uint64_t oxIoDeviceAesCipherer::writeBytes(const char* src, uint64_t count)
{
    if (count == 0)
        return 0;
    if (!mDelegating) {
        mError = true;
        return 0;
    }
    // The MD5 covers the plain text, including the magic string that beginDelegation sends through
    // here.
    if (mContexts->md5Running && EVP_DigestUpdate(mContexts->md5.get(), src, count) != 1) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Md5 update error";
        mError = true;
        return 0;
    }
    encryptAndWrite(src, count);
    // The result is all or nothing: after a failure it is 0 even if earlier chunks have reached
    // the delegate.
    return hasError() ? 0 : count;
}

bool oxIoDeviceAesCipherer::endDelegation()
{
    if (!mDelegating) {
        mError = true;
        return false;
    }
    if (mContexts->md5Running) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // Cleared before the final call so that dropMd5, run by clearDelegation, does not finish
        // the same MD5 twice.
        mContexts->md5Running = false;
        if (EVP_DigestFinal_ex(mContexts->md5.get(), digest, &length) != 1 || length != 16) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Md5 finalization error";
            mError = true;
        } else {
            // Goes around writeBytes, which would try to hash the digest itself.
            encryptAndWrite(reinterpret_cast<const char*>(digest), length);
        }
    }
    // After an error the last block is left out, and the delegate keeps an incomplete stream.
    // Otherwise, with padding, 8 magic bytes, 5 data bytes and a 16-byte MD5 make 29, which end up
    // as 32 encrypted bytes.
    if (!hasError()) {
        int produced = 0;
        if (EVP_EncryptFinal_ex(mContexts->cipher.get(), reinterpret_cast<unsigned char*>(mBuffer->data()),
                                &produced) != 1) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Fail to finalize encryption";
            mError = true;
        } else if (produced > 0) {
            writeToDelegate(mBuffer->data(), static_cast<uint64_t>(produced));
        }
    }
    // Must be read before clearDelegation, which drops the delegate and with it the delegate's
    // error state.
    const bool ok = !hasError();
    clearDelegation();
    return ok;
}

} // namespace ox
