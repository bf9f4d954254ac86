#pragma once

#include "webclient/oxHttpApi.h"

#include <memory>
#include <string>

namespace ox {
class Url;
}

namespace ox::http {

// The system's proxy for a URL, as the environment names it: http_proxy or
// https_proxy by the URL's scheme, else all_proxy, unless no_proxy lists the
// host (each name in lower or upper case). Every discovery reads the
// environment again: nothing is cached.
class OX_HTTP_API HttpProxyFinder {
public:
    HttpProxyFinder();
    ~HttpProxyFinder();
    // A copy shares nothing with its source.
    HttpProxyFinder(const HttpProxyFinder& other);
    HttpProxyFinder& operator=(const HttpProxyFinder& other);

    // Empties proxy, then fills it with the first proxy of the answer, or
    // leaves it empty when no proxy applies; true when the discovery worked.
    [[nodiscard]] bool getProxyUrl(const Url& url, std::string& proxy);

    // The first entry of a proxy list: the text up to the first ";" or blank.
    static std::string FirstProxyOfList(const std::string& list);

private:
    struct Private;
    std::unique_ptr<Private> mPrivate;
};

} // namespace ox::http
