#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/net/oxUrl.h"

#include <string>

namespace ox::couch {

// The address of a CouchDB server. Databases, documents and design documents
// are reached from copies of it with segments appended; a builder never
// changes the base value and drops its query parameters in favour of the
// ones given.
class OX_HTTP_API CouchConnectionParameters : public Url {
public:
    CouchConnectionParameters() : Url(Url::LocalHttp) {}
    explicit CouchConnectionParameters(const Url& url) : Url(url) {}
    CouchConnectionParameters(const CouchConnectionParameters& other) = default;
    CouchConnectionParameters& operator=(const CouchConnectionParameters& other) = default;
    ~CouchConnectionParameters() override;

    Url toDatabaseUrl(const std::string& dbName, const Parameters& parameters) const;
    Url toDocumentUrl(const std::string& dbName, const std::string& docId, const Parameters& parameters) const;
    Url toDesignDocumentUrl(const std::string& dbName, const std::string& designName,
                            const Parameters& parameters) const;

    // Splits a database URL into the server and the database name (its last
    // segment). False for a null target, bad text, no database segment (the
    // target is then emptied) or a URL without scheme or host.
    [[nodiscard]] static bool BuildFromDbUrl(CouchConnectionParameters* target, std::string* dbName,
                                             const std::string& text);
};

} // namespace ox::couch
