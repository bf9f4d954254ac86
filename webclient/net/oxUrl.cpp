/*
 * Splits URL text into decoded parts with uriparser and writes the parts back as encoded or masked
 * text. Parsing fills the members through the same setters that callers use, and toText puts them
 * together again, encoding each piece on its own. Whether mDatabaseName is empty decides where
 * credentials are written: in front of the host, or as query parameters. User, password, host and
 * database name are changed through replaceSecret or SecureClear, so that old bytes are wiped and
 * not merely released.
 */
#include "webclient/net/oxUrl.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace ox {

namespace {

// Both masks have a fixed length, so displayed text does not give away how long the secret is.
const char* const kQueryMask = "********";
const char* const kUserInfoMask = ":*******@";

// A uriparser range is a pair of pointers without a terminator, and both are null when the part is
// absent. An absent part and an empty one both come back as "".
std::string rangeText(const UriTextRangeA& range)
{
    if (!range.first || !range.afterLast)
        return {};
    return std::string(range.first, range.afterLast);
}

// A plain assignment may move to a new buffer and release the old one with the secret still in it,
// hence the wipe first. The value must not be the target itself, as it would be wiped before it is
// copied.
void replaceSecret(std::string& target, const std::string& value)
{
    oxStringUtils::SecureClear(target);
    target = value;
}

// Frees what the parser allocated, whichever way the parse ends.
struct ParsedUri {
    // Starts zeroed, so the destructor finds null members when the parse has filled nothing in.
    UriUriA uri{};
    UriQueryListA* query = nullptr;
    ~ParsedUri()
    {
        if (query)
            uriFreeQueryListA(query);
        uriFreeUriMembersA(&uri);
    }
};

} // namespace

// For the pairs a="1 2" and b="" this gives "a=1%202&b=" with encoding and "a=1 2&b=" without. An
// empty list gives "".
std::string Url::joinPairs(const Parameters& parameters, bool encode)
{
    std::string text;
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (!first)
            text += "&";
        first = false;
        text += encode ? UrlEncodeFromUtf8String(key) + "=" + UrlEncodeFromUtf8String(value) : key + "=" + value;
    }
    return text;
}

Url::Url(ClearStrategy strategy)
{
    clearUrl(strategy);
}

Url::Url(const std::string& text)
{
    clearUrl(Empty);
    (void)fromEncodedUtf8String(text, nullptr, false);
}

Url::Url(const Url& other)
{
    *this = other;
}

Url& Url::operator=(const Url& other)
{
    // Self-assignment would wipe each secret just before copying it.
    if (this == &other)
        return *this;
    mSchema = other.mSchema;
    replaceSecret(mUser, other.mUser);
    replaceSecret(mPassword, other.mPassword);
    replaceSecret(mHost, other.mHost);
    replaceSecret(mDatabaseName, other.mDatabaseName);
    mHostAddress = other.mHostAddress;
    mParameters = other.mParameters;
    mPath = other.mPath;
    mPort = other.mPort;
    return *this;
}

Url::~Url()
{
    // Wipes the credentials and the host before their memory is released.
    clearUrl(Empty);
}

void Url::clearUrl(ClearStrategy strategy)
{
    switch (strategy) {
    case LocalHttp:
        mSchema = "http";
        replaceSecret(mHost, "127.0.0.1");
        mPort = 80;
        break;
    case LocalHttps:
        mSchema = "https";
        replaceSecret(mHost, "127.0.0.1");
        mPort = 443;
        break;
    default:
        mSchema.clear();
        oxStringUtils::SecureClear(mHost);
        mPort = 0;
        break;
    }
    clearCredentials();
    mPath.clear();
    mParameters.clear();
}

// Empties the URL first, then collects any failure in message. The single success path returns
// from inside the inner block, so whatever leaves that block has failed and is reported and
// cleared at the end.
bool Url::fromEncodedUtf8String(const std::string& text, std::string* errorText, bool normalize)
{
    clearUrl(Empty);
    std::string message;
    {
        // The ranges read below may point into text or into memory owned by this object, so they
        // are turned into strings while it is alive.
        ParsedUri parsed;
        const char* errorPos = nullptr;
        const int parseCode = uriParseSingleUriA(&parsed.uri, text.c_str(), &errorPos);
        if (parseCode == URI_ERROR_SYNTAX) {
            message = "fail to parse uri UriParser syntax error @" + std::to_string(errorPos ? errorPos - text.c_str() : 0);
        } else if (parseCode != URI_SUCCESS) {
            message = "fail to parse uri UriParser error " + std::to_string(parseCode);
        } else if (int code = normalize ? uriNormalizeSyntaxExA(&parsed.uri, URI_NORMALIZE_SCHEME | URI_NORMALIZE_HOST)
                                        : URI_SUCCESS;
                   code != URI_SUCCESS) {
            message = "fail to normalize uri UriParser error " + std::to_string(code);
        } else {
            mSchema = rangeText(parsed.uri.scheme);
            const std::string userInfo = rangeText(parsed.uri.userInfo);
            // The first colon separates the two, so "reader:a:b" gives the user "reader" and the
            // password "a:b".
            const size_t colon = userInfo.find(':');
            if (!userInfo.empty() && colon == std::string::npos) {
                message = "invalid url user info, ':' is missing";
            } else {
                if (!userInfo.empty())
                    setCredentialsOnHttpHeaders(userInfo.substr(0, colon), userInfo.substr(colon + 1));
                // The parser hands over an IPv6 host without its brackets, and setHost puts them
                // back.
                setHost(rangeText(parsed.uri.hostText));
                const std::string port = rangeText(parsed.uri.portText);
                if (!port.empty() &&
                    std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
                    // Leading zeros do not count against the five digits of a port.
                    const size_t firstDigit = port.find_first_not_of('0');
                    const std::string digits = firstDigit == std::string::npos ? "0" : port.substr(firstDigit);
                    // The length test comes first so that std::stoul never sees a number too large
                    // for it. "008080" becomes 8080, while "70000" has five digits but exceeds
                    // 65535 and leaves the port at 0.
                    if (digits.size() <= 5 && std::stoul(digits) <= 0xFFFF)
                        mPort = uint16_t(std::stoul(digits));
                }
                // Each segment is decoded after the parser has split the path, so an encoded "%2F"
                // becomes a slash inside its segment and not a new separator.
                for (const UriPathSegmentA* segment = parsed.uri.pathHead; segment; segment = segment->next)
                    mPath.push_back(UrlDecodeToUtf8String(rangeText(segment->text)));
                if (parsed.uri.query.first) {
                    int count = 0;
                    // The parser decodes keys and values here and turns "+" into a space, unlike
                    // UrlDecodeToUtf8String. A key without "=" has a null value, which is stored
                    // as "".
                    const int code = uriDissectQueryMallocExA(&parsed.query, &count, parsed.uri.query.first,
                                                              parsed.uri.query.afterLast, URI_TRUE, URI_BR_DONT_TOUCH);
                    if (code != URI_SUCCESS) {
                        message = "fail to split query parameters UriParser error " + std::to_string(code);
                    } else {
                        for (const UriQueryListA* item = parsed.query; item; item = item->next)
                            mParameters.emplace_back(item->key ? item->key : "", item->value ? item->value : "");
                    }
                }
                if (message.empty())
                    return true;
            }
        }
    }
    if (errorText)
        *errorText = message;
    else
        oxLogObject(oxLogType::DEBUG, "url", oxLog::msInstance, nullptr) << message;
    // A query that cannot be split is noticed after schema, credentials, host and path were
    // already set, so they are dropped again.
    clearUrl(Empty);
    return false;
}

bool Url::IsSecretQueryKey(const std::string& key)
{
    // Any case: a key written "Password" or "API_KEY" is as secret as its lower-case form.
    static const char* const kSecretWords[] = {"secret", "pwd", "password", "token", "key", "assertion", "signature"};
    std::string lower = key;
    oxStringUtils::toLower(lower);
    // A word counts anywhere in the key, so "access_token" is masked, and so is "keyword" because
    // it contains "key". The words must be lower-case to match the lowered key.
    for (const char* word : kSecretWords) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

// Joins the stored parameters and, when a credentials database is set, adds the credentials after
// them. With user "u", password "p", database "admins" and no parameters, the plain form is
// "user=u&password=p&authdbname=admins"; masking replaces the first two values.
std::string Url::getQueryParameters(bool masked) const
{
    std::string text;
    bool first = true;
    for (const auto& [key, value] : mParameters) {
        const std::string encodedKey = UrlEncodeFromUtf8String(key);
        if (!first)
            text += "&";
        first = false;
        text += encodedKey + "=";
        text += masked && IsSecretQueryKey(encodedKey) ? std::string(kQueryMask) : UrlEncodeFromUtf8String(value);
    }
    if (!mDatabaseName.empty() && !mUser.empty() && !mPassword.empty()) {
        if (!first)
            text += "&";
        text += "user=" + (masked ? std::string(kQueryMask) : UrlEncodeFromUtf8String(mUser));
        text += "&password=" + (masked ? std::string(kQueryMask) : UrlEncodeFromUtf8String(mPassword));
        text += "&authdbname=" + UrlEncodeFromUtf8String(mDatabaseName);
    }
    return text;
}

// Builds both the text that is sent and the one that is shown, so the two differ only in their
// masking. User info is written only without a credentials database and with both user and
// password set.
std::string Url::toText(bool displayable) const
{
    std::string text = mSchema + "://";
    if (mDatabaseName.empty() && !mUser.empty() && !mPassword.empty()) {
        // In the encoded form a password "t@x" becomes "t%40x"; a raw "@" or ":" would be read as
        // a separator.
        if (displayable)
            text += mUser + kUserInfoMask;
        else
            text += UrlEncodeFromUtf8String(mUser) + ":" + UrlEncodeFromUtf8String(mPassword) + "@";
    }
    // An IPv6 host is stored with its brackets, so the port can follow directly, as in
    // "[::1]:5984".
    text += mHost;
    if (mPort != 0)
        text += ":" + std::to_string(mPort);
    const std::string path = ToEncodedPath(mPath);
    if (!path.empty())
        text += "/" + path;
    const std::string query = getQueryParameters(displayable);
    if (!query.empty())
        text += "?" + query;
    return text;
}

std::string Url::toEncodedUrl() const
{
    return toText(false);
}

std::string Url::toDisplayableUrl() const
{
    return toText(true);
}

// Tries the text as IPv4, then as IPv6. "0:0:0:0:0:0:0:1" is stored as "[::1]". For a host name
// both attempts fail and leave mHostAddress empty, so no address of a previous host remains.
void Url::setHost(const std::string& host)
{
    mHostAddress.clear();
    mHostAddress.fromStringAddress(host, IpAddress::IPv4);
    if (mHostAddress.isValid()) {
        replaceSecret(mHost, host);
        return;
    }
    mHostAddress.fromStringAddress(host, IpAddress::IPv6);
    if (mHostAddress.isValid())
        replaceSecret(mHost, "[" + mHostAddress.getAddressAsString(false) + "]");
    else
        replaceSecret(mHost, host);
}

// An empty address gives an empty host, and isValid() is then false.
void Url::setHost(const IpAddress& address)
{
    mHostAddress = address;
    const std::string text = address.getAddressAsString(false);
    replaceSecret(mHost, address.getType() == IpAddress::IPv6 ? "[" + text + "]" : text);
}

// The pieces are taken literally: "a%20b" stays as it is and is later written as "a%2520b".
void Url::setNonEncodedPath(const std::string& text)
{
    mPath = oxStringUtils::Split(text, '/', true);
}

void Url::setCredentialsOnHttpHeaders(const std::string& user, const std::string& password)
{
    replaceSecret(mUser, user);
    replaceSecret(mPassword, password);
    // An empty database name is what moves the credentials back into the user info.
    oxStringUtils::SecureClear(mDatabaseName);
}

void Url::setCredentialsOnQueryParameter(const std::string& user, const std::string& password,
                                         const std::string& databaseName)
{
    replaceSecret(mUser, user);
    replaceSecret(mPassword, password);
    // With an empty database name the credentials are written in the user info after all.
    replaceSecret(mDatabaseName, databaseName);
}

void Url::clearCredentials()
{
    oxStringUtils::SecureClear(mUser);
    oxStringUtils::SecureClear(mPassword);
    oxStringUtils::SecureClear(mDatabaseName);
}

Url Url::toUrl(const Parameters& parameters) const
{
    Url copy(*this);
    copy.mParameters = parameters;
    return copy;
}

Url Url::toUrl(const Segments& segments, const Parameters& parameters) const
{
    Url copy = toUrl(parameters);
    // Segments go after the existing path and are not split: on a path "db", the segment "a/b" is
    // written as "/db/a%2Fb".
    copy.mPath.insert(copy.mPath.end(), segments.begin(), segments.end());
    return copy;
}

Url Url::toUrl(const std::string& s1, const Parameters& parameters) const
{
    return toUrl(Segments{s1}, parameters);
}

Url Url::toUrl(const std::string& s1, const std::string& s2, const Parameters& parameters) const
{
    return toUrl(Segments{s1, s2}, parameters);
}

Url Url::toUrl(const std::string& s1, const std::string& s2, const std::string& s3,
               const Parameters& parameters) const
{
    return toUrl(Segments{s1, s2, s3}, parameters);
}

Url Url::toUrl(const std::string& s1, const std::string& s2, const std::string& s3, const std::string& s4,
               const Parameters& parameters) const
{
    return toUrl(Segments{s1, s2, s3, s4}, parameters);
}

// Compares exact text, so "HTTP" and "http" differ unless the URL was normalized while parsing.
bool Url::operator==(const Url& other) const
{
    return mHost == other.mHost && mUser == other.mUser && mPassword == other.mPassword && mPath == other.mPath &&
           mPort == other.mPort && mSchema == other.mSchema;
}

std::string Url::UrlEncodeFromUtf8String(const std::string& text)
{
    // In the worst case each byte becomes three characters, "%XX", plus one for the terminator.
    // The two bytes of "é" turn into the six characters "%C3%A9".
    std::unique_ptr<char[]> buffer(new char[text.size() * 3 + 1]);
    const char* end = uriEscapeA(text.c_str(), buffer.get(), URI_FALSE, URI_FALSE);
    return std::string(static_cast<const char*>(buffer.get()), end);
}

std::string Url::UrlDecodeToUtf8String(const std::string& text)
{
    // Building from c_str() stops at the first zero byte, where the unescape call stops too.
    // Decoding only shortens the text, so it can work in place, and the returned end gives the new
    // length.
    std::string copy(text.c_str());
    const char* end = uriUnescapeInPlaceExA(copy.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    copy.resize(size_t(end - copy.data()));
    return copy;
}

// Writes no leading slash, which toText adds. The segments "a b" and "c/d" give "a%20b/c%2Fd".
std::string Url::ToEncodedPath(const Segments& segments)
{
    std::string text;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i)
            text += "/";
        text += UrlEncodeFromUtf8String(segments[i]);
    }
    return text;
}

void Url::FromEncodedPath(const std::string& text, Segments& segments)
{
    segments.clear();
    // Splitting comes before decoding: "a%2Fb/c" gives the two segments "a/b" and "c". The other
    // order would give three.
    for (const std::string& piece : oxStringUtils::Split(text, '/', true))
        segments.push_back(UrlDecodeToUtf8String(piece));
}

std::string Url::ToQueryEncoding(const Parameters& parameters)
{
    return joinPairs(parameters, true);
}

std::string Url::ToPostEncoding(const Parameters& parameters)
{
    return joinPairs(parameters, false);
}

} // namespace ox
