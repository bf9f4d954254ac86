#include "json/detail/oxJsonParser.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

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
    while (mHead) {
        Zone* next = mHead->next;
        std::free(mHead);
        mHead = next;
    }
}

void* JsonZoneAllocator::allocate(size_t bytes)
{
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

constexpr int kMaxDepth = 32;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDelimiter(char c)
{
    return isSpace(c) || c == ',' || c == ':' || c == ']' || c == '}' || c == '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Scans a number starting at a digit, '.' or '-' and answers its correctly
// rounded value. Integer digits, a fraction and an exponent are all optional
// as long as the text starts like a number ("1." is 1, "-.5" is -0.5, "1e" is 1).
double scanJsonNumber(char*& s)
{
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    const char* start = s;
    int integerDigits = 0;
    bool significant = false;
    int leadingFractionZeros = 0;
    while (isDigit(*s)) {
        significant = significant || *s != '0';
        integerDigits += significant ? 1 : 0;
        ++s;
    }
    if (*s == '.') {
        ++s;
        while (isDigit(*s)) {
            if (integerDigits == 0 && !significant) {
                if (*s == '0')
                    ++leadingFractionZeros;
                else
                    significant = true;
            }
            ++s;
        }
    }
    int64_t exponent = 0;
    bool exponentNegative = false;
    if (*s == 'e' || *s == 'E') {
        ++s;
        if (*s == '+')
            ++s;
        else if (*s == '-') {
            exponentNegative = true;
            ++s;
        }
        // Saturated: an exponent of any length ends the scan and only the direction counts.
        while (isDigit(*s)) {
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*s - '0');
            ++s;
        }
    }
    double value = 0.0;
    const auto parsed = std::from_chars(start, s, value, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range) {
        const int64_t signedExponent = exponentNegative ? -exponent : exponent;
        const int64_t magnitude =
            integerDigits > 0 ? integerDigits + signedExponent : signedExponent - leadingFractionZeros;
        value = significant && magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (parsed.ec != std::errc()) {
        value = 0.0; // "." alone, after a minus sign
    }
    return negative ? -value : value;
}

char* writeUtf8(char* out, uint32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Reads the four hexadecimal digits of a \u escape at s; -1 when one is not hexadecimal.
int32_t readHex4(const char* s)
{
    int32_t c = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(s[i]);
        if (digit < 0)
            return -1;
        c = c * 16 + digit;
    }
    return c;
}

constexpr uint32_t kReplacement = 0xFFFD;

// Unescapes in place from s (after the opening quote). Answers false on a bad
// escape; s is left after the closing quote, or on the terminating zero.
bool scanJsonString(char*& s)
{
    char* out = s;
    for (;;) {
        char c = *s;
        if (c == '\0') {
            *out = '\0';
            return true;
        }
        ++s;
        if (c == '"') {
            *out = '\0';
            return true;
        }
        if (c != '\\') {
            *out++ = c;
            continue;
        }
        c = *s++;
        switch (c) {
        case '"':
        case '/':
        case '\\':
            *out++ = c;
            break;
        case 'b':
            *out++ = '\b';
            break;
        case 'f':
            *out++ = '\f';
            break;
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case 't':
            *out++ = '\t';
            break;
        case 'u': {
            const int32_t unit = readHex4(s);
            if (unit < 0)
                return false;
            s += 4;
            uint32_t code = static_cast<uint32_t>(unit);
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A high surrogate combines only with a low one right after it.
                const int32_t low = s[0] == '\\' && s[1] == 'u' ? readHex4(s + 2) : -1;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                    s += 6;
                } else {
                    code = kReplacement;
                }
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                code = kReplacement;
            }
            // Every sequence is shorter than the escape it replaces, so the cursor never overtakes s.
            out = writeUtf8(out, code);
            break;
        }
        default:
            // Also a backslash at the very end: the zero byte is never stepped over.
            return false;
        }
    }
}

struct Level {
    bool isObject;
    JsonNode* tail;
    char* key;
};

} // namespace

JsonParseResult parseJsonText(char* s, char** end, JsonValue* value, JsonZoneAllocator& allocator)
{
    Level stack[kMaxDepth];
    int depth = 0;
    bool separated = true;
    JsonValue current;

    for (;;) {
        while (isSpace(*s))
            ++s;
        *end = s;
        if (*s == '\0')
            return JsonParseResult::UnexpectedEnd;

        const char c = *s++;
        switch (c) {
        case '-':
            if (!isDigit(*s) && *s != '.')
                return JsonParseResult::BadNumber;
            [[fallthrough]];
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            --s;
            current = JsonValue(scanJsonNumber(s));
            *end = s;
            if (!isDelimiter(*s))
                return JsonParseResult::BadNumber;
            break;
        case '"': {
            char* text = s;
            if (!scanJsonString(s)) {
                *end = s;
                return JsonParseResult::BadString;
            }
            *end = s;
            if (!isDelimiter(*s))
                return JsonParseResult::BadString;
            current = JsonValue(JsonTagString, text);
            break;
        }
        case 't':
            if (std::strncmp(s, "rue", 3) != 0 || !isDelimiter(s[3]))
                return JsonParseResult::BadIdentifier;
            s += 3;
            current = JsonValue(JsonTagBool, uint64_t(1));
            break;
        case 'f':
            if (std::strncmp(s, "alse", 4) != 0 || !isDelimiter(s[4]))
                return JsonParseResult::BadIdentifier;
            s += 4;
            current = JsonValue(JsonTagBool, uint64_t(0));
            break;
        case 'n':
            if (std::strncmp(s, "ull", 3) != 0 || !isDelimiter(s[3]))
                return JsonParseResult::BadIdentifier;
            s += 3;
            current = JsonValue();
            break;
        case '[':
        case '{':
            if (depth == kMaxDepth)
                return JsonParseResult::StackOverflow;
            stack[depth++] = Level{c == '{', nullptr, nullptr};
            separated = true;
            continue;
        case ']':
        case '}': {
            if (depth == 0)
                return JsonParseResult::StackUnderflow;
            Level& level = stack[depth - 1];
            if (level.isObject != (c == '}'))
                return JsonParseResult::MismatchedBracket;
            JsonNode* first = nullptr;
            if (level.tail) {
                first = level.tail->next;
                level.tail->next = nullptr;
            }
            current = JsonValue(level.isObject ? JsonTagObject : JsonTagArray, first);
            --depth;
            break;
        }
        case ':':
            if (separated || depth == 0 || !stack[depth - 1].key)
                return JsonParseResult::UnexpectedCharacter;
            separated = true;
            continue;
        case ',':
            if (separated || depth == 0 || stack[depth - 1].key)
                return JsonParseResult::UnexpectedCharacter;
            separated = true;
            continue;
        default:
            return JsonParseResult::UnexpectedCharacter;
        }

        separated = false;
        if (depth == 0) {
            *value = current;
            *end = s;
            return JsonParseResult::Ok;
        }
        Level& level = stack[depth - 1];
        JsonNode* node = nullptr;
        if (level.isObject && !level.key) {
            if (current.getTag() != JsonTagString)
                return JsonParseResult::UnquotedKey;
            level.key = const_cast<char*>(current.toString());
            continue;
        }
        if (level.isObject) {
            node = static_cast<JsonNode*>(allocator.allocate(sizeof(JsonNode)));
            if (!node)
                return JsonParseResult::AddressOutOfRange;
            node->key = level.key;
            level.key = nullptr;
        } else {
            node = static_cast<JsonNode*>(allocator.allocate(offsetof(JsonNode, key)));
            if (!node)
                return JsonParseResult::AddressOutOfRange;
        }
        node->value = current;
        if (level.tail) {
            node->next = level.tail->next;
            level.tail->next = node;
        } else {
            node->next = node;
        }
        level.tail = node;
    }
}

} // namespace ox::json::detail
