#pragma once

#include "crypto/AsymmetricKey.h"

#include <string>
#include <vector>

namespace ox {

class OX_OPENSSL_API EllipticCurveKey : public AsymmetricKey {
public:
    // A PEM file: with Public a SubjectPublicKeyInfo key, otherwise a private
    // key, encrypted or not (pass phrase as for RSAKey).
    EllipticCurveKey(Secrecy secrecy, const std::string& fileName, const std::string& passPhrase,
                     bool useEmptyPassPhrase);
    // A public key from a point's affine coordinates, big-endian unsigned; the
    // point must lie on the curve.
    EllipticCurveKey(EllipticCurve curve, const std::vector<char>& x, const std::vector<char>& y);
    EllipticCurveKey(const EllipticCurveKey& other);
    EllipticCurveKey(EllipticCurveKey&& other) noexcept;
    ~EllipticCurveKey() override;

    const EllipticCurveKey& operator=(EllipticCurveKey other);
};

} // namespace ox
