#pragma once

#include "crypto/oxOpenSSL.h"

#include <string>
#include <vector>

namespace ox {
class oxThreadPeriodicalUpdater;
}

// The web client's process-wide state as its own parts see it, and the seams
// tests use to start it against other inputs than the machine's.
namespace ox::http::detail {

// The OpenSSL libcurl was built with, as found at start-up.
oxOpenSSL::oxOpenSSLVersion getCurlOpenSSLVersion();

// The house-keeping thread; null while the library is not started.
oxThreadPeriodicalUpdater* getHousekeeping();

// Replaces libcurl's version text at the next first start-up; null restores it.
using CurlVersionTextProvider = const char* (*)();
void setCurlVersionTextProvider(CurlVersionTextProvider provider);

// Switches on libcurl's in-memory cookie engine of a new easy handle; the libcurl code.
int EnableCookieEngine(void* easyHandle);

// Host-name entries ("name:port:address") every transfer resolves before
// asking the system; empty restores the system's resolution only.
void setResolveEntries(const std::vector<std::string>& entries);
// The libcurl string list of those entries, or null.
void* getResolveEntries();

} // namespace ox::http::detail
