#pragma once

#include "json/oxJsonApi.h"

#include "system/oxVariant.h"

#include <cstddef>
#include <iosfwd>
#include <string>

namespace ox {
class oxIoDevice;
}

namespace ox::json {

// Conversions between JSON text and variant trees. Reading gives true only for
// text whose top-level value is of the asked kind (an object for a map, an
// array for a list); on false the output is left empty. Numbers that are whole
// and fit 64 bits become INTEGER, other numbers REAL; null becomes UNKNOWN. A
// key repeated inside one object refuses the whole text. Objects nest at most
// 32 levels deep.
class OX_JSON_API Json2Variant {
public:
    using MapImpl = oxVariant::oxVariantMapImpl;
    using ListImpl = oxVariant::oxVariantListImpl;

    Json2Variant() = default;
    Json2Variant(const Json2Variant&) = default;
    Json2Variant& operator=(const Json2Variant&) { return *this; }
    Json2Variant& operator=(Json2Variant&&) noexcept { return *this; }

    // Length 0 gives true and an empty map; the text ends at its first zero byte.
    [[nodiscard]] static bool Convert(const char* text, size_t length, MapImpl& map);
    [[nodiscard]] static bool Convert(const char* text, size_t length, ListImpl& list);
    // Reads a whole file (UTF-8 path). A file that cannot be opened leaves the map unchanged.
    [[nodiscard]] static bool LoadFromFile(const std::string& fileName, MapImpl& map);

    // Writes compact JSON, or with pretty true one object member per line,
    // indented with tabs. True when the writer did not fail; a device that
    // stops taking bytes midway is not noticed.
    [[nodiscard]] static bool Convert(const MapImpl& map, oxIoDevice* device, bool pretty);
    [[nodiscard]] static bool Convert(const ListImpl& list, oxIoDevice* device, bool pretty);
    [[nodiscard]] static bool Convert(const MapImpl& map, std::string& out, bool pretty);
    [[nodiscard]] static bool Convert(const ListImpl& list, std::string& out, bool pretty);

private:
    static bool Convert(const char* text, size_t length, oxVariant& value);
};

} // namespace ox::json

namespace ox {

// Compact JSON of a map or list on a standard stream (beside the types, where lookup finds them).
OX_JSON_API std::ostream& operator<<(std::ostream& stream, const oxVariant::oxVariantMapImpl& map);
OX_JSON_API std::ostream& operator<<(std::ostream& stream, const oxVariant::oxVariantListImpl& list);

} // namespace ox
