#include "webclient/http/detail/oxHttpSecretMask.h"

#include "webclient/net/oxUrl.h"

#include "system/oxStringUtils.h"

namespace ox::http::detail {

namespace {

const char* const kMask = "********";

bool isSecretHeader(std::string name)
{
    // The first line of a header piece carries the "< " or "> " mark.
    if (name.size() >= 2 && (name[0] == '<' || name[0] == '>') && name[1] == ' ')
        name.erase(0, 2);
    oxStringUtils::trim(name);
    oxStringUtils::toLower(name);
    return name == "authorization" || name == "proxy-authorization" || name == "cookie" || name == "set-cookie";
}

bool endsQuery(char c)
{
    return c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '#' || c == '\r' || c == '\n' || c == '>';
}

// key=value pairs after every "?": the values of secret keys are masked.
void maskQueries(std::string& line)
{
    for (size_t question = line.find('?'); question != std::string::npos; question = line.find('?', question + 1)) {
        size_t pos = question + 1;
        while (pos < line.size() && !endsQuery(line[pos])) {
            size_t end = pos;
            while (end < line.size() && !endsQuery(line[end]) && line[end] != '&')
                ++end;
            const size_t equal = line.find('=', pos);
            if (equal != std::string::npos && equal < end &&
                Url::IsSecretQueryKey(Url::UrlDecodeToUtf8String(line.substr(pos, equal - pos)))) {
                line.replace(equal + 1, end - equal - 1, kMask);
                end = equal + 1 + std::char_traits<char>::length(kMask);
            }
            pos = end < line.size() && line[end] == '&' ? end + 1 : end;
        }
    }
}

// scheme://user:password@host: the password is masked.
void maskUserInfo(std::string& line)
{
    for (size_t scheme = line.find("://"); scheme != std::string::npos; scheme = line.find("://", scheme + 3)) {
        const size_t start = scheme + 3;
        size_t end = start;
        while (end < line.size() && !endsQuery(line[end]) && line[end] != '/' && line[end] != '?')
            ++end;
        const size_t at = line.rfind('@', end);
        if (at == std::string::npos || at < start)
            continue;
        const size_t colon = line.find(':', start);
        if (colon != std::string::npos && colon < at)
            line.replace(colon + 1, at - colon - 1, kMask);
    }
}

// libcurl's own notes on the cookies it keeps quote their values.
void maskCookieNotes(std::string& line)
{
    std::string lower = line;
    oxStringUtils::toLower(lower);
    if (lower.find("cookie") == std::string::npos)
        return;
    for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos)
            return;
        line.replace(open + 1, close - open - 1, kMask);
        open += std::char_traits<char>::length(kMask) + 1;
    }
}

} // namespace

std::string MaskSecretsInDebugText(const std::string& text)
{
    std::string masked;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && isSecretHeader(line.substr(0, colon))) {
            const size_t lineEnd = line.find_first_of("\r\n");
            line = line.substr(0, colon + 1) + " " + kMask + (lineEnd == std::string::npos ? "" : line.substr(lineEnd));
        } else {
            maskUserInfo(line);
            maskQueries(line);
            maskCookieNotes(line);
        }
        masked += line;
        start = end;
    }
    return masked;
}

} // namespace ox::http::detail
