/*
 * Parses JSON text inside the caller's buffer into a tree of one-word values. parseJsonText hands
 * a NodeBuilder to parseJson, and the builder keeps the latest finished value in mCurrent, from
 * which append, takeKey and document take it. Strings and keys stay in the text buffer, and list
 * nodes come from the allocator's zones, so both must outlive the resulting value.
 */
#include "json/detail/oxJsonParser.h"

#include "json/detail/oxJsonScan.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace ox::json::detail {

JsonValue::JsonValue(double number)
{
    std::memcpy(&mBits, &number, sizeof mBits);
    // A NaN other than the canonical one would read as a tagged word.
    if (static_cast<int64_t>(mBits) > static_cast<int64_t>(kNanMask) || (mBits >> 63 && number != number))
        mBits = kNanMask;
}

double JsonValue::toNumber() const
{
    double number;
    std::memcpy(&number, &mBits, sizeof number);
    return number;
}

JsonZoneAllocator::~JsonZoneAllocator()
{
    // The link sits inside the zone, so it is read before the zone is freed.
    while (mHead) {
        Zone* next = mHead->next;
        std::free(mHead);
        mHead = next;
    }
}

void* JsonZoneAllocator::allocate(size_t bytes)
{
    // Rounds up to a multiple of 8, say 20 to 24, so that the next address stays aligned. The used
    // count includes the zone's header and so doubles as the offset of the next free byte.
    bytes = (bytes + 7) & ~size_t(7);
    if (mHead && mHead->used + bytes <= kZoneSize) {
        char* address = reinterpret_cast<char*>(mHead) + mHead->used;
        mHead->used += bytes;
        return address;
    }
    const size_t zoneBytes = bytes + sizeof(Zone) > kZoneSize ? bytes + sizeof(Zone) : kZoneSize;
    Zone* zone = static_cast<Zone*>(std::malloc(zoneBytes));
    if (!zone)
        return nullptr;
    // Node addresses are boxed in 47 bits, so a zone reaching above them is given back rather than
    // losing address bits.
    if (!JsonValue::fitsPayload(zone, zoneBytes)) {
        std::free(zone);
        return nullptr;
    }
    zone->used = bytes + sizeof(Zone);
    if (bytes + sizeof(Zone) > kZoneSize && mHead) {
        // An oversized request gets a zone of its own; the current one keeps serving small ones.
        zone->next = mHead->next;
        mHead->next = zone;
    } else {
        zone->next = mHead;
        mHead = zone;
    }
    return zone + 1;
}

namespace {

// Unescapes in place: the output cursor trails the reading position, since no
// decoded sequence is longer than its escape.
struct InPlaceSink {
    char* out;
    void run(const char* data, size_t length)
    {
        // Until the first escape both positions agree and nothing moves. After \n, two characters
        // decoded to one, later runs shift down by one and may overlap themselves, hence memmove.
        if (out != data)
            std::memmove(out, data, length);
        out += length;
    }
    void escape(const char* data, size_t length)
    {
        std::memcpy(out, data, length);
        out += length;
    }
};

// Values as boxed words; members as nodes in circular lists from the zones,
// cut open when their container closes.
class NodeBuilder {
public:
    struct Level {
        bool isObject;
        bool hasKey;
        JsonNode* tail;
        char* key;
    };

    NodeBuilder(JsonZoneAllocator& allocator, JsonValue& document) : mAllocator(allocator), mDocument(document) {}

    Level* levels() { return mLevels; }
    void number(double value) { mCurrent = JsonValue(value); }
    void boolean(bool value) { mCurrent = JsonValue(JsonTagBool, uint64_t(value ? 1 : 0)); }
    void null() { mCurrent = JsonValue(); }
    bool string(const TerminatedText& text, const char*& s, Level*)
    {
        // The parse buffer is the caller's writable copy.
        char* start = const_cast<char*>(s);
        InPlaceSink sink{start};
        // Decoded text is no longer than its source, so the terminator lands on the closing quote
        // at the latest.
        if (!scanJsonString(text, s, sink))
            return false;
        *sink.out = '\0';
        mCurrent = JsonValue(JsonTagString, start);
        return true;
    }
    bool isString() const { return mCurrent.getTag() == JsonTagString; }
    void takeKey(Level& level) { level.key = const_cast<char*>(mCurrent.toString()); }
    void open(Level& level)
    {
        level.tail = nullptr;
        level.key = nullptr;
    }
    // The tail's next is the first node: after 1, 2, 3 the tail is 3 and links to 1. Cutting that
    // link yields a null-terminated list in text order; an empty container gets a null payload.
    void close(Level& level)
    {
        JsonNode* first = nullptr;
        if (level.tail) {
            first = level.tail->next;
            level.tail->next = nullptr;
        }
        mCurrent = JsonValue(level.isObject ? JsonTagObject : JsonTagArray, first);
    }
    // Reads level.isObject, which this class never sets, so it must be set beforehand.
    bool append(Level& level)
    {
        JsonNode* node = nullptr;
        if (level.isObject) {
            node = static_cast<JsonNode*>(mAllocator.allocate(sizeof(JsonNode)));
            if (!node)
                return false;
            node->key = level.key;
            level.key = nullptr;
        } else {
            // Array elements stop before the key field, which must therefore never be touched on
            // them.
            node = static_cast<JsonNode*>(mAllocator.allocate(offsetof(JsonNode, key)));
            if (!node)
                return false;
        }
        node->value = mCurrent;
        if (level.tail) {
            node->next = level.tail->next;
            level.tail->next = node;
        } else {
            node->next = node;
        }
        level.tail = node;
        return true;
    }
    JsonParseResult failure() const { return JsonParseResult::AddressOutOfRange; }
    // The caller's value is written only here.
    void document() { mDocument = mCurrent; }

private:
    JsonZoneAllocator& mAllocator;
    JsonValue& mDocument;
    JsonValue mCurrent;
    Level mLevels[kMaxDepth];
};

} // namespace

JsonParseResult parseJsonText(char* text, char** end, JsonValue* value, JsonZoneAllocator& allocator)
{
    NodeBuilder builder(allocator, *value);
    const char* s = text;
    const JsonParseResult result = parseJson(TerminatedText{}, s, builder);
    *end = const_cast<char*>(s);
    return result;
}

} // namespace ox::json::detail
