#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/images/oxMipMapImageHandler.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

class oxMipMapImage;

// Reads every level of a mip-mapped image back from its stream file and
// hands each to its image: level 0 to the mip-mapped image, the others to
// the level images in order.
class OX_SCENEGRAPH_API oxMipMapImageCPULoadRequest : public oxRequestInterfaceForDynamicResource {
public:
    oxMipMapImageCPULoadRequest();
    // Takes over (without owning) the levels already in memory.
    oxMipMapImageCPULoadRequest(oxMipMapImage* image, oxResourceRequestClientInterface* client);
    oxMipMapImageCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                const oxMipMapImageHandler* handler);
    ~oxMipMapImageCPULoadRequest() override;

    void setHandler(const oxMipMapImage& image);
    void setHandler(const oxMipMapImageHandler& handler);

    RequestCompareType compare(oxRequestInterface* queued) override;
    void execute(oxRC_WorkingThreadContext*) override;
    uint64_t getThreadCPUMemoryAllocation() const override { return mHandler.getCPUSize(); }
    void cancelRequest() override {}
    bool finalizeRequest(oxEngineInterface*) override;
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool apply, bool force) override;

    const oxMipMapImageHandler& getHandler() const { return mHandler; }
    int32_t getStatus() const { return mStatus; }
    int getNbMipMaps() const { return int(mLevels.size()); }
    // Level i's bytes, null while not read.
    const char* getData(int i) const;

private:
    struct Level {
        char* borrowed = nullptr;      // the image's own array, not ours to free
        std::unique_ptr<char[]> owned; // what execute read
    };
    void resetLevels();

    oxMipMapImageHandler mHandler;
    std::vector<Level> mLevels;
    int32_t mStatus = LS_NOT_EXECUTED;
};

} // namespace ox
