#pragma once

#include <cstddef>
#include <cstdint>

namespace ox::json::detail {

// One parsed value in one 64-bit word. Words up to the quiet NaN are plain
// doubles; above it, bits 47 to 50 hold a tag and bits 0 to 46 a payload
// (an address into the parse buffer or a node zone, or a boolean).
enum JsonValueTag : uint64_t {
    JsonTagNumber = 0,
    JsonTagString = 1,
    JsonTagBool = 2,
    JsonTagArray = 3,
    JsonTagObject = 4,
    JsonTagNull = 15
};

enum class JsonParseResult : int {
    Ok = 0,
    BadNumber,
    BadString,
    BadIdentifier,
    StackOverflow,
    StackUnderflow,
    MismatchedBracket,
    UnexpectedCharacter,
    UnquotedKey,
    UnexpectedEnd,
    // A buffer or zone lies above the 47 bits a payload can address.
    AddressOutOfRange,
    // Only the direct reader checks keys while it parses; the zones keep every member.
    DuplicateKey
};

struct JsonNode;

class JsonValue {
public:
    static constexpr uint64_t kNanMask = 0x7FF8000000000000ULL;
    static constexpr uint64_t kPayloadMask = (1ULL << 47) - 1;
    static constexpr int kTagShift = 47;

    JsonValue() : mBits(kNanMask | (uint64_t(JsonTagNull) << kTagShift)) {}
    explicit JsonValue(double number);
    JsonValue(JsonValueTag tag, uint64_t payload) : mBits(kNanMask | (uint64_t(tag) << kTagShift) | payload) {}
    JsonValue(JsonValueTag tag, const void* payload) : JsonValue(tag, reinterpret_cast<uintptr_t>(payload)) {}

    bool isDouble() const { return static_cast<int64_t>(mBits) <= static_cast<int64_t>(kNanMask); }
    JsonValueTag getTag() const
    {
        return isDouble() ? JsonTagNumber : static_cast<JsonValueTag>((mBits >> kTagShift) & 0xF);
    }
    double toNumber() const;
    uint64_t getPayload() const { return mBits & kPayloadMask; }
    const char* toString() const { return reinterpret_cast<const char*>(getPayload()); }
    JsonNode* toNode() const { return reinterpret_cast<JsonNode*>(getPayload()); }

    // True when an address can be boxed without losing bits.
    static bool fitsPayload(const void* address, size_t span)
    {
        return reinterpret_cast<uintptr_t>(address) + span <= kPayloadMask;
    }

private:
    uint64_t mBits;
};

// Member of an array or object list, in text order. Array elements are
// allocated without the key field.
struct JsonNode {
    JsonValue value;
    JsonNode* next;
    char* key;
};

// Bump allocator of the nodes of one parse; nothing is freed before the end.
class JsonZoneAllocator {
public:
    static constexpr size_t kZoneSize = 4096;

    JsonZoneAllocator() = default;
    ~JsonZoneAllocator();
    JsonZoneAllocator(const JsonZoneAllocator&) = delete;
    JsonZoneAllocator& operator=(const JsonZoneAllocator&) = delete;

    // Null when the heap gives nothing or the zone lies beyond what a payload addresses.
    void* allocate(size_t bytes);

private:
    struct Zone {
        Zone* next;
        uint64_t used;
    };
    Zone* mHead = nullptr;
};

// Parses the zero-terminated, writable text in place (strings are unescaped
// where they stand). `end` receives where parsing stopped.
JsonParseResult parseJsonText(char* text, char** end, JsonValue* value, JsonZoneAllocator& allocator);

} // namespace ox::json::detail
