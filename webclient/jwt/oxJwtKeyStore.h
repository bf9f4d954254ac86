#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/jwt/oxJwtVerifier.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox {
class Url;
namespace http {
class HttpConnectionPool;
}
} // namespace ox

namespace ox::jwt {

struct KeyStorePrivate;

// The verification keys of a JSON Web Key Set (RFC 7517) published at an
// https URL: the whole set is fetched when a key id is asked for that the
// store does not hold; usable RSA and elliptic-curve keys, and the reasons
// other entries were refused, are kept for twelve hours. No lock: one thread
// at a time. The pool may be shared.
class OX_HTTP_API KeyStore : public KeyProvider {
public:
    // The server's certificate is always verified, whatever verifyCertificate
    // says: a key set from an unchecked server would let anyone sign tokens.
    // For the same reason a URL that is not https never fetches.
    KeyStore(http::HttpConnectionPool& pool, const Url& keySetUrl, bool verifyCertificate);
    virtual ~KeyStore();
    // The cache belongs to one store.
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;

    std::shared_ptr<AsymmetricKey> getKeyFromId(const std::string& keyId, Alg alg, std::string* errorText) override;
    // Drops the entries older than twelve hours.
    void clearExpired();

protected:
    // The monotonic seconds the entries are dated with.
    virtual int64_t getTimeBaseSec() const;

private:
    bool fetchKeySet();
    bool readKeySet(const oxVariant::oxVariantMapImpl& keySet);

    std::unique_ptr<KeyStorePrivate> mPrivate;
};

} // namespace ox::jwt
