#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ox {

// How transfers check and time out; the defaults are the product's, tests
// shorten the low-speed window and name their own certificate authority.
struct DownloadOptions {
    // Certificate authorities in PEM; empty: the system's bundle.
    std::string caBundle;
    long connectTimeoutSeconds = 30;
    // A transfer slower than 10 bytes a second for this long is abandoned.
    long lowSpeedSeconds = 10;
    // A whole transfer ends after this long plus one second for every
    // slowestBytesPerSecond bytes it may bring, and never later than
    // maxTotalSeconds: a server that keeps sending a little just above the
    // low-speed limit cannot hold it for ever, nor for days on a large file.
    long totalSeconds = 120;
    long slowestBytesPerSecond = 32 * 1024;
    long maxTotalSeconds = 4 * 3600;
};

// The overall time-out of a transfer that may bring maxBytes, in seconds.
long transferTimeoutSeconds(const DownloadOptions& options, uint64_t maxBytes);

// What a download may bring: the manifest's signature is exactly this, the
// manifest a few hundred kilobytes, an installer the size its entry states.
constexpr uint64_t kSignatureBytes = 64;
constexpr uint64_t kMaxManifestBytes = 512 * 1024;

// The address as it is requested: "https" only, without user information,
// query or fragment, the host and port as the web client's URL parser reads
// them, every path segment percent-encoded except letters and digits (a ':'
// or a '%' too), one trailing "/" removed. Empty when the address is rejected.
std::string normaliseDownloadAddress(const std::string& address);

// The result of a libcurl code and the HTTP status of a finished transfer.
int downloadResultOf(int curlCode, long httpStatus);

// Fetches address into localPath, which must not exist yet, under the lock of
// lockFolder, with a desktop notification of the two tray texts when asked.
// A body longer than maxBytes is refused as soon as its length or its bytes
// say so, before more of it is read or written.
// 0 complete (status 200); -1 lock taken; -2 address rejected; 1 name not
// resolved; 2 connection, HTTP exchange or status other than 200; 3 time-out;
// 4 access or certificate; 5 set-up or other; 6 local file (an existing one
// included), broken transfer or a body past maxBytes. No file is left behind
// on failure.
int downloadFile(const std::string& address, const std::string& lockFolder, const std::string& localPath,
                 const std::array<std::string, 2>& trayTexts, bool notify, const DownloadOptions& options,
                 uint64_t maxBytes);

} // namespace ox
