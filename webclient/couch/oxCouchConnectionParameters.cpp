/*
 * Builds request addresses by appending segments to the server address, and takes a database URL
 * apart again by moving its last path segment into a name.
 */
#include "webclient/couch/oxCouchConnectionParameters.h"

namespace ox::couch {

CouchConnectionParameters::~CouchConnectionParameters() = default;

Url CouchConnectionParameters::toDatabaseUrl(const std::string& dbName, const Parameters& parameters) const
{
    return toUrl(dbName, parameters);
}

Url CouchConnectionParameters::toDocumentUrl(const std::string& dbName, const std::string& docId,
                                             const Parameters& parameters) const
{
    return toUrl(dbName, docId, parameters);
}

Url CouchConnectionParameters::toDesignDocumentUrl(const std::string& dbName, const std::string& designName,
                                                   const Parameters& parameters) const
{
    return toUrl(dbName, "_design", designName, parameters);
}

bool CouchConnectionParameters::BuildFromDbUrl(CouchConnectionParameters* target, std::string* dbName,
                                               const std::string& text)
{
    if (dbName)
        dbName->clear();
    if (!target)
        return false;
    std::string error;
    if (!target->fromEncodedUtf8String(text, &error, false))
        return false;
    if (target->getPath().empty()) {
        target->clearUrl(Url::Empty);
        target->setPort(0);
        return false;
    }
    // For a path of couch/sales the name becomes sales and the target keeps couch; the name has to
    // be copied before pop_back removes it.
    if (dbName)
        *dbName = target->getPath().back();
    target->editPath().pop_back();
    // Both outputs are already filled when a missing host or scheme gives false here, so callers
    // must go by the result.
    return !target->getHost().empty() && !target->getSchema().empty();
}

} // namespace ox::couch
