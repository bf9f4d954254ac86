/*
 * Turns PEM files and raw key parameters into OpenSSL keys. readKeyFile opens the file and hands
 * it to readPemKeyFile, which sends public keys to the label-checking readPemPublicKey and private
 * keys to OpenSSL's reader with a pass phrase callback. A returned key belongs to the caller, who
 * must free it.
 */
#include "crypto/detail/oxPemReading.h"

#include "crypto/detail/oxOpenSSLHandles.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>

namespace ox::detail {

namespace {

// Points at the caller's string, which must outlive the read. The flag tells an empty pass phrase
// that was given from none at all.
struct PassPhrase {
    const std::string* text;
    bool given;
};

// OpenSSL's own callback would prompt on the terminal for an encrypted key.
int passPhraseCallback(char* buffer, int size, int /*rwflag*/, void* userData)
{
    const auto* pass = static_cast<const PassPhrase*>(userData);
    // Returning -1 makes the read fail. A pass phrase longer than OpenSSL's buffer is refused
    // rather than cut short.
    if (!pass || !pass->given || pass->text->size() > static_cast<size_t>(size))
        return -1;
    std::memcpy(buffer, pass->text->data(), pass->text->size());
    return static_cast<int>(pass->text->size());
}

} // namespace

EVP_PKEY* readPemKeyFile(BIO* file, PemKeyKind kind, const std::string& passPhrase, bool useEmpty)
{
    // An empty pass phrase with useEmpty false counts as not given, so an encrypted key then fails
    // to load.
    PassPhrase pass{&passPhrase, !passPhrase.empty() || useEmpty};
    EVP_PKEY* key = nullptr;
    switch (kind) {
    case PemKeyKind::RsaPkcs1Public:
        key = readPemPublicKey(file, true);
        break;
    case PemKeyKind::EcPublic:
        key = readPemPublicKey(file, false);
        break;
    case PemKeyKind::RsaPrivate:
    case PemKeyKind::EcPrivate:
        // The callback runs only for an encrypted key; a plain one loads whatever pass phrase was
        // given.
        key = PEM_read_bio_PrivateKey(file, nullptr, passPhraseCallback, &pass);
        break;
    }
    const char* type = kind == PemKeyKind::RsaPrivate || kind == PemKeyKind::RsaPkcs1Public ? "RSA" : "EC";
    // The private key reader accepts different algorithms, so an EC key read as RsaPrivate is
    // caught here and freed.
    if (key && !EVP_PKEY_is_a(key, type)) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

EVP_PKEY* readPemPublicKey(BIO* input, bool pkcs1)
{
    // OpenSSL's own PEM readers take either form under either label; the label decides here.
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(input, &name, &header, &data, &length) != 1)
        return nullptr;
    // The d2i functions advance the pointer they are given, so they get a copy and data still
    // marks the start for OPENSSL_free.
    const unsigned char* cursor = data;
    EVP_PKEY* key = nullptr;
    if (std::strcmp(name, "PUBLIC KEY") == 0 && !pkcs1)
        key = d2i_PUBKEY(nullptr, &cursor, length);
    else if (std::strcmp(name, "RSA PUBLIC KEY") == 0 && pkcs1)
        key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, length);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    return key;
}

EVP_PKEY* readKeyFile(const std::string& fileName, PemKeyKind kind, const std::string& passPhrase, bool useEmpty,
                      KeyError& error, std::string& message)
{
    BioPtr file(BIO_new_file(fileName.c_str(), "r"));
    if (!file) {
        error = KeyError::InputError;
        message = "Could not open file " + fileName;
        return nullptr;
    }
    // error and message are written only on failure; after a success they keep what the caller had
    // in them.
    EVP_PKEY* key = readPemKeyFile(file.get(), kind, passPhrase, useEmpty);
    if (!key) {
        error = KeyError::InputError;
        message = "Could not create key from file " + fileName;
    }
    return key;
}

EVP_PKEY* publicKeyFromParams(const char* type, OSSL_PARAM_BLD* builder, KeyError& error, std::string& message)
{
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    if (!context || !builder) {
        error = KeyError::OpenSSLError;
        message = "Could not create OpenSSL key";
        return nullptr;
    }
    // The builder stays the caller's; only the parameter array made from it is released here.
    ParamPtr params(OSSL_PARAM_BLD_to_param(builder));
    EVP_PKEY* key = nullptr;
    if (!params || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        error = KeyError::OpenSSLError;
        message = "Could not initialize OpenSSL key";
        return nullptr;
    }
    return key;
}

} // namespace ox::detail
