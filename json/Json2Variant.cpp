/*
 * Turns JSON text into a map or list by parsing it into a temporary variant and swapping the
 * content out once its top-level type fits. The output is cleared before parsing, so refused text
 * leaves it empty. Loading a file reads it whole and then follows the map path.
 */
#include "json/Json2Variant.h"

#include "json/detail/oxJsonVariantReader.h"

#include <fstream>
#include <vector>

namespace ox::json {

bool Json2Variant::Convert(const char* text, size_t length, oxVariant& value)
{
    value.clear();
    if (length == 0)
        return true;
    return detail::parseJsonToVariant(text, length, value) == detail::JsonParseResult::Ok;
}

bool Json2Variant::Convert(const char* text, size_t length, MapImpl& map)
{
    map.clear();
    oxVariant value;
    if (!Convert(text, length, value))
        return false;
    // Empty text leaves the variant cleared rather than a MAP, so it must succeed before the type
    // test.
    if (length == 0)
        return true;
    if (value.getType() != oxVariant::MAP)
        return false;
    map.swap(value.editMap());
    return true;
}

bool Json2Variant::Convert(const char* text, size_t length, ListImpl& list)
{
    list.clear();
    oxVariant value;
    if (!Convert(text, length, value))
        return false;
    if (length == 0)
        return true;
    if (value.getType() != oxVariant::LIST)
        return false;
    list.swap(value.editList());
    return true;
}

bool Json2Variant::LoadFromFile(const std::string& fileName, MapImpl& map)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // tellg reports failure as -1, which the cast below would turn into a huge size.
    if (size < 0)
        return false;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (size > 0 && !file.read(bytes.data(), size))
        return false;
    return Convert(bytes.data(), bytes.size(), map);
}

} // namespace ox::json
