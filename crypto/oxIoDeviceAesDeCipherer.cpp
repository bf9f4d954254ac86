/*
 * Pulls an AES-CBC stream from a delegate and hands out the plain bytes on demand. beginDelegation
 * reads the header and tests the key on the check block; after that each readBytes draws on fill,
 * which moves data from the delegate through the cipher-text buffer and the plain-text buffer to
 * the caller. The MD5, when the stream has one, grows with what readBytes delivers, so that
 * endDelegation can compare it with the 16 bytes stored behind the data. An error stays set, and
 * reads answer 0, until another beginDelegation resets it.
 */
#include "crypto/oxIoDeviceAesDeCipherer.h"

#include "crypto/detail/oxAesContexts.h"
#include "crypto/detail/oxFixedCapacityMemoryBuffer.h"
#include "crypto/oxIoDeviceAesCipherer.h"

#include "system/oxLog.h"

#include <cstring>

namespace ox {

using detail::AesContexts;

// The 32 extra bytes are two AES blocks: an update can put out a block kept back from the previous
// chunk on top of its own, and endDelegation appends the final block behind whatever is still
// held.
oxIoDeviceAesDeCipherer::oxIoDeviceAesDeCipherer(uint64_t bufferSize)
    : oxIoDeviceDelegable(DelegableRead, DelegableTypeAes),
      mCipherText(std::make_unique<detail::oxFixedCapacityMemoryBuffer>(detail::clampBufferSize(bufferSize))),
      mPlainText(std::make_unique<detail::oxFixedCapacityMemoryBuffer>(detail::clampBufferSize(bufferSize) + 32)),
      mContexts(std::make_unique<AesContexts>())
{
}

oxIoDeviceAesDeCipherer::~oxIoDeviceAesDeCipherer() = default;

uint64_t oxIoDeviceAesDeCipherer::getBufferCapacity() const
{
    return mCipherText->capacity();
}

uint64_t oxIoDeviceAesDeCipherer::getPlainBufferCapacity() const
{
    return mPlainText->capacity();
}

bool oxIoDeviceAesDeCipherer::setCredentials(const std::vector<char>& key, const std::vector<char>& iv)
{
    if (mDelegating)
        return false;
    mKey = key;
    mIv = iv;
    return true;
}

bool oxIoDeviceAesDeCipherer::hasError() const
{
    return mError || (mDelegate && mDelegate->hasError());
}

// An error also counts as the end, so a loop that reads until the end stops on a broken stream.
// Decrypted bytes still held count as unread even when the delegate is drained.
bool oxIoDeviceAesDeCipherer::atEnd() const
{
    if (hasError())
        return true;
    if (!mDelegate)
        return false;
    return mDelegate->atEnd() && mReadPos >= mPlainText->size();
}

void oxIoDeviceAesDeCipherer::unsupported(const char* operation)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxIoDeviceAesDeCipherer " << operation << " is not supported";
    mError = true;
}

uint64_t oxIoDeviceAesDeCipherer::writeBytes(const char*, uint64_t)
{
    unsupported("writeBytes");
    return 0;
}

bool oxIoDeviceAesDeCipherer::seekg(int64_t offset, SeekStart origin)
{
    if (origin != SeekFromCurrent || offset < 0) {
        unsupported("seekg");
        return false;
    }
    // A skip that falls short of the offset becomes a sticky error, so the reader cannot go on
    // from a position it did not ask for.
    if (skipBytes(static_cast<uint64_t>(offset)) != static_cast<uint64_t>(offset)) {
        mError = true;
        return false;
    }
    return true;
}

bool oxIoDeviceAesDeCipherer::seekp(int64_t, SeekStart)
{
    unsupported("seekp");
    return false;
}

uint64_t oxIoDeviceAesDeCipherer::tellg()
{
    unsupported("tellg");
    return 0;
}

uint64_t oxIoDeviceAesDeCipherer::tellp()
{
    unsupported("tellp");
    return 0;
}

// Forgets the pass but keeps the credentials and mError, so a caller can still see that the pass
// failed.
void oxIoDeviceAesDeCipherer::clearDelegation()
{
    mContexts->resetCipher();
    mContexts->dropMd5();
    mCipherText->setSize(0);
    mPlainText->setSize(0);
    mReadPos = 0;
    mStreamHasMd5 = false;
    mInputFinished = false;
    mDelegating = false;
    mDelegate = nullptr;
}

bool oxIoDeviceAesDeCipherer::beginDelegation(oxIoDevice* delegate)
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
    mDelegate = delegate;
    char head[4];
    if (delegate->readBytes(head, sizeof head) != sizeof head) {
        mError = true;
        return false;
    }
    const uint32_t header = detail::readLittleEndian32(head);
    // The MD5 bit is masked out before the version is compared: the bytes 01 00 00 80 read as
    // 0x80000001, which leaves version 1 and a digest to expect.
    if ((header & ~oxIoDeviceAesCipherer::sHasMd5BitMask) != oxIoDeviceAesCipherer::sVersionNumber) {
        mError = true;
        return false;
    }
    mStreamHasMd5 = (header & oxIoDeviceAesCipherer::sHasMd5BitMask) != 0;
    // The digest must run before the check block is read below, because it covers that block as
    // well as the data.
    if (mStreamHasMd5 && !mContexts->startMd5()) {
        clearDelegation();
        mError = true;
        return false;
    }
    if (!mContexts->startCipher(false, mKey, mIv)) {
        clearDelegation();
        mError = true;
        return false;
    }
    // Set before the check block is read, since fill refuses to work outside a pass.
    mDelegating = true;
    const uint32_t checkSize = oxIoDeviceAesCipherer::sMagicStringSize;
    char plain[8];
    char decrypted[8];
    // The order of the two reads matters: the plain copy comes raw from the delegate, and only
    // what follows it is cipher text. The decrypted copy goes through readBytes and so enters the
    // digest. Plain text decrypted beyond these 8 bytes stays in the buffer for the first caller.
    if (delegate->readBytes(plain, checkSize) != checkSize || readBytes(decrypted, checkSize) != checkSize) {
        clearDelegation();
        mError = true;
        return false;
    }
    if (std::memcmp(plain, decrypted, checkSize) != 0) {
        clearDelegation();
        mError = true;
        if (mReportBadKey)
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Bad key";
        return false;
    }
    return !hasError();
}

// Hands over what is held, then refills chunk by chunk until the count is met, the input ends or
// an error is set. It leaves the digest alone. Example with 5000 data bytes, MD5, a 1024-byte
// buffer and full reads: the first chunk yields 1008 bytes, as OpenSSL keeps back the last block,
// and the check block takes 8. The caller then gets 1000, three times 1024, and 928 of the last
// 944; the 16 left are the stored MD5.
uint64_t oxIoDeviceAesDeCipherer::fill(char* dst, uint64_t count)
{
    if (!mDelegating) {
        mError = true;
        return 0;
    }
    uint64_t delivered = 0;
    for (;;) {
        const uint64_t held = mPlainText->size() - mReadPos;
        const uint64_t now = held < count - delivered ? held : count - delivered;
        if (now > 0) {
            std::memcpy(dst + delivered, mPlainText->data() + mReadPos, now);
            mReadPos += now;
            delivered += now;
        }
        if (delivered == count || hasError())
            return delivered;
        // Nothing is lost here: the count was not met, so every held byte has been copied out.
        mCipherText->setSize(0);
        mPlainText->setSize(0);
        mReadPos = 0;
        uint64_t read = 0;
        if (!mInputFinished && !mDelegate->atEnd())
            read = mDelegate->readBytes(mCipherText->data(), mCipherText->capacity());
        auto* plain = reinterpret_cast<unsigned char*>(mPlainText->data());
        int produced = 0;
        if (read > 0) {
            mCipherText->setSize(read);
            // The cast to int holds because the buffer is clamped to 64 MiB. An update may produce
            // no bytes at all, as for a single block, and the loop then simply goes round again.
            if (EVP_DecryptUpdate(mContexts->cipher.get(), plain, &produced,
                                  reinterpret_cast<const unsigned char*>(mCipherText->data()),
                                  static_cast<int>(read)) != 1) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Aes Decypher error";
                mError = true;
                return delivered;
            }
        } else {
            // Finishing twice would loop for ever on a delegate that never reaches its end.
            if (mInputFinished)
                return delivered;
            // A read of 0 bytes means the cipher text is complete. Finalizing checks the padding
            // and releases the block kept back; the next round delivers it.
            mInputFinished = true;
            if (EVP_DecryptFinal_ex(mContexts->cipher.get(), plain, &produced) != 1) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Decypher finalize error";
                mError = true;
                return delivered;
            }
        }
        mPlainText->setSize(static_cast<uint64_t>(produced));
    }
}

uint64_t oxIoDeviceAesDeCipherer::readBytes(char* dst, uint64_t count)
{
    const uint64_t delivered = fill(dst, count);
    // Only what was delivered enters the digest; the rest of the caller's buffer is not stream data.
    if (mStreamHasMd5 && delivered > 0 && mContexts->md5Running &&
        EVP_DigestUpdate(mContexts->md5.get(), dst, delivered) != 1)
        mError = true;
    // On an error the answer is 0 even if some bytes were already copied into dst.
    return hasError() ? 0 : delivered;
}

bool oxIoDeviceAesDeCipherer::endDelegation()
{
    if (!mDelegating) {
        mError = true;
        return false;
    }
    if (mStreamHasMd5) {
        char stored[16];
        // Read with fill, not readBytes, so that the stored digest is not hashed into the one it
        // is compared with.
        const uint64_t got = fill(stored, sizeof stored);
        unsigned char computed[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        mContexts->md5Running = false;
        if (EVP_DigestFinal_ex(mContexts->md5.get(), computed, &length) != 1 || length != 16) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Md5 finalization error";
            mError = true;
        } else if (got != sizeof stored || std::memcmp(stored, computed, sizeof stored) != 0) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Md5 missmatch";
            mError = true;
        }
    }
    // The reader can have all its data without the padding having been checked, as when the last
    // block holds nothing but padding.
    if (!mInputFinished && !mError) {
        // The final block lands after the bytes held: the buffer has room for one more block.
        const uint64_t held = mPlainText->size();
        int produced = 0;
        mInputFinished = true;
        if (EVP_DecryptFinal_ex(mContexts->cipher.get(), reinterpret_cast<unsigned char*>(mPlainText->data()) + held,
                                &produced) != 1) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Decypher finalize error";
            mError = true;
        } else {
            mPlainText->setSize(held + static_cast<uint64_t>(produced));
        }
    }
    // Plain text the reader did not take, held or still in the delegate: the reader misread its own format.
    if (!mError && (mPlainText->size() > mReadPos || !mDelegate->atEnd()))
        mError = true;
    // Taken before clearDelegation, because hasError also asks the delegate, which clearing
    // forgets.
    const bool ok = !hasError();
    clearDelegation();
    return ok;
}

} // namespace ox
