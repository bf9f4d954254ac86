#pragma once

#include "platform/cadkernel/CadKernelApi.h"

#include <cstdint>
#include <string>
#include <vector>

// The CAD kernel's value types. Every operation answers an error code (0 for
// success) or a kernel boolean (1 for true); objects are 64-bit ids, 0 none.
using CT_OBJECT_ID = uint64_t;
using CT_OBJECT_TYPE = int;
using CT_LOGICAL = int;
using CT_IO_ERROR = int;
using CT_ATTRIB_TYPE = int;
using CT_TESS_DATA_TYPE = int;
using CT_FLAGS = unsigned;

constexpr CT_LOGICAL CT_TRUE = 1;
constexpr CT_LOGICAL CT_FALSE = 0;

// Error codes.
constexpr CT_IO_ERROR IO_OK = 0;
constexpr CT_IO_ERROR IO_ERROR = 1;
constexpr CT_IO_ERROR IO_ERROR_NOT_INITIALIZED = 2;
constexpr CT_IO_ERROR IO_ERROR_FORMAT = 3;        // no reader for the file's extension
constexpr CT_IO_ERROR IO_ERROR_READ = 4;          // the file cannot be read
constexpr CT_IO_ERROR IO_ERROR_TRANSFER = 5;      // read, but no shape came out
constexpr CT_IO_ERROR IO_ERROR_NO_MODEL = 6;      // nothing loaded
constexpr CT_IO_ERROR IO_ERROR_NOT_FOUND = 7;     // no such object, attribute or field
constexpr CT_IO_ERROR IO_ERROR_WRITE = 8;         // the file cannot be written
constexpr CT_IO_ERROR IO_ERROR_CONFIGURATION = 9; // no such converter configuration or format
constexpr CT_IO_ERROR IO_ERROR_ARGUMENT = 10;     // an argument the operation cannot take
constexpr CT_IO_ERROR IO_ERROR_EMPTY_ASSEMBLY = 1202;

// Object types.
constexpr CT_OBJECT_TYPE CT_COMPONENT_TYPE = 17;
constexpr CT_OBJECT_TYPE CT_BODY_TYPE = 18;
constexpr CT_OBJECT_TYPE CT_INSTANCE_TYPE = 33;
constexpr CT_OBJECT_TYPE CT_SHELL_TYPE = 34;
constexpr CT_OBJECT_TYPE CT_VIEW_TYPE = 37;
constexpr CT_OBJECT_TYPE CT_PLANE_TYPE = 38;
constexpr CT_OBJECT_TYPE CT_FACE_TYPE = 50;
constexpr CT_OBJECT_TYPE CT_HLEAF_TYPE = 292;
constexpr CT_OBJECT_TYPE CT_HBRANCH_TYPE = 548;
constexpr CT_OBJECT_TYPE CT_ASSEMBLY_TYPE = 273;
constexpr CT_OBJECT_TYPE CT_PART_TYPE = 529;

// Attribute types, and the field types of their definitions.
constexpr CT_ATTRIB_TYPE CT_ATTRIB_NAME = 2;
constexpr CT_ATTRIB_TYPE CT_ATTRIB_COLORID = 3;
constexpr CT_ATTRIB_TYPE CT_ATTRIB_MATERIALID = 5;
constexpr CT_ATTRIB_TYPE CT_ATTRIB_INTEGER_PARAMETER = 14;
constexpr CT_ATTRIB_TYPE CT_ATTRIB_DOUBLE_PARAMETER = 15;
constexpr CT_ATTRIB_TYPE CT_ATTRIB_STRING_PARAMETER = 16;
constexpr CT_ATTRIB_TYPE CT_ATTRIB_FILENAME = 23;
constexpr CT_ATTRIB_TYPE CT_ATTRIB_ORIGINAL_NAME = 24;
constexpr int CT_FIELD_INTEGER = 1;
constexpr int CT_FIELD_DOUBLE = 2;
constexpr int CT_FIELD_STRING = 3;

// Tessellation data types.
constexpr CT_TESS_DATA_TYPE CT_TESS_UBYTE = 2;
constexpr CT_TESS_DATA_TYPE CT_TESS_BYTE = 3;
constexpr CT_TESS_DATA_TYPE CT_TESS_USHORT = 4;
constexpr CT_TESS_DATA_TYPE CT_TESS_SHORT = 5;
constexpr CT_TESS_DATA_TYPE CT_TESS_UINT = 6;
constexpr CT_TESS_DATA_TYPE CT_TESS_FLOAT = 10;
constexpr CT_TESS_DATA_TYPE CT_TESS_DOUBLE = 11;

// A kernel string (UTF-8).
class OX_CADKERNEL_API CT_STR {
public:
    CT_STR() = default;
    CT_STR(const char* text) : mText(text ? text : "") {}
    CT_STR(std::string text) : mText(std::move(text)) {}
    const char* toASCII() const { return mText.c_str(); }
    const std::string& str() const { return mText; }
    bool IsEmpty() const { return mText.empty(); }

private:
    std::string mText;
};

// A kernel id list with one read position.
class OX_CADKERNEL_API CT_LIST_IO {
public:
    CT_LIST_IO() = default;
    explicit CT_LIST_IO(std::vector<CT_OBJECT_ID> ids) : mIds(std::move(ids)) {}
    unsigned Count() const { return unsigned(mIds.size()); }
    void PushBack(CT_OBJECT_ID id) { mIds.push_back(id); }
    void IteratorInitialize() { mNext = 0; }
    // 0 after the last id.
    CT_OBJECT_ID IteratorIter() { return mNext < mIds.size() ? mIds[mNext++] : 0; }
    void Clear() { mIds.clear(), mNext = 0; }

private:
    std::vector<CT_OBJECT_ID> mIds;
    std::size_t mNext = 0;
};
