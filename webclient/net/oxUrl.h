#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/net/oxIpAddress.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace ox {

// A URL held unencoded: path segments and query parameters are plain UTF-8
// text, encoded only when the URL is written. Credentials go either in the
// user info (the default) or as the query parameters "user", "password" and
// "authdbname"; they are wiped with zero bytes whenever replaced or cleared.
// Logs and messages only ever show toDisplayableUrl, where secrets are masked.
class OX_HTTP_API Url {
public:
    enum ClearStrategy : int32_t { Empty = 0, LocalHttp = 1, LocalHttps = 2 };

    using Parameter = std::pair<std::string, std::string>;
    using Parameters = std::list<Parameter>;
    using Segments = std::vector<std::string>;

    explicit Url(ClearStrategy strategy = LocalHttp);
    // A bad text leaves an empty URL and is logged.
    explicit Url(const std::string& text);
    Url(const Url& other);
    Url& operator=(const Url& other);
    virtual ~Url();

    // The host address is left as it is.
    void clearUrl(ClearStrategy strategy);

    // On failure the URL is empty, and the message goes to errorText, or to the log when it is null.
    [[nodiscard]] bool fromEncodedUtf8String(const std::string& text, std::string* errorText, bool normalize);
    std::string toEncodedUrl() const;
    std::string toDisplayableUrl() const;
    std::string getQueryParameters(bool masked) const;
    std::string getEncodedPath() const { return ToEncodedPath(mPath); }

    const std::string& getSchema() const { return mSchema; }
    const std::string& getUser() const { return mUser; }
    const std::string& getPassword() const { return mPassword; }
    const std::string& getHost() const { return mHost; }
    const IpAddress& getHostAsIp() const { return mHostAddress; }
    uint16_t getPort() const { return mPort; }
    const Segments& getPath() const { return mPath; }
    Segments& editPath() { return mPath; }
    const Parameters& getUrlParameters() const { return mParameters; }
    Parameters& editUrlParameters() { return mParameters; }

    void setSchema(const std::string& schema) { mSchema = schema; }
    void setPort(uint16_t port) { mPort = port; }
    void setPath(const Segments& path) { mPath = path; }
    void setUrlParameters(const Parameters& parameters) { mParameters = parameters; }
    // An IPv6 text is stored canonical and in brackets; a name stays as given.
    void setHost(const std::string& host);
    void setHost(const IpAddress& address);
    void setEncodedPath(const std::string& text) { FromEncodedPath(text, mPath); }
    void setNonEncodedPath(const std::string& text);

    void setCredentialsOnHttpHeaders(const std::string& user, const std::string& password);
    void setCredentialsOnQueryParameter(const std::string& user, const std::string& password,
                                        const std::string& databaseName);
    bool isUseCredentialsOnUrlParameters() const { return !mDatabaseName.empty(); }
    void clearCredentials();

    // Copies with the segments appended and the query parameters replaced.
    Url toUrl(const Parameters& parameters) const;
    Url toUrl(const Segments& segments, const Parameters& parameters) const;
    Url toUrl(const std::string& s1, const Parameters& parameters) const;
    Url toUrl(const std::string& s1, const std::string& s2, const Parameters& parameters) const;
    Url toUrl(const std::string& s1, const std::string& s2, const std::string& s3, const Parameters& parameters) const;
    Url toUrl(const std::string& s1, const std::string& s2, const std::string& s3, const std::string& s4,
              const Parameters& parameters) const;

    // Query parameters, the credentials database and the host address are not compared.
    bool operator==(const Url& other) const;
    bool operator!=(const Url& other) const { return !(*this == other); }
    bool isValid() const { return !mSchema.empty() && !mHost.empty(); }

    // Every byte but the RFC 3986 unreserved ones as %XX; a zero byte ends the text.
    static std::string UrlEncodeFromUtf8String(const std::string& text);
    // %XX of two hexadecimal digits only; "+" stays.
    static std::string UrlDecodeToUtf8String(const std::string& text);
    static std::string ToEncodedPath(const Segments& segments);
    static void FromEncodedPath(const std::string& text, Segments& segments);
    static std::string ToQueryEncoding(const Parameters& parameters);
    // Keys and values as given, nothing encoded.
    static std::string ToPostEncoding(const Parameters& parameters);

    // Whether a query key names a secret whose value is masked on display.
    static bool IsSecretQueryKey(const std::string& key);

private:
    std::string toText(bool displayable) const;
    // key=value pairs joined by "&", encoded or as given.
    static std::string joinPairs(const Parameters& parameters, bool encode);

    std::string mSchema;
    std::string mUser;
    std::string mPassword;
    std::string mHost;
    std::string mDatabaseName;
    IpAddress mHostAddress;
    Parameters mParameters;
    Segments mPath;
    uint16_t mPort = 0;
};

} // namespace ox
