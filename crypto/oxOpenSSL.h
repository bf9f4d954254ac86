#pragma once

#include "crypto/oxOpenSSLApi.h"

#include "system/oxVersionRecord.h"

#include <cstdint>
#include <string>

// The crypto library's start-up. initializeLibrary comes before any other
// function of the library (keys, digests and devices need what it starts);
// each call is matched by one finalizeLibrary, and only the last one shuts
// OpenSSL down. Both run on the main thread, without locks.
namespace ox::oxOpenSSL {

// Version numbers and texts of the crypto library.
OX_DECLARE_VERSION_RECORD(OX_OPENSSL_API);

// The OpenSSL versions the system knows.
enum oxOpenSSLVersion : int32_t { Unknown = 0, V1_0_0, V1_0_1, V1_0_2, V1_1_0, V1_1_1, V3 };

// Counted start-up. The first call checks OpenSSL's version, starts it, feeds
// the system library's random generator from it and, when asked, makes the
// system certificate store, whose roots are read at its first use (from the
// locations of the start); later calls only count. An OpenSSL whose version
// is not recognised throws std::runtime_error, and the call is not counted.
OX_OPENSSL_API void initializeLibrary(bool loadSystemStore);
OX_OPENSSL_API void finalizeLibrary();

// The detected version: Unknown before the first start-up, the last one after a shut-down.
OX_OPENSSL_API oxOpenSSLVersion getOpenSSLVersion();

// Classifies the version word of OpenSSL's version text ("1.1.1d", "3.0.2").
OX_OPENSSL_API oxOpenSSLVersion ParseOpenSSLVersionString(const std::string& word);

// Makes the system certificate store the verification store of a TLS context
// (SSL_CTX*). Refused when the caller's OpenSSL is another one than the
// detected one, or when no store was loaded.
[[nodiscard]] OX_OPENSSL_API bool setCertStore(oxOpenSSLVersion callerVersion, void* sslContext);

} // namespace ox::oxOpenSSL
