#include "webclient/jwt/detail/oxEcdsaSignatureForm.h"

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

} // namespace ox::jwt::detail
