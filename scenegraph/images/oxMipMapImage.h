#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/images/oxImage.h"

#include <vector>

namespace ox {

// An image with its smaller mip-map levels, each an image of its own with its
// own stream source; the full-size level is the image itself. Levels are
// uploaded as they are rather than generated.
class OX_SCENEGRAPH_API oxMipMapImage : public oxImage {
    OX_DECLARE_RTTI
public:
    using Levels = std::vector<oxPointer<oxImage>>;

    oxMipMapImage();
    oxMipMapImage(FormatMode format, int width, const char* name);
    oxMipMapImage(FormatMode format, int width, int height, const char* name);
    oxMipMapImage(FormatMode format, int width, int height, int depth, const char* name);
    ~oxMipMapImage() override;

    const Levels& getMipMapImages() const { return mLevels; }
    Levels& editMipMapImages() { return mLevels; }
    // No range check: i below getMaxLevel.
    const oxPointer<oxImage>& getMipMapImage(int i) const { return mLevels[size_t(i)]; }
    // An empty pointer is kept as an empty entry.
    void addMipMapLevel(const oxPointer<oxImage>& level) { mLevels.push_back(level); }
    int getMaxLevel() const { return int(mLevels.size()); }

    // oxDynamicLoadingResource
    oxDynamicLoadingResourceHandler* createHandler() const override;
    uint32_t getResourceHandlerType() const override { return msMipMapImageHandlerID; }
    // The full-size pixels and every level.
    uint32_t getCPUSize() const override;
    bool isCPUResident() const override;

    // oxObject
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // The image comparison; the levels are not compared.
    bool Equals(const oxRttiInterface* other) const override;
    // The full-size level only: the target's levels stay as they were.
    bool Clone(oxRttiInterface*& target) const override;

    static uint32_t GetResourceHandlerType() { return msMipMapImageHandlerID; }
    static bool RegisterRequests();
    static bool UnregisterRequests();

    static oxRequestInterfaceForDynamicResource*
    CreateMipmapImageCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                    const oxDynamicLoadingResourceHandler* handler);
    static oxRequestInterfaceForDynamicResource*
    CreateMipmapImageCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                      const oxDynamicLoadingResourceHandler* handler);
    static oxRequestInterfaceForDynamicResource*
    CreateMipmapImageCPULoadRequestResource(oxDynamicLoadingResource* resource,
                                            oxResourceRequestClientInterface* client);
    static oxRequestInterfaceForDynamicResource*
    CreateMipmapImageCPUDeleteRequestResource(oxDynamicLoadingResource* resource,
                                              oxResourceRequestClientInterface* client);

private:
    static uint32_t msMipMapImageHandlerID;

    Levels mLevels;
};

} // namespace ox
