#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"

namespace ox::fbx {

// One class of the object model; registered classes name their parent.
struct FbxClassInfo {
    const char* name;
    const FbxClassInfo* parent;
};

class OX_FBXSDK_API FbxClassId {
public:
    constexpr FbxClassId() = default;
    constexpr explicit FbxClassId(const FbxClassInfo* info) : mInfo(info) {}
    // True for the class itself and every class derived from base.
    bool Is(const FbxClassId& base) const;
    const char* GetName() const { return mInfo ? mInfo->name : ""; }
    bool IsValid() const { return mInfo != nullptr; }
    bool operator==(const FbxClassId& other) const { return mInfo == other.mInfo; }
    const FbxClassInfo* info() const { return mInfo; }

private:
    const FbxClassInfo* mInfo = nullptr;
};

} // namespace ox::fbx
