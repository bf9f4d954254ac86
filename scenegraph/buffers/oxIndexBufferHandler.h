#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"

#include <string>

namespace ox {

class oxIndexBuffer;

// What a CPU request needs to read an index buffer back: its size and where
// its entries lie in which stream file.
class OX_SCENEGRAPH_API oxIndexBufferHandler : public oxDynamicLoadingResourceHandler {
public:
    oxIndexBufferHandler() = default;
    explicit oxIndexBufferHandler(const oxIndexBuffer& buffer) { setBufferHandler(buffer); }

    uint32_t getResourceHandlerType() const override;

    void setBufferHandler(const oxIndexBuffer& buffer);
    void setBufferHandler(const oxIndexBufferHandler& other) { *this = other; }

    uint64_t getStreamOffset() const { return mStreamOffset; }
    const std::string& getResourceFilePath() const { return mResourceFilePath; }

private:
    uint64_t mStreamOffset = 0;
    std::string mResourceFilePath;
};

} // namespace ox
