#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/targets/TextureDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox {

class TextureManager;
class TextureReference;
struct Texture;

// A shared handle on a pooled texture. Every copy shares one cell, which the
// manager empties when it drops the texture: all copies become invalid at once.
class OX_RENDERING_API TextureReference {
public:
    TextureReference() = default;

    bool isValid() const { return mCell && *mCell; }
    // It named a texture that the manager has dropped since.
    bool wasDropped() const { return mCell && !*mCell; }
    // These require a valid reference.
    Texture* operator->() const { return *mCell; }
    Texture& operator*() const { return **mCell; }
    const TextureDescriptor& getDescriptor() const;
    uint32_t getTextureId() const;

private:
    friend class TextureManager;
    explicit TextureReference(Texture* texture) : mCell(std::make_shared<Texture*>(texture)) {}
    void invalidateReferences()
    {
        if (mCell)
            *mCell = nullptr;
    }

    std::shared_ptr<Texture*> mCell;
};

// One texture of the pool, owned by the manager.
struct OX_RENDERING_API Texture {
    uint32_t textureId = 0;
    // The current description (`makeStatic` changes its mode); the pool's
    // index keeps the description at creation.
    TextureDescriptor descriptor;
    int32_t contextLevel = 0;
    TextureReference master;
    bool inUse = false;
    std::string name;
};

inline const TextureDescriptor& TextureReference::getDescriptor() const
{
    return (*mCell)->descriptor;
}

inline uint32_t TextureReference::getTextureId() const
{
    return (*mCell)->textureId;
}

} // namespace ox
