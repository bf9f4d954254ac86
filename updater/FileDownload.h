#pragma once

#include <array>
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
};

// The address as it is requested: "https" only, without user information,
// every path segment percent-encoded except letters and digits, one trailing
// "/" removed. Empty when the address is rejected.
std::string normaliseDownloadAddress(const std::string& address);

// The result of a libcurl code and the HTTP status of a finished transfer.
int downloadResultOf(int curlCode, long httpStatus);

// Fetches address into localPath, which must not exist yet, under the lock of
// lockFolder, with a desktop notification of the two tray texts when asked.
// 0 complete (status 200); -1 lock taken; -2 address rejected; 1 name not
// resolved; 2 connection, HTTP exchange or status other than 200; 3 time-out;
// 4 access or certificate; 5 set-up or other; 6 local file (an existing one
// included) or broken transfer. No file is left behind on failure.
int downloadFile(const std::string& address, const std::string& lockFolder, const std::string& localPath,
                 const std::array<std::string, 2>& trayTexts, bool notify, const DownloadOptions& options);

} // namespace ox
