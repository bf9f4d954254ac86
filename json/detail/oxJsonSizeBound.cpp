#include "json/detail/oxJsonSizeBound.h"

#include "json/detail/oxJsonEscape.h"

#include <bit>
#include <cstdint>
#include <string>

namespace ox::json::detail {

namespace {

// The longest shortest-round-trip text of a double: sign, 17 digits, point, "e-308".
constexpr size_t kRealBound = 24;

size_t textBound(const std::string& text)
{
    return 2 + escapedJsonSizeBound(text.data(), text.size());
}

// Decimal digits of the magnitude, one too many at worst, and the sign.
size_t integerBound(int64_t value)
{
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const auto bits = static_cast<size_t>(std::bit_width(magnitude | 1));
    return ((bits * 1233) >> 12) + 2;
}

size_t valueBound(const oxVariant& value, size_t levels, bool pretty);

// levels: the open levels once this object is open (1 for the top level).
size_t mapBound(const oxVariant::oxVariantMapImpl& map, size_t levels, bool pretty)
{
    // Braces; in pretty mode line feeds and tabs after the opening and before the closing one.
    size_t size = 2 + (pretty ? 2 * levels + 2 : 0);
    for (const auto& [key, value] : map) {
        // Comma (pretty: line feed and tabs), quoted key, separator (pretty: " : ").
        size += (pretty ? levels + 2 : 1) + textBound(key) + 3;
        size += valueBound(value, levels, pretty);
    }
    return size;
}

size_t listBound(const oxVariant::oxVariantListImpl& list, size_t levels, bool pretty)
{
    size_t size = 2;
    for (const oxVariant& element : list)
        size += 2 + valueBound(element, levels, pretty);
    return size;
}

// levels: the open levels around the value.
size_t valueBound(const oxVariant& value, size_t levels, bool pretty)
{
    switch (value.getType()) {
    case oxVariant::UNKNOWN:
    case oxVariant::BOOL:
        return 5;
    case oxVariant::INTEGER:
        return integerBound(value.toInteger());
    case oxVariant::REAL:
        return kRealBound;
    case oxVariant::STRING:
        return textBound(value.getString());
    case oxVariant::STRINGLIST: {
        size_t size = 2;
        for (const std::string& text : value.getStringList())
            size += 2 + textBound(text);
        return size;
    }
    case oxVariant::MAP:
        return mapBound(value.getMap(), levels + 1, pretty);
    case oxVariant::LIST:
        return listBound(value.getList(), levels + 1, pretty);
    default:
        // Written as its text form, or null.
        return 4 + textBound(value.toString());
    }
}

} // namespace

size_t jsonTextSizeBound(const oxVariant::oxVariantMapImpl& map, bool pretty)
{
    return mapBound(map, 1, pretty);
}

size_t jsonTextSizeBound(const oxVariant::oxVariantListImpl& list, bool pretty)
{
    return listBound(list, 1, pretty);
}

} // namespace ox::json::detail
