#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/http/oxHttp.h"
#include "webclient/jwt/oxJwt.h"

#include "system/oxVariant.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ox {
class AsymmetricKey;
}

namespace ox::jwt {

// Finds the public key that checks a token's signature. Providers are
// destroyed through their own type.
class OX_HTTP_API KeyProvider {
public:
    // The key registered under the id that may be used with the algorithm;
    // an empty pointer otherwise, with the reason in errorText when given.
    virtual std::shared_ptr<AsymmetricKey> getKeyFromId(const std::string& keyId, Alg alg,
                                                        std::string* errorText) = 0;

protected:
    ~KeyProvider() = default;
};

// Checks tokens of any issuer: structure, header, signature (a shared
// secret for HMAC, a provider's public key for RSA and ECDSA) and time
// claims, with 120 seconds of tolerance. Validation does not change the
// verifier, but a provider may change its cache: one thread at a time.
class OX_HTTP_API Verifier {
public:
    enum RejectCause : int32_t {
        Accepted = 0,
        Malformed = 1,
        UnsupportedAlg = 2,
        Uninitialized = 3,
        SignatureMismatch = 4,
        InternalError = 5,
        Expired = 6,
        IssuedInFuture = 7,
        NotYetValid = 8
    };

    // Accepts nothing until setClientInfo.
    Verifier();
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // The provider is not owned and must outlive every validation;
    // acceptedAlgs is a set of Alg bits.
    void setClientInfo(const std::string& secret, KeyProvider* provider, int acceptedAlgs);
    void clearClientInfo();

    // On success, and after a time error, the token's claims replace the
    // caller's; any other refusal leaves them untouched. cause may be null.
    [[nodiscard]] bool validateJwtWithTimeBase(const char* token, size_t length, oxVariant::oxVariantMapImpl& claims,
                                               int64_t timeBase, RejectCause* cause) const;
    [[nodiscard]] bool validateJwtWithTimeBase(const std::string& token, oxVariant::oxVariantMapImpl& claims,
                                               int64_t timeBase, RejectCause* cause) const;
    // Against NowSec.
    [[nodiscard]] bool validateJwt(const char* token, size_t length, oxVariant::oxVariantMapImpl& claims,
                                   RejectCause* cause) const;
    [[nodiscard]] bool validateJwt(const std::string& token, oxVariant::oxVariantMapImpl& claims,
                                   RejectCause* cause) const;

    // Header and claims without any check; both replaced only on success.
    [[nodiscard]] bool extractJwtContentNoValidation(const char* token, size_t length,
                                                     oxVariant::oxVariantMapImpl& header,
                                                     oxVariant::oxVariantMapImpl& claims) const;

    static std::string RejectCauseToString(RejectCause cause);
    // Expired, IssuedInFuture and NotYetValid.
    static bool IsTimeError(RejectCause cause);

private:
    bool splitJwt(const char* token, size_t length, oxVariant::oxVariantMapImpl& header,
                  oxVariant::oxVariantMapImpl& claims, const char** signature, size_t* signatureLength) const;
    RejectCause checkSignature(const oxVariant::oxVariantMapImpl& header, const char* token, size_t signingLength,
                               const char* signature, size_t signatureLength) const;

    std::string mSecret;
    KeyProvider* mProvider = nullptr;
    int mAcceptedAlgs = 0;
};

// The resolution policy the token's "ip" claim asks for: IPv4 only for an
// IPv4 address, IPv6 only for an IPv6 one, no preference otherwise.
OX_HTTP_API http::HostNameResolutionPolicy DeduceHostNameResolution(const std::string& token);
OX_HTTP_API http::HostNameResolutionPolicy HostNameResolutionFromIp(const std::string& address);

} // namespace ox::jwt
