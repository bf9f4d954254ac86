#include "json/Json2Variant.h"

#include "json/detail/oxJsonParser.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace ox::json {

using detail::JsonNode;
using detail::JsonValue;

bool Json2Variant::Convert(const char* text, size_t length, oxVariant& value)
{
    value.clear();
    if (length == 0)
        return true;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length + 1]);
    if (!buffer || !JsonValue::fitsPayload(buffer.get(), length + 1))
        return false;
    std::memcpy(buffer.get(), text, length);
    buffer[length] = '\0';
    detail::JsonZoneAllocator allocator;
    JsonValue parsed;
    char* end = nullptr;
    if (detail::parseJsonText(buffer.get(), &end, &parsed, allocator) != detail::JsonParseResult::Ok)
        return false;
    return JsonValueToVariant(parsed, value);
}

bool Json2Variant::Convert(const char* text, size_t length, MapImpl& map)
{
    map.clear();
    oxVariant value;
    if (!Convert(text, length, value))
        return false;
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
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Convert(bytes.data(), bytes.size(), map);
}

bool Json2Variant::JsonValueToVariant(JsonValue value, oxVariant& out)
{
    switch (value.getTag()) {
    case detail::JsonTagNumber: {
        const double number = value.toNumber();
        // The range test keeps the conversion defined; 2^63 itself is not an int64.
        if (number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
            const auto integer = static_cast<int64_t>(number);
            if (static_cast<double>(integer) == number) {
                out.setInteger(integer);
                return true;
            }
        }
        out.setReal(number);
        return true;
    }
    case detail::JsonTagString:
        out = value.toString();
        return true;
    case detail::JsonTagBool:
        out.setBool(value.getPayload() != 0);
        return true;
    case detail::JsonTagArray: {
        out.setType(oxVariant::LIST);
        ListImpl& list = out.editList();
        size_t count = 0;
        for (const JsonNode* node = value.toNode(); node; node = node->next)
            ++count;
        list.resize(count);
        size_t index = 0;
        for (const JsonNode* node = value.toNode(); node; node = node->next) {
            if (!JsonValueToVariant(node->value, list[index++])) {
                out.clear();
                return false;
            }
        }
        return true;
    }
    case detail::JsonTagObject:
        out.setType(oxVariant::MAP);
        if (!ParseJsonNode(value.toNode(), out.editMap())) {
            out.clear();
            return false;
        }
        return true;
    case detail::JsonTagNull:
        out.clear();
        return true;
    }
    return false;
}

bool Json2Variant::ParseJsonNode(JsonNode* first, MapImpl& map)
{
    map.clear();
    for (const JsonNode* node = first; node; node = node->next) {
        const auto inserted = map.insert(MapImpl::value_type(node->key, oxVariant()));
        if (!inserted.second)
            return false;
        if (!JsonValueToVariant(node->value, inserted.first->second))
            return false;
    }
    return true;
}

} // namespace ox::json
