#include "updater/FileDownload.h"

#include "updater/FolderLock.h"
#include "updater/UpdaterNotification.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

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

size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    const int file = *static_cast<int*>(user);
    const size_t total = size * count;
    size_t written = 0;
    while (file >= 0 && written < total) {
        const ssize_t step = write(file, data + written, total - written);
        if (step <= 0)
            break;
        written += static_cast<size_t>(step);
    }
    return written;
}

int transfer(const std::string& address, const std::string& localPath, const DownloadOptions& options)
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
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 10L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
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

std::string normaliseDownloadAddress(const std::string& address)
{
    if (address.size() < 3)
        return std::string();
    const size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos || address.find(':') != schemeEnd)
        return std::string();
    const std::string scheme = address.substr(0, schemeEnd);
    // Installers are run after the download: only a transfer whose server
    // proved its name may bring them.
    if (scheme != "https")
        return std::string();
    size_t authority = schemeEnd + 3;
    size_t pathStart = address.find('/', authority);
    // User information lies before the host, never in the path.
    const size_t at = address.find('@', authority);
    if (at != std::string::npos && (pathStart == std::string::npos || at < pathStart))
        authority = at + 1;
    if (pathStart == std::string::npos)
        pathStart = address.size();
    const std::string host = address.substr(authority, pathStart - authority);
    if (host.empty())
        return std::string();
    std::string path = address.substr(pathStart);
    const size_t colon = address.find(':', authority);
    if (colon != std::string::npos && colon >= pathStart)
        path.resize(colon - pathStart);
    std::string rebuilt;
    if (!path.empty()) {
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
    return scheme + "://" + host + rebuilt;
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
                 const std::array<std::string, 2>& trayTexts, bool notify, const DownloadOptions& options)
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
    return transfer(requested, localPath, options);
}

} // namespace ox
