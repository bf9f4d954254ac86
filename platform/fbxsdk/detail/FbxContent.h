#pragma once

#include "platform/fbxsdk/FbxObject.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxStream.h"

#include <cstdint>
#include <vector>

namespace ox::fbx::detail {

// The scene an object made in container belongs to.
inline FbxScene* sceneOf(FbxObject* container)
{
    if (!container)
        return nullptr;
    if (container->GetClassId().Is(FbxScene::ClassId))
        return static_cast<FbxScene*>(container);
    return container->GetScene();
}

// A counted array of plain values, as object content is written.
template <class T>
bool writeArray(FbxStream& stream, const std::vector<T>& values)
{
    const uint64_t count = values.size();
    if (stream.Write(&count, sizeof(count)) != sizeof(count))
        return false;
    const uint64_t bytes = count * sizeof(T);
    return bytes == 0 || stream.Write(values.data(), bytes) == bytes;
}

// The count is checked before anything is allocated: a damaged store must
// not ask for terabytes.
template <class T>
bool readArray(const FbxStream& stream, std::vector<T>& values)
{
    uint64_t count = 0;
    if (stream.Read(&count, sizeof(count)) != sizeof(count) || count > (uint64_t(1) << 40) / sizeof(T))
        return false;
    values.resize(size_t(count));
    const uint64_t bytes = count * sizeof(T);
    return bytes == 0 || stream.Read(values.data(), bytes) == bytes;
}

} // namespace ox::fbx::detail
