/*
 * Builds elliptic-curve keys either from a PEM file or from a curve and a point's two coordinates.
 * The coordinate path turns the bytes into big numbers, lets OpenSSL place them on the curve,
 * encodes the point and creates the key from named parameters. Each failure is stored through
 * setError, so callers check hasError() after construction.
 */
#include "crypto/EllipticCurveKey.h"

#include "crypto/detail/oxOpenSSLHandles.h"
#include "crypto/detail/oxPemReading.h"

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>

#include <climits>

namespace ox {

using namespace detail;

namespace {

int curveNid(EllipticCurve curve)
{
    switch (curve) {
    case P192:
        return NID_X9_62_prime192v1;
    case P224:
        return NID_secp224r1;
    case P256:
        return NID_X9_62_prime256v1;
    case P384:
        return NID_secp384r1;
    case P521:
        return NID_secp521r1;
    }
    // Reached by a number cast to the enum that matches no enumerator, such as 0 or 6; the
    // coordinate constructor reports it as an input error.
    return NID_undef;
}

} // namespace

EllipticCurveKey::EllipticCurveKey(Secrecy secrecy, const std::string& fileName, const std::string& passPhrase,
                                   bool useEmptyPassPhrase)
    : AsymmetricKey(heldSecrecy(secrecy))
{
    KeyError error = KeyError::NoError;
    std::string message;
    // Every secrecy other than Public selects the private kind, which matches heldSecrecy: a
    // request for Private ends up as PublicAndPrivate.
    const PemKeyKind kind = secrecy == Public ? PemKeyKind::EcPublic : PemKeyKind::EcPrivate;
    if (EVP_PKEY* key = readKeyFile(fileName, kind, passPhrase, useEmptyPassPhrase, error, message))
        adoptKey(key);
    else
        setError(error, message);
}

EllipticCurveKey::EllipticCurveKey(EllipticCurve curve, const std::vector<char>& x, const std::vector<char>& y)
    : AsymmetricKey(Public)
{
    const int nid = curveNid(curve);
    if (nid == NID_undef) {
        setError(KeyError::InputError, "Invalid elliptic curve identifier");
        return;
    }
    EcGroupPtr group(EC_GROUP_new_by_curve_name(nid));
    if (!group) {
        setError(KeyError::OpenSSLError, "Could not create elliptic curve");
        return;
    }
    EcPointPtr point(EC_POINT_new(group.get()));
    if (!point) {
        setError(KeyError::OpenSSLError, "Could not create elliptic curve point");
        return;
    }
    BnCtxPtr numbers(BN_CTX_new());
    if (!numbers) {
        setError(KeyError::OpenSSLError, "Could not create big number context for elliptic curve");
        return;
    }
    // BN_bin2bn takes an int length, so a longer vector is turned into a null number before the
    // cast could overflow. Bytes are read most significant first: 01 00 gives 256. Leading zeros
    // do not change the value, and an empty vector gives zero.
    BignumPtr xNumber(x.size() > INT_MAX ? nullptr
                                         : BN_bin2bn(reinterpret_cast<const unsigned char*>(x.data()),
                                                     static_cast<int>(x.size()), nullptr));
    if (!xNumber) {
        setError(KeyError::InputError, "Could not convert elliptic curve X to OpenSSL representation");
        return;
    }
    BignumPtr yNumber(y.size() > INT_MAX ? nullptr
                                         : BN_bin2bn(reinterpret_cast<const unsigned char*>(y.data()),
                                                     static_cast<int>(y.size()), nullptr));
    if (!yNumber) {
        setError(KeyError::InputError, "Could not convert elliptic curve Y to OpenSSL representation");
        return;
    }
    // Refuses a point that is not on the curve.
    if (EC_POINT_set_affine_coordinates(group.get(), point.get(), xNumber.get(), yNumber.get(), numbers.get()) != 1) {
        setError(KeyError::InputError, "Invalid points provided for elliptic curve");
        return;
    }
    // OpenSSL allocates this buffer. The uncompressed form is one marker byte followed by both
    // coordinates at full field width, so a P256 point takes 1 + 32 + 32 = 65 bytes.
    unsigned char* encoded = nullptr;
    const size_t encodedLength =
        EC_POINT_point2buf(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, &encoded, numbers.get());
    // Takes ownership before the length check, so every return below frees the buffer.
    // OPENSSL_free is a macro and cannot be passed as a deleter itself, hence the lambda.
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> encodedOwner(
        encoded, [](unsigned char* bytes) { OPENSSL_free(bytes); });
    if (encodedLength == 0) {
        setError(KeyError::OpenSSLError, "Could not setup elliptic curve public key");
        return;
    }
    ParamBldPtr builder(OSSL_PARAM_BLD_new());
    if (builder) {
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(nid), 0);
        // The builder keeps a pointer to the bytes rather than a copy, so the encoded point must
        // stay alive until publicKeyFromParams has built the parameters.
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded, encodedLength);
    }
    KeyError error = KeyError::NoError;
    std::string message;
    if (EVP_PKEY* key = publicKeyFromParams("EC", builder.get(), error, message))
        adoptKey(key);
    else
        setError(error, message);
}

EllipticCurveKey::EllipticCurveKey(const EllipticCurveKey& other) = default;

// Starts with no key and swaps, so the moved-from object is left without a key and Invalid, yet
// hasError() is false for it.
EllipticCurveKey::EllipticCurveKey(EllipticCurveKey&& other) noexcept : AsymmetricKey(Invalid)
{
    swap(*this, other);
}

EllipticCurveKey::~EllipticCurveKey() = default;

// The parameter is already a copy or a moved value. After the swap it carries the old key, which
// is released when it is destroyed; self-assignment therefore works too.
const EllipticCurveKey& EllipticCurveKey::operator=(EllipticCurveKey other)
{
    swap(*this, other);
    return *this;
}

} // namespace ox
