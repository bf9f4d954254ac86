/*
 * Makes keys, certificates and PEM text for the crypto tests through OpenSSL's own interface, and
 * checks signatures the same way. Keys and certificates are returned in owning pointers, while
 * those passed in are only borrowed. The PEM writers fill a memory BIO and hand it to drain, which
 * turns it into a string and frees it.
 */
#include "crypto/testsupport/oxTestKeys.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace ox::test {

TestPkey makeRsaKey(int bits)
{
    // The cast is needed: the size travels as a variadic argument, which OpenSSL reads as a size_t
    // for RSA. A failed generation gives an empty pointer.
    return TestPkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
}

TestPkey makeEcKey(const char* curve)
{
    return TestPkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
}

namespace {

// Takes over the BIO. The text is copied before the BIO is freed, because data points into its
// buffer.
std::string drain(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(length));
    BIO_free(bio);
    return text;
}

} // namespace

std::string toPem(EVP_PKEY* key, PemForm form, const std::string& passPhrase)
{
    BIO* bio = BIO_new(BIO_s_mem());
    switch (form) {
    case PemForm::SubjectPublicKeyInfo:
        PEM_write_bio_PUBKEY(bio, key);
        break;
    case PemForm::Pkcs8Private:
        // With no cipher given, the key is written unencrypted and the pass phrase is ignored.
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case PemForm::EncryptedPkcs8:
        PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_256_cbc(), passPhrase.data(),
                                      static_cast<int>(passPhrase.size()), nullptr, nullptr);
        break;
    case PemForm::Pkcs1Public:
    case PemForm::TraditionalPrivate: {
        // The type-specific structure asks for the algorithm's own layout instead of the general
        // PKCS#8 one, and the selection decides whether the private part is included.
        const int selection = form == PemForm::Pkcs1Public ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR;
        OSSL_ENCODER_CTX* encoder =
            OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", "type-specific", nullptr);
        OSSL_ENCODER_to_bio(encoder, bio);
        OSSL_ENCODER_CTX_free(encoder);
        break;
    }
    }
    return drain(bio);
}

TestCertificate makeCertificate(EVP_PKEY* key, const char* commonName, EVP_PKEY* issuerKey, X509* issuer,
                                bool isAuthority)
{
    // Counts through the whole process, so that certificates of one issuer get different serial
    // numbers.
    static long serial = 1;
    TestCertificate certificate(X509_new());
    X509* cert = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Valid from one hour ago until 24 hours from now, so a certificate made just before use is
    // already in force.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    // The name is copied, so the subject must be complete by now for a self-signed certificate.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    const char* constraints = isAuthority ? "critical,CA:TRUE" : "critical,CA:FALSE";
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, constraints);
    // X509_add_ext stores a copy, so the extension is freed here each time.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    if (isAuthority) {
        extension = X509V3_EXT_conf_nid(nullptr, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return certificate;
}

std::string certificateToPem(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    return drain(bio);
}

void ecPublicPoint(EVP_PKEY* key, std::vector<char>& x, std::vector<char>& y)
{
    BIGNUM* xNumber = nullptr;
    BIGNUM* yNumber = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &xNumber);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &yNumber);
    // Rounds bits up to bytes: 256 gives 32, and 521 gives 528 / 8 = 66.
    const int size = (EVP_PKEY_get_bits(key) + 7) / 8;
    x.assign(static_cast<size_t>(size), 0);
    y.assign(static_cast<size_t>(size), 0);
    // Pads with zeros on the left; a plain conversion would drop leading zero bytes and shorten
    // some coordinates.
    BN_bn2binpad(xNumber, reinterpret_cast<unsigned char*>(x.data()), size);
    BN_bn2binpad(yNumber, reinterpret_cast<unsigned char*>(y.data()), size);
    BN_free(xNumber);
    BN_free(yNumber);
}

bool opensslVerify(EVP_PKEY* key, const EVP_MD* md, const std::vector<char>& signature, const std::string& message)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Compared with 1 because OpenSSL may report errors as negative values, which would otherwise
    // count as true.
    const bool ok = EVP_DigestVerifyInit(context, nullptr, md, nullptr, key) == 1 &&
                    EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                                     signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size()) == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

} // namespace ox::test
