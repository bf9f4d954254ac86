#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ox::fbx {

// One value of a node record. Scalars: 'Y' 'C' 'I' 'L' (integer), 'F' 'D'
// (real), 'S' 'R' (bytes). Arrays 'i' 'l' 'f' 'd' 'b': as stored in a binary
// file (raw, possibly zlib-compressed, decoded on demand), or already
// decoded when they come from an ASCII file.
struct OX_FBXSDK_API FbxRecordValue {
    char type = 'L';
    int64_t integer = 0;
    double real = 0.0;
    std::string bytes;
    uint32_t arrayCount = 0;
    uint32_t arrayEncoding = 0;
    bool decoded = false;
    std::vector<double> numbers;

    static FbxRecordValue Integer(int64_t value, char type = 'L');
    static FbxRecordValue Real(double value);
    static FbxRecordValue String(std::string_view text);
    bool isInteger() const { return type == 'Y' || type == 'C' || type == 'I' || type == 'L'; }
    bool isReal() const { return type == 'F' || type == 'D'; }
    bool isString() const { return type == 'S' || type == 'R'; }
    bool isArray() const { return type == 'i' || type == 'l' || type == 'f' || type == 'd' || type == 'b'; }
    double asReal() const { return isReal() ? real : double(integer); }
    // A real is truncated; one no integer holds (or NaN, from a damaged
    // file) becomes the nearest end of the range, or 0.
    int64_t asInteger() const;
};

struct OX_FBXSDK_API FbxRecord {
    std::string name;
    std::vector<FbxRecordValue> values;
    std::vector<FbxRecord> children;

    const FbxRecord* child(std::string_view childName) const;
    FbxRecord* child(std::string_view childName);
};

struct OX_FBXSDK_API FbxRecordFile {
    uint32_t version = 0;
    bool binary = false;
    std::vector<FbxRecord> records;
    // Bytes after the top-level list of a binary file, written back as they were.
    std::string footer;

    const FbxRecord* find(std::string_view name) const;
    FbxRecord* find(std::string_view name);
};

// Whether the bytes start like an FBX file (binary or ASCII).
OX_FBXSDK_API bool looksLikeFbx(std::string_view head);

// Reads a whole file. Arrays are kept only where keepArray(record name)
// says so (always when keepAllArrays), so large geometry costs no copy.
// Sizes and counts are checked against the bytes left before anything is
// allocated; false with a reason on damaged input.
OX_FBXSDK_API bool readFbxRecords(std::string_view bytes, FbxRecordFile& out, bool keepAllArrays, std::string& error);

// The binary form, 7400 layout (32-bit offsets); arrays are written as they
// were read.
OX_FBXSDK_API std::string writeFbxBinary(const FbxRecordFile& file, uint32_t version);

// An integer or real array as numbers; false when damaged or not an array.
OX_FBXSDK_API bool decodeArray(const FbxRecordValue& value, std::vector<double>& out);

// "name" of an object name written as "Class::name" (ASCII) or "name\0\1Class" (binary).
OX_FBXSDK_API std::string objectNameOf(const FbxRecordValue& value);

} // namespace ox::fbx
