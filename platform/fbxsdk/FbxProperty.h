#pragma once

#include "platform/fbxsdk/FbxClassId.h"
#include "platform/fbxsdk/FbxSdkApi.h"
#include "platform/fbxsdk/FbxTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace ox::fbx {

class FbxObject;

// The value of one property: numbers for the real types, an integer for the
// integral ones (bool and enum included), text for strings.
struct FbxPropertyRecord {
    std::string name;
    FbxDataType type;
    std::array<double, 16> numbers{};
    int64_t integer = 0;
    std::string text;
    std::vector<FbxObject*> sources;
};

// A handle on one property of an object; invalid when default-made.
class OX_FBXSDK_API FbxProperty {
public:
    FbxProperty() = default;
    FbxProperty(FbxObject* owner, FbxPropertyRecord* record) : mOwner(owner), mRecord(record) {}

    // A new property of the object, or the existing one of that name when
    // checkForDuplicate is set.
    static FbxProperty Create(FbxObject* owner, const FbxDataType& type, const char* name, const char* label = "",
                              bool checkForDuplicate = true);

    bool IsValid() const { return mRecord != nullptr; }
    const char* GetNameAsCStr() const { return mRecord ? mRecord->name.c_str() : ""; }
    std::string GetName() const { return mRecord ? mRecord->name : std::string(); }
    FbxDataType GetPropertyDataType() const { return mRecord ? mRecord->type : FbxDataType(); }
    FbxObject* GetOwner() const { return mOwner; }
    FbxPropertyRecord* record() const { return mRecord; }

    template <class T>
    T Get() const;
    template <class T>
    bool Set(const T& value);

    // Source objects connected to the property itself (textures of a material channel).
    bool ConnectSrcObject(FbxObject* object);
    int GetSrcObjectCount(const FbxClassId& classId) const;
    FbxObject* GetSrcObject(const FbxClassId& classId, int index) const;

private:
    FbxObject* mOwner = nullptr;
    FbxPropertyRecord* mRecord = nullptr;
};

template <class T>
T FbxProperty::Get() const
{
    if (!mRecord)
        return T{};
    if constexpr (std::is_same_v<T, std::string>) {
        return mRecord->text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return mRecord->integer != 0;
    } else if constexpr (std::is_integral_v<T>) {
        return T(mRecord->integer);
    } else if constexpr (std::is_floating_point_v<T>) {
        return T(mRecord->numbers[0]);
    } else {
        T value{};
        for (size_t i = 0; i < value.size(); ++i)
            value[i] = mRecord->numbers[i];
        return value;
    }
}

template <class T>
bool FbxProperty::Set(const T& value)
{
    if (!mRecord)
        return false;
    if constexpr (std::is_convertible_v<T, std::string>) {
        mRecord->text = value;
    } else if constexpr (std::is_integral_v<T>) {
        mRecord->integer = int64_t(value);
        mRecord->numbers[0] = double(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        mRecord->numbers[0] = double(value);
        mRecord->integer = int64_t(value);
    } else {
        for (size_t i = 0; i < value.size() && i < mRecord->numbers.size(); ++i)
            mRecord->numbers[i] = value[i];
    }
    return true;
}

} // namespace ox::fbx
