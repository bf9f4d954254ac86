#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstring>

namespace ox {

// Run-time type record of one streamable class. Records are static constants;
// two records denote the same type exactly when they are the same object. The
// name is the key of the factory registry and is written before every object in
// a scene stream, so it never changes once streams hold it.
class OX_SCENEGRAPH_API oxRtti {
public:
    constexpr oxRtti(const char* name, const oxRtti* baseType) : mName(name), mBaseType(baseType) {}
    constexpr oxRtti(const oxRtti&) = default;
    constexpr oxRtti& operator=(const oxRtti&) = default;

    const char* GetName() const { return mName; }
    const oxRtti* GetBaseType() const { return mBaseType; }

    // Bytes the name takes in a stream: an int32 length and the characters.
    int GetDiskUsed() const { return static_cast<int>(std::strlen(mName)) + 4; }

    bool IsExactly(const oxRtti& type) const { return &type == this; }
    // True when type is this record or one of its bases.
    bool IsDerived(const oxRtti& type) const
    {
        for (const oxRtti* t = this; t; t = t->mBaseType)
            if (t == &type)
                return true;
        return false;
    }

private:
    const char* mName;
    const oxRtti* mBaseType;
};

} // namespace ox
