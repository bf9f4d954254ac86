/*
 * Holds one counted reference to an OpenSSL key, plus its identifier, secrecy and error state.
 * Derived constructors end in either adoptKey or setError, and their moves and assignments go
 * through swap.
 */
#include "crypto/AsymmetricKey.h"

#include <openssl/evp.h>

#include <utility>

namespace ox {

AsymmetricKey::AsymmetricKey(Secrecy secrecy) : mSecrecy(secrecy) {}

AsymmetricKey::AsymmetricKey(const AsymmetricKey& other)
    : mKey(other.mKey), mKeyId(other.mKeyId), mSecrecy(other.mSecrecy), mError(other.mError),
      mErrorMessage(other.mErrorMessage)
{
    // Both objects free the key in their destructors, so a copy needs its own reference.
    if (mKey)
        EVP_PKEY_up_ref(mKey);
}

AsymmetricKey::~AsymmetricKey()
{
    EVP_PKEY_free(mKey);
}

void AsymmetricKey::setError(KeyError error, const std::string& message)
{
    mError = error;
    mErrorMessage = message;
    mSecrecy = Invalid;
}

void AsymmetricKey::adoptKey(EVP_PKEY* key)
{
    EVP_PKEY_free(mKey);
    mKey = key;
}

void AsymmetricKey::swap(AsymmetricKey& a, AsymmetricKey& b)
{
    std::swap(a.mKey, b.mKey);
    std::swap(a.mKeyId, b.mKeyId);
    std::swap(a.mSecrecy, b.mSecrecy);
    std::swap(a.mError, b.mError);
    std::swap(a.mErrorMessage, b.mErrorMessage);
}

} // namespace ox
