#pragma once

#include "webclient/oxHttpApi.h"

#include "system/oxVariant.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ox::http {
class HttpConnection;
}

namespace ox::couch {

class CouchConnectionParameters;

// One row of a view; false stops the fetch.
using ViewRowCallback = bool (*)(const std::string& id, oxVariant& key, oxVariant& value, void* userData);

// Reads every row of a view (or of _all_docs when both names are empty) and
// hands each to the callback while the answer streams, in memory
// proportional to one row. keys (when not empty) go as a POST of
// {"keys":[...]}; a limit of 0 or more is sent as "limit". A time-out before
// the first row is retried for up to timeoutMs; one after it fails the fetch,
// since rows would otherwise come twice. True when every row was read and
// accepted.
[[nodiscard]] OX_HTTP_API bool FetchCouchDbView(http::HttpConnection& connection,
                                                const CouchConnectionParameters& parameters, const std::string& dbName,
                                                const std::string& designDocName, const std::string& viewName,
                                                const std::vector<std::string>* keys, ViewRowCallback rowCallback,
                                                void* userData, int64_t limit, uint32_t timeoutMs,
                                                const std::atomic<bool>* cancelFlag);

// The longest row a fetch takes in; a longer one fails it.
constexpr size_t kMaxViewRowBytes = size_t(64) << 20;

} // namespace ox::couch
