/*
 * Translates between property types and their names through one table, searched from the top in
 * both directions. Several names can share a type, so a round trip may change the name: "Color"
 * reads as eFbxDouble3, which is written back as "Vector3D".
 */
#include "platform/fbxsdk/FbxTypes.h"

#include <cstring>

namespace ox::fbx {

namespace {

struct TypeName {
    const char* name;
    EFbxType type;
};

// The first row of a type is the name written; later rows are read too.
constexpr TypeName kTypeNames[] = {
    {"UInt", eFbxUInt},         {"LongLong", eFbxLongLong}, {"ULongLong", eFbxULongLong},
    {"bool", eFbxBool},         {"Bool", eFbxBool},         {"int", eFbxInt},
    {"Integer", eFbxInt},       {"float", eFbxFloat},       {"double", eFbxDouble},
    {"Number", eFbxDouble},     {"Vector2D", eFbxDouble2},  {"Vector3D", eFbxDouble3},
    {"Vector", eFbxDouble3},    {"Color", eFbxDouble3},     {"ColorRGB", eFbxDouble3},
    {"Lcl Translation", eFbxDouble3}, {"Lcl Rotation", eFbxDouble3}, {"Lcl Scaling", eFbxDouble3},
    {"Vector4D", eFbxDouble4},  {"ColorAndAlpha", eFbxDouble4}, {"matrix4x4", eFbxDouble4x4},
    {"enum", eFbxEnum},         {"KString", eFbxString},    {"DateTime", eFbxString},
    {"KTime", eFbxTime},        {"object", eFbxReference},  {"Visibility", eFbxDouble},
    {"Visibility Inheritance", eFbxBool}, {"Blob", eFbxBlob},
};

} // namespace

// Row order decides the result, so a new alias belongs below the written name. Types without a
// row, such as eFbxChar, give an empty string.
const char* FbxDataType::GetName() const
{
    for (const TypeName& row : kTypeNames)
        if (row.type == mType)
            return row.name;
    return "";
}

// The match is exact and case-sensitive, and name must not be null because strcmp reads it.
FbxDataType FbxDataType::FromName(const char* name)
{
    for (const TypeName& row : kTypeNames)
        if (std::strcmp(row.name, name) == 0)
            return FbxDataType(row.type);
    return FbxDataType();
}

} // namespace ox::fbx
