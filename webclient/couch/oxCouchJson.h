#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/http/oxHttpHelpers.h"

#include "system/oxVariant.h"

#include <string>

namespace ox {
class Url;
}

namespace ox::couch {

// JSON objects and arrays exchanged with CouchDB and Elasticsearch as variant
// trees. Bodies are written compact.

// GET expecting 200 and a JSON object (an empty body is an empty object). A
// set cancel flag gives false and leaves the map as it was.
[[nodiscard]] OX_HTTP_API bool HttpGetJsonMap(http::HttpConnection& connection, const Url& url,
                                              oxVariant::oxVariantMapImpl& out,
                                              http::HttpHelpers::HttpResult* result = nullptr,
                                              const http::HttpConnection::ConnectionParameters* parameters = nullptr,
                                              const bool* cancel = nullptr);
// POST expecting 201.
[[nodiscard]] OX_HTTP_API bool HttpPostJsonMap(http::HttpConnection& connection, const Url& url,
                                               const oxVariant::oxVariantMapImpl& body,
                                               http::HttpHelpers::HttpResult* result = nullptr);
// PUT expecting 200.
[[nodiscard]] OX_HTTP_API bool HttpPutJsonMap(http::HttpConnection& connection, const Url& url,
                                              const oxVariant::oxVariantMapImpl& body,
                                              http::HttpHelpers::HttpResult* result = nullptr,
                                              const bool* cancel = nullptr);
// True for an empty text or one of the asked kind.
[[nodiscard]] OX_HTTP_API bool ParseJsonMap(const std::string& text, oxVariant::oxVariantMapImpl& out);
[[nodiscard]] OX_HTTP_API bool ParseJsonList(const std::string& text, oxVariant::oxVariantListImpl& out);

} // namespace ox::couch
