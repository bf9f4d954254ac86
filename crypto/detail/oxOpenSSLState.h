#pragma once

#include <string>
#include <vector>

// Library-wide facts read by the digest engine, and the seams tests use to
// start the library against other inputs than the machine's.
namespace ox::oxOpenSSL::detail {

// Whether the processor's CRC32 instruction serves the CRC-32C checksum.
bool hasSse42();
// Tests compare both CRC-32C paths on one machine.
void setSse42(bool available);

// Replaces OpenSSL's version text at the next first start-up; null restores it.
using VersionTextProvider = const char* (*)();
void setVersionTextProvider(VersionTextProvider provider);

// Certificate files or folders loaded as the system store in place of the
// machine's; empty restores the machine's.
void setSystemStoreLocations(const std::vector<std::string>& locations);

// Whether a store holder exists, and whether it holds a store.
bool hasStoreHolder();
bool holdsStore();

} // namespace ox::oxOpenSSL::detail
