/*
 * Hashes index mappings, packs them into metadata and reads them back, and decides whether a new
 * mapping can replace an old one by additions alone. Hashing and packing both start from the same
 * compact JSON text. The packed form is base64 over a four-byte length and a zlib stream, so the
 * storing and loading functions must change together. The comparison recurses through nested
 * properties and collects what has to be added.
 */
#include "webclient/couch/detail/oxRiverMapping.h"

#include "crypto/oxBase64.h"
#include "crypto/oxDigest.h"
#include "json/Json2Variant.h"

#include "system/oxLog.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace ox::couch {

namespace {

// Gives an empty text when the conversion fails, which storeMappingZip takes as nothing to
// compress.
std::string compactJson(const oxVariant::oxVariantMapImpl& map)
{
    std::string text;
    if (!json::Json2Variant::Convert(map, text, false))
        text.clear();
    return text;
}

// An object without its own "dynamic" entry takes the value of the level above.
bool readFlag(const oxVariant::oxVariantMapImpl& map, bool inherited)
{
    const auto at = map.find("dynamic");
    if (at == map.end())
        return inherited;
    return at->second.getType() == oxVariant::BOOL ? at->second.toBool() : at->second.toBool();
}

} // namespace

// The result is the base64 text of the SHA-1 digest, or empty when hashing or encoding fails.
std::string computeMapHash(const oxVariant::oxVariantMapImpl& map)
{
    std::vector<char> digest;
    std::string text;
    if (!ComputeHash(compactJson(map), Sha1, digest) || !base64Encode(digest.data(), digest.size(), text, Standard))
        text.clear();
    return text;
}

void storeMappingZip(const oxVariant::oxVariantMapImpl& mapping, oxVariant::oxVariantMapImpl& metadata)
{
    const std::string text = compactJson(mapping);
    std::vector<char> block;
    if (!text.empty()) {
        const uint32_t length = uint32_t(text.size());
        z_stream stream{};
        if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
            // With this much output space a single deflate call can finish the stream; any other
            // result is treated as failure and drops the block.
            const uLong bound = deflateBound(&stream, uLong(length));
            block.resize(4 + bound);
            // The uncompressed length goes in front, lowest byte first, whatever the machine's
            // byte order: 300 is stored as 2C 01 00 00. The loader needs it to size its output.
            for (int i = 0; i < 4; ++i)
                block[size_t(i)] = char((length >> (8 * i)) & 0xFF);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
            stream.avail_in = length;
            stream.next_out = reinterpret_cast<Bytef*>(block.data() + 4);
            stream.avail_out = uInt(bound);
            if (deflate(&stream, Z_FINISH) == Z_STREAM_END)
                block.resize(4 + stream.total_out);
            else
                block.clear();
            deflateEnd(&stream);
        }
    }
    std::string encoded;
    if (!block.empty() && !base64Encode(block.data(), block.size(), encoded, Standard))
        encoded.clear();
    // Written even after a failure, so an older mapping does not remain under this key.
    metadata["mappingzip"] = oxVariant(encoded);
}

oxVariant::oxVariantMapImpl loadMappingZip(const oxVariant::oxVariantMapImpl& metadata)
{
    oxVariant::oxVariantMapImpl mapping;
    const std::string encoded = metadata.getValue("mappingzip", oxVariant(std::string())).toString();
    std::vector<char> block;
    // Fewer than four bytes cannot hold the length prefix; a missing entry ends here too, with an
    // empty mapping.
    if (!base64Decode(encoded, block, Standard) || block.size() < 4)
        return mapping;
    uint32_t length = 0;
    // The cast to uint8_t comes first because a plain char may be negative, and sign extension
    // would then set the higher bits.
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(uint8_t(block[size_t(i)])) << (8 * i);
    if (length > kMaxStoredMappingBytes) {
        // The count comes from the index: a damaged or hostile one must not size an allocation.
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Stored mapping claims " << length << " bytes, more than " << kMaxStoredMappingBytes;
        return mapping;
    }
    std::string text(length, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "DeCompressString init error";
        return mapping;
    }
    stream.next_in = reinterpret_cast<Bytef*>(block.data() + 4);
    stream.avail_in = uInt(block.size() - 4);
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(length);
    const int result = inflate(&stream, Z_FINISH);
    // The stream must both end and fill exactly the announced length, so truncated data and a
    // wrong prefix are both rejected.
    const bool complete = result == Z_STREAM_END && stream.total_out == length;
    inflateEnd(&stream);
    // A failed conversion may have filled part of the map, so it is emptied and the caller sees
    // all or nothing.
    if (!complete || text.empty() || !json::Json2Variant::Convert(text.data(), text.size(), mapping))
        mapping.clear();
    return mapping;
}

// Returns false with a message at the first change that is not a pure addition of properties. On
// true, difference holds just the additions, nested as in the mapping, and stays untouched if
// there are none. After false it may already hold some additions and must not be used. Both walks
// step through two maps in parallel and depend on iteration in key order.
bool compareMapping(const oxVariant::oxVariantMapImpl& oldMap, const oxVariant::oxVariantMapImpl& newMap,
                    oxVariant::oxVariantMapImpl& difference, std::string& message, bool oldDynamic, bool newDynamic,
                    const std::string& path)
{
    // "_meta" does not count as a change, and "properties" is compared separately below.
    const auto skip = [](const std::string& key) { return key == "_meta" || key == "properties"; };
    auto o = oldMap.begin();
    auto n = newMap.begin();
    for (;;) {
        while (o != oldMap.end() && skip(o->first))
            ++o;
        while (n != newMap.end() && skip(n->first))
            ++n;
        if (o == oldMap.end() && n == newMap.end())
            break;
        // In key order, a smaller old key cannot appear later in the new map. With old keys index
        // and type against type alone, "index" is reported as removed.
        if (n == newMap.end() || (o != oldMap.end() && o->first < n->first)) {
            message = "property attribute '" + path + o->first + "' removed";
            return false;
        }
        if (o == oldMap.end() || n->first < o->first) {
            message = "property attribute '" + path + n->first + "' added";
            return false;
        }
        if (o->second != n->second) {
            message = "property attribute '" + path + o->first + "' changed";
            return false;
        }
        ++o;
        ++n;
    }
    // An own "dynamic" entry was compared above with the other attributes, so the two flags can
    // differ here only through inherited values.
    oldDynamic = readFlag(oldMap, oldDynamic);
    newDynamic = readFlag(newMap, newDynamic);
    const auto oldProps = oldMap.find("properties");
    const auto newProps = newMap.find("properties");
    if (oldProps == oldMap.end() && newProps == newMap.end())
        return true;
    if (newProps == newMap.end()) {
        message = "properties field removed from " + path;
        return false;
    }
    if (oldProps == oldMap.end()) {
        // One dynamic side, old or new, is enough to refuse the addition.
        if (oldDynamic || newDynamic) {
            message = "entry '" + path + "properties' added into a dynamic branch";
            return false;
        }
        difference["properties"] = newProps->second;
        return true;
    }
    if (oldProps->second.getType() != oxVariant::MAP || newProps->second.getType() != oxVariant::MAP) {
        message = "bad properties field type " + path;
        return false;
    }
    const oxVariant::oxVariantMapImpl& oldProperties = oldProps->second.getMap();
    const oxVariant::oxVariantMapImpl& newProperties = newProps->second.getMap();
    // Creates the "properties" map on first use only, so a difference without additions stays
    // empty, as the check after the recursion requires.
    const auto addDifference = [&](const std::string& name, const oxVariant& value) {
        oxVariant& properties = difference["properties"];
        if (properties.getType() != oxVariant::MAP)
            properties.setType(oxVariant::MAP);
        properties.editMap()[name] = value;
    };
    auto op = oldProperties.begin();
    auto np = newProperties.begin();
    while (op != oldProperties.end() || np != newProperties.end()) {
        if (np == newProperties.end() || (op != oldProperties.end() && op->first < np->first)) {
            message = "property '" + path + op->first + "' removed";
            return false;
        }
        // A property only in the new map: old {name} against new {age, name} puts age into the
        // difference and advances the new side alone.
        if (op == oldProperties.end() || np->first < op->first) {
            if (oldDynamic || newDynamic) {
                message = "property '" + path + np->first + "' added into a dynamic branch";
                return false;
            }
            addDifference(np->first, np->second);
            ++np;
            continue;
        }
        if (op->second.getType() != oxVariant::MAP || np->second.getType() != oxVariant::MAP) {
            message = "invalid property object '" + path + op->first + "'";
            return false;
        }
        oxVariant::oxVariantMapImpl child;
        // Passes the flags on for inheritance and extends the path, so a message can name a nested
        // property such as 'properties/user/age'.
        if (!compareMapping(op->second.getMap(), np->second.getMap(), child, message, oldDynamic, newDynamic,
                            path + "properties/" + op->first + "/"))
            return false;
        // Unchanged properties are left out, so the difference lists only branches that gain
        // something.
        if (!child.empty())
            addDifference(op->first, oxVariant(child));
        ++op;
        ++np;
    }
    return true;
}

} // namespace ox::couch
