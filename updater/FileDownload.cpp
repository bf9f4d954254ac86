#include "updater/FileDownload.h"

#include "updater/FolderLock.h"
#include "updater/UpdaterNotification.h"

#include "webclient/net/oxUrl.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace ox {

namespace {

bool isAsciiAlphanumeric(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string encodedSegment(const std::string& segment)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : segment) {
        if (isAsciiAlphanumeric(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

struct DownloadSink {
    int file = -1;
    uint64_t received = 0;
    uint64_t maxBytes = 0;
};

size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<DownloadSink*>(user);
    const size_t total = size * count;
    // A body without a stated length is cut at the first block past the
    // cap: returning short ends the transfer.
    if (total > sink.maxBytes - sink.received)
        return 0;
    size_t written = 0;
    while (sink.file >= 0 && written < total) {
        const ssize_t step = write(sink.file, data + written, total - written);
        if (step <= 0)
            break;
        written += static_cast<size_t>(step);
    }
    sink.received += written;
    return written;
}

int transfer(const std::string& address, const std::string& localPath, const DownloadOptions& options,
             uint64_t maxBytes)
{
    // Created here, never reused: a file that is already there was not
    // fetched by us, so it is neither trusted nor overwritten.
    int file = open(localPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return 6;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        close(file);
        unlink(localPath.c_str());
        return 5;
    }
    DownloadSink sink;
    sink.file = file;
    sink.maxBytes = maxBytes;
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caBundle.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caBundle.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // A stated length past the cap is refused before the body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 10L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, transferTimeoutSeconds(options, maxBytes));
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    if (code != CURLE_OK)
        std::printf("curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
    else
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    handle.reset();
    const bool closed = close(file) == 0;
    int result = downloadResultOf(code, status);
    if (result == 0 && !closed)
        result = 6;
    if (result != 0)
        unlink(localPath.c_str());
    return result;
}

} // namespace

long transferTimeoutSeconds(const DownloadOptions& options, uint64_t maxBytes)
{
    const uint64_t slowest = static_cast<uint64_t>(std::max(1L, options.slowestBytesPerSecond));
    const uint64_t base = static_cast<uint64_t>(std::max(0L, options.totalSeconds));
    const uint64_t cap = static_cast<uint64_t>(std::max(1L, options.maxTotalSeconds));
    const uint64_t growth = maxBytes / slowest;
    return static_cast<long>(growth >= cap ? cap : std::min(base + growth, cap));
}

std::string normaliseDownloadAddress(const std::string& address)
{
    // Installers are run after the download: only a transfer whose server
    // proved its name may bring them.
    static const std::string kScheme = "https://";
    if (address.compare(0, kScheme.size(), kScheme) != 0)
        return std::string();
    // The authority ends where the path, a query or a fragment starts; the
    // addresses of updates carry neither of the last two.
    const size_t authorityEnd = address.find_first_of("/?#", kScheme.size());
    if (authorityEnd != std::string::npos && address[authorityEnd] != '/')
        return std::string();
    if (address.find_first_of("?#", kScheme.size()) != std::string::npos)
        return std::string();
    const std::string authority = address.substr(kScheme.size(), authorityEnd - kScheme.size());
    // The web client's parser reads the host and the port; an authority it
    // does not give back unchanged (user information, an empty or too large
    // port, a malformed host) is refused rather than guessed at.
    Url parsed;
    std::string error;
    // A percent-encoded host passes the parser as it is written, but curl
    // decodes it before it resolves: the host checked would not be the one
    // reached.
    if (authority.empty() || authority.find_first_of("@%") != std::string::npos ||
        !parsed.fromEncodedUtf8String(kScheme + authority, &error, false) || parsed.getHost().empty() ||
        !parsed.getUser().empty() || !parsed.getPassword().empty() || !parsed.getPath().empty() ||
        parsed.toEncodedUrl() != kScheme + authority)
        return std::string();
    // The path is plain text: every segment is encoded whole, a ':' or a
    // '%' in it included.
    std::string rebuilt;
    if (authorityEnd != std::string::npos) {
        const std::string path = address.substr(authorityEnd);
        size_t begin = 1;
        while (true) {
            const size_t end = path.find('/', begin);
            rebuilt +=
                "/" + encodedSegment(path.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
            if (end == std::string::npos)
                break;
            begin = end + 1;
        }
        if (!rebuilt.empty() && rebuilt.back() == '/')
            rebuilt.pop_back();
    }
    return kScheme + authority + rebuilt;
}

int downloadResultOf(int curlCode, long httpStatus)
{
    switch (curlCode) {
    case 0: return httpStatus == 200 ? 0 : 2;
    case 5:
    case 6:
    case 15: return 1;
    case 7:
    case 8:
    case 10:
    case 17:
    case 22:
    case 30:
    case 35:
    case 47:
    case 80: return 2;
    case 12:
    case 28: return 3;
    case 9:
    case 58:
    case 59:
    case 60:
    case 67:
    case 74:
    case 77:
    case 79:
    case 82:
    case 83: return 4;
    case 18:
    case 19:
    case 23:
    case 42:
    case 52:
    case 56:
    case 61:
    case 63:
    case 78:
    case 88: return 6;
    default: return 5;
    }
}

int downloadFile(const std::string& address, const std::string& lockFolder, const std::string& localPath,
                 const std::array<std::string, 2>& trayTexts, bool notify, const DownloadOptions& options,
                 uint64_t maxBytes)
{
    const FolderLock lock(lockFolder);
    if (!lock.isHeld())
        return -1;
    const std::string requested = normaliseDownloadAddress(address);
    if (requested.empty()) {
        std::printf("Invalid URL (unknown scheme)\n");
        return -2;
    }
    std::optional<UpdaterNotification> notification;
    if (notify)
        notification.emplace(trayTexts[1], trayTexts[0]);
    return transfer(requested, localPath, options, maxBytes);
}

} // namespace ox
