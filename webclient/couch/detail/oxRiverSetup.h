#pragma once

#include "webclient/couch/oxCouchToEsRiverManager.h"

#include <cstdint>
#include <map>
#include <string>

namespace ox::http {
class HttpConnection;
}

namespace ox::couch {

struct DatabaseJob;

// Brings every index of the database into agreement with its definition
// (left alone, mapping extended in place, or dropped and re-created) and
// gives the sequence to read the change feed from: the smallest
// "lastrefreshseq" of the indexes. Runs on the manager thread under its lock.
// The cancel flag ends it with false, logging nothing and dropping no index.
bool setUpDatabaseIndexes(http::HttpConnection& connection, DatabaseJob& job,
                          const CouchToEsRiverManager::Parameters& parameters, CouchSequence& startSeq,
                          std::map<std::string, std::string>& descriptors, const bool* cancel);

// "<creation_date>_<uuid>" from an index's settings answer; empty when either is missing.
std::string creationDescriptor(const oxVariant::oxVariantMapImpl& settings, const std::string& indexName);

} // namespace ox::couch
