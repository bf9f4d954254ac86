#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"

#include <array>
#include <cstdint>

namespace ox::fbx {

// Property value types; the numbers are those every FBX tool agrees on and
// are stored in the drivers' tables.
enum EFbxType : int {
    eFbxUndefined = 0,
    eFbxChar = 1,
    eFbxUChar = 2,
    eFbxShort = 3,
    eFbxUShort = 4,
    eFbxUInt = 5,
    eFbxLongLong = 6,
    eFbxULongLong = 7,
    eFbxHalfFloat = 8,
    eFbxBool = 9,
    eFbxInt = 10,
    eFbxFloat = 11,
    eFbxDouble = 12,
    eFbxDouble2 = 13,
    eFbxDouble3 = 14,
    eFbxDouble4 = 15,
    eFbxDouble4x4 = 16,
    eFbxEnum = 17,
    eFbxString = 18,
    eFbxTime = 19,
    eFbxReference = 20,
    eFbxBlob = 21,
};

using FbxUInt64 = uint64_t;
using FbxDouble2 = std::array<double, 2>;
using FbxDouble3 = std::array<double, 3>;
using FbxDouble4 = std::array<double, 4>;
using FbxVector4 = std::array<double, 4>;
using FbxVector2 = std::array<double, 2>;

class OX_FBXSDK_API FbxDataType {
public:
    constexpr FbxDataType() = default;
    constexpr explicit FbxDataType(EFbxType type) : mType(type) {}
    constexpr EFbxType GetType() const { return mType; }
    constexpr bool Valid() const { return mType != eFbxUndefined; }
    // The type name written into Properties70 records.
    const char* GetName() const;
    // The type of a Properties70 type name; undefined for an unknown name.
    static FbxDataType FromName(const char* name);

private:
    EFbxType mType = eFbxUndefined;
};

inline constexpr FbxDataType FbxLongLongDT{eFbxLongLong};
inline constexpr FbxDataType FbxDoubleDT{eFbxDouble};
inline constexpr FbxDataType FbxStringDT{eFbxString};
inline constexpr FbxDataType FbxBoolDT{eFbxBool};
inline constexpr FbxDataType FbxIntDT{eFbxInt};
inline constexpr FbxDataType FbxDouble2DT{eFbxDouble2};
inline constexpr FbxDataType FbxDouble3DT{eFbxDouble3};
inline constexpr FbxDataType FbxDouble4DT{eFbxDouble4};

} // namespace ox::fbx
