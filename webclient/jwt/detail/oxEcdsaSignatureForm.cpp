#include "webclient/jwt/detail/oxEcdsaSignatureForm.h"

#include "webclient/jwt/oxJwt.h"

#include <openssl/bn.h>
#include <openssl/ec.h>

namespace ox::jwt::detail {

bool derToJoseSignature(const std::vector<char>& der, size_t numberSize, std::vector<char>& jose)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    if (!signature)
        return false;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(signature, &r, &s);
    jose.assign(2 * numberSize, 0);
    auto* out = reinterpret_cast<unsigned char*>(jose.data());
    const int size = static_cast<int>(numberSize);
    const bool ok = BN_bn2binpad(r, out, size) == size && BN_bn2binpad(s, out + numberSize, size) == size;
    ECDSA_SIG_free(signature);
    return ok;
}

bool joseToDerSignature(const std::vector<char>& jose, size_t numberSize, std::vector<char>& der)
{
    if (numberSize == 0 || jose.size() != 2 * numberSize)
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(jose.data());
    const int size = static_cast<int>(numberSize);
    BIGNUM* r = BN_bin2bn(in, size, nullptr);
    BIGNUM* s = BN_bin2bn(in + numberSize, size, nullptr);
    ECDSA_SIG* signature = ECDSA_SIG_new();
    if (!r || !s || !signature || ECDSA_SIG_set0(signature, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(signature);
        return false;
    }
    // The signature owns r and s from here.
    unsigned char* encoded = nullptr;
    const int length = i2d_ECDSA_SIG(signature, &encoded);
    ECDSA_SIG_free(signature);
    if (length <= 0)
        return false;
    der.assign(reinterpret_cast<char*>(encoded), reinterpret_cast<char*>(encoded) + length);
    OPENSSL_free(encoded);
    return true;
}

size_t ecdsaNumberSize(int32_t alg)
{
    switch (alg) {
    case ES256:
        return 32;
    case ES384:
        return 48;
    case ES512:
        return 66;
    default:
        return 0;
    }
}

} // namespace ox::jwt::detail
