#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/targets/TextureDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

// One attachment of a frame buffer: how its pooled texture is described,
// the name it is taken under (empty: any texture of the description) and the
// name it is locked under afterwards (empty: it goes back to the pool after
// the capture).
struct OX_RENDERING_API FBOColorDescriptor {
    FBOColorDescriptor() = default;
    FBOColorDescriptor(TextureMode mode, bool contextSized, uint32_t internalFormat, uint32_t format, uint32_t type,
                       uint32_t magFilter, uint32_t minFilter, uint32_t maxLevel)
        : mode(mode),
          contextSized(contextSized),
          internalFormat(internalFormat),
          format(format),
          type(type),
          magFilter(magFilter),
          minFilter(minFilter),
          maxLevel(maxLevel)
    {}

    bool operator==(const FBOColorDescriptor& other) const;
    bool operator!=(const FBOColorDescriptor& other) const { return !(*this == other); }
    // Everything but the size and the target, which the frame buffer decides.
    void copyToTextureDescriptor(TextureDescriptor& target) const;

    TextureMode mode = TM_DYNAMIC;
    bool contextSized = false;
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t magFilter = 0;
    uint32_t minFilter = 0;
    uint32_t maxLevel = 0;
    std::string textureName;
    std::string lockName;
};

// The targets of an off-screen pass: size, texture target, colour
// attachments in order and an optional depth attachment.
class OX_RENDERING_API FBODescriptor {
public:
    FBODescriptor() = default;
    FBODescriptor(int32_t width, int32_t height, uint32_t target) : mWidth(width), mHeight(height), mTarget(target) {}
    FBODescriptor(const FBODescriptor& other);
    FBODescriptor(FBODescriptor&&) noexcept = default;
    FBODescriptor& operator=(const FBODescriptor& other);
    FBODescriptor& operator=(FBODescriptor&&) noexcept = default;
    ~FBODescriptor() = default;

    // The target is not compared.
    bool operator==(const FBODescriptor& other) const;
    bool operator!=(const FBODescriptor& other) const { return !(*this == other); }

    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    void setSize(int32_t width, int32_t height)
    {
        mWidth = width;
        mHeight = height;
    }
    uint32_t getTarget() const { return mTarget; }
    void setTarget(uint32_t target) { mTarget = target; }
    const std::vector<FBOColorDescriptor>& getColorDescriptors() const { return mColors; }
    std::vector<FBOColorDescriptor>& editColorDescriptors() { return mColors; }
    // Null when there is none.
    const FBOColorDescriptor* getDepthDescriptor() const { return mDepth.get(); }
    void setDepthDescriptor(const FBOColorDescriptor& depth);

private:
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    uint32_t mTarget = 0;
    std::vector<FBOColorDescriptor> mColors;
    std::unique_ptr<FBOColorDescriptor> mDepth;
};

} // namespace ox
