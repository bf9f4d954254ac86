/*
 * Reads FBX data, binary or text, into one tree of named records with values and children, and
 * writes such a tree back in the binary form. readFbxRecords picks the reader by the leading
 * magic; both readers recurse into nested lists, stop at the same depth limit and report the first
 * problem through an error string. Arrays other than Materials keep their contents only on
 * request, and binary ones stay packed until decodeArray turns them into doubles. writeFbxBinary
 * lays the records out depth first and patches their sizes in once they are known.
 */
#include "platform/fbxsdk/FbxRecords.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <cstring>
#include <limits>

namespace ox::fbx {

namespace {

constexpr char kBinaryMagic[] = "Kaydara FBX Binary  ";
// 20 magic characters, the three bytes 00 1A 00 and a 32-bit version at offset 23 make 27.
constexpr size_t kHeaderSize = 27;
// Deeper nesting than any real file: a damaged one must not exhaust the stack.
constexpr int kMaxDepth = 64;

// Fields in the file sit at any offset, so the bytes are copied: a cast pointer could be
// misaligned. The value is taken in the machine's own byte order, which fits the little-endian
// file on little-endian machines.
template <class T>
T load(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <class T>
void store(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

size_t elementSize(char type)
{
    switch (type) {
    // 'c' is the byte array some exporters write for bools and raw data.
    case 'b':
    case 'c': return 1;
    case 'i':
    case 'f': return 4;
    case 'l':
    case 'd': return 8;
    default: return 0;
    }
}

// Needs a view of the whole file, since the end offsets stored in records count from the file's
// first byte. The view is not a copy, so the bytes must outlive the reader. The wide flag picks
// 64-bit header fields over 32-bit ones.
class BinaryReader {
public:
    BinaryReader(std::string_view bytes, bool wide, bool keepAll) : mBytes(bytes), mWide(wide), mKeepAll(keepAll) {}

    // One record at pos; false at the null record (pos moves past it) or on damage.
    bool readRecord(size_t& pos, FbxRecord& record, bool& isNull, int depth, std::string& error)
    {
        const size_t headerSize = mWide ? 25 : 13;
        if (pos + headerSize > mBytes.size())
            return fail(error, "record header past the end");
        const char* p = mBytes.data() + pos;
        const uint64_t end = mWide ? load<uint64_t>(p) : load<uint32_t>(p);
        const uint64_t count = mWide ? load<uint64_t>(p + 8) : load<uint32_t>(p + 4);
        const uint64_t listLength = mWide ? load<uint64_t>(p + 16) : load<uint32_t>(p + 8);
        const uint8_t nameLength = uint8_t(p[headerSize - 1]);
        // An end offset of zero marks the null record that closes a list. It is reported through
        // isNull with a true result, so callers can tell it from damage, which gives false.
        if (end == 0) {
            isNull = true;
            pos += headerSize;
            return true;
        }
        isNull = false;
        // Each size against what is left before it is added: 64-bit sizes
        // would wrap the sum.
        if (end > mBytes.size() || end <= pos || listLength > end - pos ||
            headerSize + nameLength > end - pos - listLength || count > listLength)
            return fail(error, "record sizes out of range");
        if (depth > kMaxDepth)
            return fail(error, "records nested too deep");
        record.name.assign(p + headerSize, nameLength);
        size_t cursor = pos + headerSize + nameLength;
        const size_t valuesEnd = cursor + size_t(listLength);
        // Materials arrays are kept in any case, because FbxRecordIndex::build needs them for the
        // material slots.
        const bool keepArrays = mKeepAll || record.name == "Materials";
        // A value takes two bytes at the least.
        record.values.reserve(size_t(std::min(count, listLength / 2)));
        for (uint64_t i = 0; i < count; ++i) {
            FbxRecordValue value;
            if (!readValue(cursor, valuesEnd, value, keepArrays, error))
                return false;
            record.values.push_back(std::move(value));
        }
        // The values must fill their list exactly, or the children would be read from the wrong
        // place.
        if (cursor != valuesEnd)
            return fail(error, "value list length mismatch");
        // Children run up to the record's end or to a null record, whichever comes first. A
        // child's end is checked only against the whole file, so one that reaches past its parent
        // is caught by the cursor test after the loop.
        while (cursor < end) {
            FbxRecord child;
            bool childNull = false;
            if (!readRecord(cursor, child, childNull, depth + 1, error))
                return false;
            if (childNull)
                break;
            record.children.push_back(std::move(child));
        }
        if (cursor != end)
            return fail(error, "nested list length mismatch");
        pos = size_t(end);
        return true;
    }

private:
    // Reads a type letter and its payload, moving cursor past both. The count in left starts after
    // the letter, so the need() checks concern the payload alone.
    bool readValue(size_t& cursor, size_t end, FbxRecordValue& value, bool keepArrays, std::string& error)
    {
        if (cursor >= end)
            return fail(error, "value past its record");
        const char* p = mBytes.data() + cursor;
        value.type = p[0];
        const size_t left = end - cursor - 1;
        auto need = [&](size_t n) { return n <= left; };
        switch (value.type) {
        case 'C':
        case 'Y':
        case 'I':
        case 'L': {
            const size_t n = value.type == 'C' ? 1 : value.type == 'Y' ? 2 : value.type == 'I' ? 4 : 8;
            if (!need(n))
                return fail(error, "value past its record");
            // C is read without a sign, so the byte 255 gives 255; the wider types are signed.
            value.integer = n == 1 ? int64_t(uint8_t(p[1])) : n == 2 ? load<int16_t>(p + 1)
                                                          : n == 4 ? load<int32_t>(p + 1)
                                                                   : load<int64_t>(p + 1);
            cursor += 1 + n;
            return true;
        }
        case 'F':
        case 'D': {
            const size_t n = value.type == 'F' ? 4 : 8;
            if (!need(n))
                return fail(error, "value past its record");
            value.real = n == 4 ? double(load<float>(p + 1)) : load<double>(p + 1);
            cursor += 1 + n;
            return true;
        }
        case 'S':
        case 'R': {
            if (!need(4))
                return fail(error, "value past its record");
            const uint32_t length = load<uint32_t>(p + 1);
            if (!need(4 + size_t(length)))
                return fail(error, "string past its record");
            value.bytes.assign(p + 5, length);
            cursor += 5 + length;
            return true;
        }
        default: {
            const size_t size = elementSize(value.type);
            if (size == 0)
                return fail(error, "unknown value type");
            if (!need(12))
                return fail(error, "array header past its record");
            value.arrayCount = load<uint32_t>(p + 1);
            value.arrayEncoding = load<uint32_t>(p + 5);
            // An uncompressed array must store exactly count times element size, so 3 doubles need
            // 24 bytes. For a compressed one the size is known only after unpacking, and
            // decodeArray checks it there.
            const uint32_t stored = load<uint32_t>(p + 9);
            if (!need(12 + size_t(stored)) || value.arrayEncoding > 1 ||
                (value.arrayEncoding == 0 && uint64_t(value.arrayCount) * size != stored))
                return fail(error, "array sizes out of range");
            if (keepArrays)
                value.bytes.assign(p + 13, stored);
            cursor += 13 + stored;
            return true;
        }
        }
    }

    static bool fail(std::string& error, const char* why)
    {
        error = why;
        return false;
    }

    std::string_view mBytes;
    bool mWide;
    bool mKeepAll;
};

// Tokens of the text form: keys ("Name:"), strings, words (numbers and bare
// letters), punctuation and array counts ("*12").
class AsciiReader {
public:
    AsciiReader(std::string_view text, bool keepAll) : mText(text), mKeepAll(keepAll) {}

    // Reads records until the list closes: with } when nested, with the end of the text at the top
    // level. The opening { has already been consumed by readValues.
    bool readList(std::vector<FbxRecord>& records, bool nested, int depth, std::string& error)
    {
        if (depth > kMaxDepth)
            return fail(error, "records nested too deep");
        for (;;) {
            skipSpace();
            if (mPos >= mText.size())
                return nested ? fail(error, "missing }") : true;
            if (mText[mPos] == '}') {
                if (!nested)
                    return fail(error, "unexpected }");
                ++mPos;
                return true;
            }
            std::string key;
            if (!readKey(key))
                return fail(error, "expected a record name");
            FbxRecord record;
            record.name = std::move(key);
            if (!readValues(record, depth, error))
                return false;
            records.push_back(std::move(record));
        }
    }

private:
    // The text form has no mark for the end of a record, so values are gathered until a }, the end
    // of the text or the next key, and a { ends the record with its child list. In "Version: 100
    // Count: 2" the word Count followed by a colon closes Version with the single value 100, and
    // the key is left for readList.
    bool readValues(FbxRecord& record, int depth, std::string& error)
    {
        const bool keepArrays = mKeepAll || record.name == "Materials";
        for (;;) {
            skipSpace();
            if (mPos >= mText.size() || mText[mPos] == '}')
                return true;
            const char c = mText[mPos];
            if (c == '{') {
                ++mPos;
                return readList(record.children, true, depth + 1, error);
            }
            if (c == ',') {
                ++mPos;
                continue;
            }
            if (c == '"') {
                // Quoted text is taken whole, so commas, colons and semicolons inside it have no
                // effect. Quotes within it come as entities and are put back only after the
                // closing quote is found.
                const size_t close = mText.find('"', mPos + 1);
                if (close == std::string_view::npos)
                    return fail(error, "unterminated string");
                std::string text(mText.substr(mPos + 1, close - mPos - 1));
                for (size_t at; (at = text.find("&quot;")) != std::string::npos;)
                    text.replace(at, 6, "\"");
                record.values.push_back(FbxRecordValue::String(text));
                mPos = close + 1;
                continue;
            }
            if (c == '*') {
                if (!readArray(record, keepArrays, error))
                    return false;
                continue;
            }
            const size_t start = mPos;
            if (isKeyAhead())
                return true;
            while (mPos < mText.size() && !std::isspace(uint8_t(mText[mPos])) && mText[mPos] != ',' &&
                   mText[mPos] != '{' && mText[mPos] != '}')
                ++mPos;
            record.values.push_back(parseWord(mText.substr(start, mPos - start)));
        }
    }

    // Reads a count, a { and a key, then numbers up to the closing }, starting with mPos on the
    // star. The key's name is not checked. Numbers that are not kept are still walked over, and
    // only then does the written count stand; kept ones are counted as found.
    bool readArray(FbxRecord& record, bool keep, std::string& error)
    {
        ++mPos;
        size_t start = mPos;
        while (mPos < mText.size() && std::isdigit(uint8_t(mText[mPos])))
            ++mPos;
        uint64_t count = 0;
        std::from_chars(mText.data() + start, mText.data() + mPos, count);
        skipSpace();
        if (mPos >= mText.size() || mText[mPos] != '{')
            return fail(error, "array without {");
        ++mPos;
        skipSpace();
        std::string key;
        if (!readKey(key))
            return fail(error, "array without a:");
        FbxRecordValue value;
        value.type = 'd';
        value.decoded = true;
        for (;;) {
            skipSpace();
            if (mPos >= mText.size())
                return fail(error, "unterminated array");
            if (mText[mPos] == '}') {
                ++mPos;
                break;
            }
            if (mText[mPos] == ',') {
                ++mPos;
                continue;
            }
            start = mPos;
            while (mPos < mText.size() && mText[mPos] != ',' && mText[mPos] != '}' &&
                   !std::isspace(uint8_t(mText[mPos])))
                ++mPos;
            if (keep) {
                const FbxRecordValue number = parseWord(mText.substr(start, mPos - start));
                value.numbers.push_back(number.asReal());
            }
        }
        value.arrayCount = uint32_t(keep ? value.numbers.size() : count);
        record.values.push_back(std::move(value));
        return true;
    }

    // An integer is tried first and must use up the whole word: 12 becomes an integer, while 1.5
    // stops at the point and goes on to be read as a real.
    static FbxRecordValue parseWord(std::string_view word)
    {
        int64_t integer = 0;
        auto result = std::from_chars(word.data(), word.data() + word.size(), integer);
        if (result.ec == std::errc() && result.ptr == word.data() + word.size())
            return FbxRecordValue::Integer(integer);
        double real = 0.0;
        result = std::from_chars(word.data(), word.data() + word.size(), real);
        if (result.ec == std::errc() && result.ptr == word.data() + word.size())
            return FbxRecordValue::Real(real);
        // Bare letters (T, Y, W...) are kept as text.
        return FbxRecordValue::String(word);
    }

    // Looks ahead without moving. The colon has to follow the word directly, which is how a bare
    // word such as T stays a value.
    bool isKeyAhead() const
    {
        size_t p = mPos;
        while (p < mText.size() && (std::isalnum(uint8_t(mText[p])) || mText[p] == '_' || mText[p] == '|'))
            ++p;
        return p > mPos && p < mText.size() && mText[p] == ':';
    }

    bool readKey(std::string& key)
    {
        if (!isKeyAhead())
            return false;
        const size_t start = mPos;
        while (mText[mPos] != ':')
            ++mPos;
        key.assign(mText.substr(start, mPos - start));
        ++mPos;
        return true;
    }

    void skipSpace()
    {
        while (mPos < mText.size()) {
            if (std::isspace(uint8_t(mText[mPos]))) {
                ++mPos;
            } else if (mText[mPos] == ';') {
                while (mPos < mText.size() && mText[mPos] != '\n')
                    ++mPos;
            } else {
                return;
            }
        }
    }

    static bool fail(std::string& error, const char* why)
    {
        error = why;
        return false;
    }

    std::string_view mText;
    size_t mPos = 0;
    bool mKeepAll;
};

void writeRecord(std::string& out, const FbxRecord& record)
{
    const size_t start = out.size();
    store<uint32_t>(out, 0);
    store<uint32_t>(out, uint32_t(record.values.size()));
    store<uint32_t>(out, 0);
    out.push_back(char(uint8_t(std::min<size_t>(record.name.size(), 255))));
    out.append(record.name.data(), std::min<size_t>(record.name.size(), 255));
    const size_t valuesStart = out.size();
    for (const FbxRecordValue& value : record.values) {
        out.push_back(value.type);
        switch (value.type) {
        case 'C': out.push_back(char(value.integer)); break;
        case 'Y': store<int16_t>(out, int16_t(value.integer)); break;
        case 'I': store<int32_t>(out, int32_t(value.integer)); break;
        case 'L': store<int64_t>(out, value.integer); break;
        case 'F': store<float>(out, float(value.real)); break;
        case 'D': store<double>(out, value.real); break;
        case 'S':
        case 'R':
            store<uint32_t>(out, uint32_t(value.bytes.size()));
            out += value.bytes;
            break;
        default:
            if (value.decoded) {
                // Text arrays are written back as doubles.
                out.back() = 'd';
                store<uint32_t>(out, uint32_t(value.numbers.size()));
                store<uint32_t>(out, 0);
                store<uint32_t>(out, uint32_t(value.numbers.size() * 8));
                for (double number : value.numbers)
                    store<double>(out, number);
            } else {
                store<uint32_t>(out, value.arrayCount);
                store<uint32_t>(out, value.arrayEncoding);
                store<uint32_t>(out, uint32_t(value.bytes.size()));
                out += value.bytes;
            }
        }
    }
    const uint32_t listLength = uint32_t(out.size() - valuesStart);
    std::memcpy(out.data() + start + 8, &listLength, 4);
    for (const FbxRecord& child : record.children)
        writeRecord(out, child);
    // A list of children is closed by a null record, 13 zero bytes or one empty header; a record
    // with neither values nor children gets one too.
    if (!record.children.empty() || record.values.empty())
        out.append(13, '\0');
    const uint32_t end = uint32_t(out.size());
    std::memcpy(out.data() + start, &end, 4);
}

} // namespace

FbxRecordValue FbxRecordValue::Integer(int64_t value, char type)
{
    FbxRecordValue result;
    result.type = type;
    result.integer = value;
    return result;
}

FbxRecordValue FbxRecordValue::Real(double value)
{
    FbxRecordValue result;
    result.type = 'D';
    result.real = value;
    return result;
}

FbxRecordValue FbxRecordValue::String(std::string_view text)
{
    FbxRecordValue result;
    result.type = 'S';
    result.bytes.assign(text);
    return result;
}

// The first match wins, and null means none. The pointer goes into children, so adding or removing
// children may leave it dangling.
const FbxRecord* FbxRecord::child(std::string_view childName) const
{
    for (const FbxRecord& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

FbxRecord* FbxRecord::child(std::string_view childName)
{
    for (FbxRecord& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

const FbxRecord* FbxRecordFile::find(std::string_view name) const
{
    for (const FbxRecord& r : records)
        if (r.name == name)
            return &r;
    return nullptr;
}

FbxRecord* FbxRecordFile::find(std::string_view name)
{
    for (FbxRecord& r : records)
        if (r.name == name)
            return &r;
    return nullptr;
}

// Cuts reals toward zero, 2.9 to 2 and -2.9 to -2. Casting NaN or a value out of range would be
// undefined, so those give 0 or the nearest limit.
int64_t FbxRecordValue::asInteger() const
{
    if (isInteger())
        return integer;
    if (std::isnan(real))
        return 0;
    // 2^63 is exact in a double; the largest int64 is not.
    constexpr double kLimit = 9223372036854775808.0;
    if (real >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (real < -kLimit)
        return std::numeric_limits<int64_t>::min();
    return int64_t(real);
}

bool looksLikeFbx(std::string_view head)
{
    if (head.substr(0, sizeof(kBinaryMagic) - 1) == kBinaryMagic)
        return true;
    return head.find("FBXHeaderExtension") != std::string_view::npos || head.find("; FBX") != std::string_view::npos;
}

// Clears out first. After a failure it holds the top-level records read before the error, so the
// result has to be tested before out is used.
bool readFbxRecords(std::string_view bytes, FbxRecordFile& out, bool keepAllArrays, std::string& error)
{
    out = FbxRecordFile();
    if (bytes.substr(0, sizeof(kBinaryMagic) - 1) == kBinaryMagic) {
        if (bytes.size() < kHeaderSize)
            return error = "header cut short", false;
        out.binary = true;
        out.version = load<uint32_t>(bytes.data() + 23);
        BinaryReader reader(bytes, out.version >= 7500, keepAllArrays);
        size_t pos = kHeaderSize;
        while (pos < bytes.size()) {
            FbxRecord record;
            bool isNull = false;
            if (!reader.readRecord(pos, record, isNull, 0, error))
                return false;
            if (isNull)
                break;
            out.records.push_back(std::move(record));
        }
        // After a closing null record pos stands just past it; the rest is kept byte for byte, and
        // writeFbxBinary appends it again.
        out.footer.assign(bytes.substr(std::min(pos, bytes.size())));
        return true;
    }
    AsciiReader reader(bytes, keepAllArrays);
    if (!reader.readList(out.records, false, 0, error))
        return false;
    // The text form has no fixed place for the version: it is an ordinary record, and without it
    // out.version keeps its default.
    if (const FbxRecord* header = out.find("FBXHeaderExtension"))
        if (const FbxRecord* version = header->child("FBXVersion"); version && !version->values.empty())
            out.version = uint32_t(version->values[0].asInteger());
    return true;
}

// The version has to be below 7500, since writeRecord makes 32-bit headers and readFbxRecords
// expects 64-bit ones from there on. Packed array bytes are written as held, so a binary file must
// have been read with keepAllArrays for its arrays to survive.
std::string writeFbxBinary(const FbxRecordFile& file, uint32_t version)
{
    std::string out(kBinaryMagic);
    out.push_back('\0');
    out.push_back('\x1a');
    out.push_back('\0');
    store<uint32_t>(out, version);
    for (const FbxRecord& record : file.records)
        writeRecord(out, record);
    out.append(13, '\0');
    out += file.footer;
    return out;
}

// Gives the array as doubles whatever its element type; on false, out is empty. A 64-bit integer
// beyond 2^53 may be rounded.
bool decodeArray(const FbxRecordValue& value, std::vector<double>& out)
{
    out.clear();
    if (value.decoded) {
        out = value.numbers;
        return true;
    }
    const size_t size = elementSize(value.type);
    if (size == 0)
        return false;
    const uint64_t bytes = uint64_t(value.arrayCount) * size;
    std::string raw;
    const std::string* data = &value.bytes;
    if (value.arrayEncoding == 1) {
        // The decoded size comes from the count: check it before allocating.
        if (bytes > (uint64_t(1) << 32))
            return false;
        raw.resize(size_t(bytes));
        // The length goes in as the buffer's size and comes back as the bytes produced. Anything
        // but the exact size is refused, as the loop below reads count times size bytes.
        uLongf length = uLongf(bytes);
        if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &length,
                       reinterpret_cast<const Bytef*>(value.bytes.data()), uLong(value.bytes.size())) != Z_OK ||
            length != bytes)
            return false;
        data = &raw;
    } else if (value.bytes.size() != bytes) {
        return false;
    }
    out.resize(value.arrayCount);
    const char* p = data->data();
    for (uint32_t i = 0; i < value.arrayCount; ++i, p += size) {
        switch (value.type) {
        case 'b':
        case 'c': out[i] = double(uint8_t(*p)); break;
        case 'i': out[i] = double(load<int32_t>(p)); break;
        case 'f': out[i] = double(load<float>(p)); break;
        case 'l': out[i] = double(load<int64_t>(p)); break;
        default: out[i] = load<double>(p); break;
        }
    }
    return true;
}

// Binary files store the name first, Cube 00 01 Model, and text files last, Model::Cube; both give
// Cube. The binary separator is tested first, so a binary name with :: in it stays whole.
std::string objectNameOf(const FbxRecordValue& value)
{
    const std::string& text = value.bytes;
    // The length is given because the separator starts with a zero byte, at which a plain literal
    // would end.
    const size_t binary = text.find(std::string("\0\x01", 2));
    if (binary != std::string::npos)
        return text.substr(0, binary);
    const size_t ascii = text.find("::");
    if (ascii != std::string::npos)
        return text.substr(ascii + 2);
    return text;
}

} // namespace ox::fbx
