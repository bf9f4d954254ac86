#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/targets/TextureReference.h"

#include <memory>
#include <string>

namespace ox {

class oxGLMemoryObserver;

// The pool of render-target and intermediate textures. Passes ask for a
// texture by its full description and get a free pooled one of exactly that
// description, or a new one; textures can be registered under a name so that
// one pass picks up what another rendered. Dropped textures (a resize, a
// configuration change, the manager's end) are deleted from the context,
// which must be current then. Main thread only.
class OX_RENDERING_API TextureManager {
public:
    // Every image level created is reported to the observer, when given.
    explicit TextureManager(oxGLMemoryObserver* observer = nullptr);
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    TextureReference requestTexture(const TextureDescriptor& descriptor);
    // The hint itself when it still fits the description and may be taken.
    TextureReference requestTextureHint(TextureReference hint, const TextureDescriptor& descriptor);
    // The named texture when it matches and is locked; otherwise a logged
    // fallback to an anonymous texture of the description.
    TextureReference requestNamedTexture(const std::string& name, const TextureDescriptor& descriptor);
    // As above, but silently invalid when the named texture does not fit.
    TextureReference tryRequestNamedTexture(const std::string& name, const TextureDescriptor& descriptor);
    void lockTextureWithName(TextureReference texture, const std::string& name);
    void releaseTexture(TextureReference texture);
    void makeStatic(TextureReference texture);
    void makeDynamic(TextureReference texture);

    void releaseAllDynamicTextures();
    void clearTexturesOnConfChange();
    void clearTexturesOnContextResize();
    // Drops every texture nobody holds, the scratch targets a frame takes and
    // gives back: a still view needs none of them until its next frame. The
    // frame buffers still attached to them must let them go too
    // (FrameBufferObject::DetachDroppedTexturesEverywhere) before GL frees
    // them. Returns how many were dropped.
    std::size_t dropFreeTextures();
    // Drops the texture registered under the name, in use or not, with its
    // name: for content that the next frame makes anew before anything reads
    // it. The frame buffers holding it must let it go as above. False when
    // no texture has that name.
    bool dropNamedTexture(const std::string& name);
    // Drops every view-sized texture, held or not, but the one locked under
    // keptName: what the frames of a scene being replaced kept for the next
    // one, while the view still shows its last picture. The frame buffers
    // must let them go as above. Returns how many were dropped.
    std::size_t dropViewSizedTexturesBut(const std::string& keptName);
    void pushContext();
    void popContext();

    std::size_t getTextureQuantity() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace ox
