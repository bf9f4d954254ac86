#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include <functional>

namespace ox {

// A material and a texture state side by side, ordered by their addresses so
// that pairs can key ordered containers. Holds no references.
struct OX_SCENEGRAPH_API oxMaterialObject {
    oxMaterialObject(oxMaterialState* material, oxTextureState* textures) : mMaterial(material), mTextures(textures) {}

    bool operator<(const oxMaterialObject& other) const
    {
        if (mMaterial != other.mMaterial)
            return std::less<const oxMaterialState*>()(mMaterial, other.mMaterial);
        return std::less<const oxTextureState*>()(mTextures, other.mTextures);
    }

    oxMaterialState* mMaterial;
    oxTextureState* mTextures;
};

// The same pair keeping both objects alive. A move leaves the source its own
// references (it copies), so that a moved-from pair stays valid.
struct OX_SCENEGRAPH_API oxMaterialObjectPtr {
    oxMaterialObjectPtr(oxMaterialState* material, oxTextureState* textures) : mMaterial(material), mTextures(textures)
    {}
    oxMaterialObjectPtr(const oxMaterialObjectPtr&) = default;
    oxMaterialObjectPtr(oxMaterialObjectPtr&& other) noexcept : mMaterial(other.mMaterial), mTextures(other.mTextures)
    {}
    oxMaterialObjectPtr& operator=(const oxMaterialObjectPtr&) = default;
    oxMaterialObjectPtr& operator=(oxMaterialObjectPtr&& other) noexcept
    {
        mMaterial = other.mMaterial.get();
        mTextures = other.mTextures.get();
        return *this;
    }
    ~oxMaterialObjectPtr() { mTextures = nullptr; }

    bool operator<(const oxMaterialObjectPtr& other) const
    {
        return oxMaterialObject(mMaterial.get(), mTextures.get()) <
               oxMaterialObject(other.mMaterial.get(), other.mTextures.get());
    }

    oxPointer<oxMaterialState> mMaterial;
    oxPointer<oxTextureState> mTextures;
};

} // namespace ox
