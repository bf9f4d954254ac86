/*
 * Converts between variant trees and JSON text around the HTTP helpers. Requests with a body
 * serialize it first and then send it; answers and plain texts are parsed into a container that is
 * emptied beforehand.
 */
#include "webclient/couch/oxCouchJson.h"

#include "webclient/net/oxUrl.h"

#include "json/Json2Variant.h"

namespace ox::couch {

bool HttpGetJsonMap(http::HttpConnection& connection, const Url& url, oxVariant::oxVariantMapImpl& out,
                    http::HttpHelpers::HttpResult* result, const http::HttpConnection::ConnectionParameters* parameters,
                    const bool* cancel)
{
    std::string body;
    const bool got = http::HttpHelpers::HttpGetJson(connection, url, body, result, parameters, nullptr, cancel,
                                                    static_cast<const char*>(nullptr), 0);
    // Checked before the map is cleared, because a cancelled call promises to leave the caller's
    // map alone.
    if (http::HttpHelpers::IsCancelled(cancel))
        return false;
    out.clear();
    // The body is parsed even when the request failed, so a JSON error object still reaches the
    // caller in the map while the result is false.
    const bool parsed = body.empty() || json::Json2Variant::Convert(body.data(), body.size(), out);
    return got && parsed;
}

bool HttpPostJsonMap(http::HttpConnection& connection, const Url& url, const oxVariant::oxVariantMapImpl& body,
                     http::HttpHelpers::HttpResult* result)
{
    std::string text;
    // A body that cannot be serialized ends the call before anything is sent, and the result
    // structure stays untouched.
    if (!json::Json2Variant::Convert(body, text, false))
        return false;
    return http::HttpHelpers::HttpPostJson(connection, url, text.data(), text.size(), 201, result);
}

bool HttpPutJsonMap(http::HttpConnection& connection, const Url& url, const oxVariant::oxVariantMapImpl& body,
                    http::HttpHelpers::HttpResult* result, const bool* cancel)
{
    std::string text;
    if (!json::Json2Variant::Convert(body, text, false))
        return false;
    return http::HttpHelpers::HttpPutJson(connection, url, text.data(), text.size(), 200, result, nullptr, nullptr,
                                          cancel);
}

bool ParseJsonMap(const std::string& text, oxVariant::oxVariantMapImpl& out)
{
    // Clearing first makes an empty text give an empty map instead of the previous content.
    out.clear();
    return text.empty() || json::Json2Variant::Convert(text.data(), text.size(), out);
}

bool ParseJsonList(const std::string& text, oxVariant::oxVariantListImpl& out)
{
    out.clear();
    return text.empty() || json::Json2Variant::Convert(text.data(), text.size(), out);
}

} // namespace ox::couch
