#include "webclient/http/oxHttpProxyFinder.h"

#include "webclient/net/oxUrl.h"

#include "system/oxStringUtils.h"

#include <cstdlib>

namespace ox::http {

namespace {

std::string environment(const char* lowerName)
{
    if (const char* value = std::getenv(lowerName); value && *value)
        return value;
    std::string upperName = lowerName;
    for (char& c : upperName)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (const char* value = std::getenv(upperName.c_str()); value && *value)
        return value;
    return {};
}

std::string withoutBrackets(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// no_proxy: names separated by commas or blanks; "*" matches every host, a
// name matches itself and its sub-domains, with or without a leading dot.
bool isBypassed(const std::string& host, const std::string& noProxy)
{
    std::string lowerHost = withoutBrackets(host);
    oxStringUtils::toLower(lowerHost);
    std::string list = noProxy;
    for (char& c : list)
        if (c == ' ' || c == '\t')
            c = ',';
    for (std::string entry : oxStringUtils::Split(list, ',', true)) {
        oxStringUtils::toLower(entry);
        if (entry == "*")
            return true;
        entry = withoutBrackets(entry);
        if (!entry.empty() && entry.front() == '.')
            entry.erase(0, 1);
        if (entry.empty())
            continue;
        if (lowerHost == entry)
            return true;
        if (lowerHost.size() > entry.size() &&
            lowerHost.compare(lowerHost.size() - entry.size(), entry.size(), entry) == 0 &&
            lowerHost[lowerHost.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

} // namespace

struct HttpProxyFinder::Private {
    std::string lastAnswer;
};

HttpProxyFinder::HttpProxyFinder() : mPrivate(std::make_unique<Private>()) {}

HttpProxyFinder::~HttpProxyFinder() = default;

HttpProxyFinder::HttpProxyFinder(const HttpProxyFinder& other) : mPrivate(std::make_unique<Private>(*other.mPrivate))
{
}

HttpProxyFinder& HttpProxyFinder::operator=(const HttpProxyFinder& other)
{
    if (this != &other)
        *mPrivate = *other.mPrivate;
    return *this;
}

std::string HttpProxyFinder::FirstProxyOfList(const std::string& list)
{
    std::string text = list;
    oxStringUtils::trim(text);
    return text.substr(0, text.find_first_of("; "));
}

bool HttpProxyFinder::getProxyUrl(const Url& url, std::string& proxy)
{
    proxy.clear();
    std::string schema = url.getSchema();
    oxStringUtils::toLower(schema);
    std::string answer = environment(schema == "https" ? "https_proxy" : "http_proxy");
    if (answer.empty())
        answer = environment("all_proxy");
    if (!answer.empty() && isBypassed(url.getHost(), environment("no_proxy")))
        answer.clear();
    // No proxy configured is an answer like any other: go direct.
    mPrivate->lastAnswer = answer;
    proxy = FirstProxyOfList(answer);
    return true;
}

} // namespace ox::http
