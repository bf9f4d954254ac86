/*
 * Wraps raw OpenSSL pointers in unique_ptr types that call the matching free function, so an early
 * return releases whatever the handle owns. The free function is a template argument, which means
 * a handle need not store a pointer to it. To pass an object on to a new owner, release the handle
 * first.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace ox::detail {

// Owning handles of OpenSSL objects, released by their own free functions.
template <class T, void (*Free)(T*)>
struct OpenSSLDeleter {
    // unique_ptr calls this only for a non-null pointer.
    void operator()(T* object) const { Free(object); }
};

// BIO_free returns an int and so does not fit the deleter's void (*)(T*) parameter; this wrapper
// drops the result.
inline void freeBio(BIO* bio)
{
    BIO_free(bio);
}

using BioPtr = std::unique_ptr<BIO, OpenSSLDeleter<BIO, freeBio>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSSLDeleter<BIGNUM, BN_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, OpenSSLDeleter<BN_CTX, BN_CTX_free>>;
using EcGroupPtr = std::unique_ptr<EC_GROUP, OpenSSLDeleter<EC_GROUP, EC_GROUP_free>>;
using EcPointPtr = std::unique_ptr<EC_POINT, OpenSSLDeleter<EC_POINT, EC_POINT_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSSLDeleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSSLDeleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSSLDeleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSSLDeleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using MacPtr = std::unique_ptr<EVP_MAC, OpenSSLDeleter<EVP_MAC, EVP_MAC_free>>;
using MacCtxPtr = std::unique_ptr<EVP_MAC_CTX, OpenSSLDeleter<EVP_MAC_CTX, EVP_MAC_CTX_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, OpenSSLDeleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, OpenSSLDeleter<OSSL_PARAM, OSSL_PARAM_free>>;

} // namespace ox::detail
