#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"

#include <string>

namespace ox {

class oxVertexBuffer;

// What a CPU request needs to read a vertex buffer back: its size and where
// its data block lies in which stream file.
class OX_SCENEGRAPH_API oxVertexBufferHandler : public oxDynamicLoadingResourceHandler {
public:
    oxVertexBufferHandler() = default;
    explicit oxVertexBufferHandler(const oxVertexBuffer& buffer) { setBufferHandler(buffer); }

    uint32_t getResourceHandlerType() const override;

    void setBufferHandler(const oxVertexBuffer& buffer);
    void setBufferHandler(const oxVertexBufferHandler& other) { *this = other; }

    uint64_t getStreamOffset() const { return mStreamOffset; }
    const std::string& getResourceFilePath() const { return mResourceFilePath; }

private:
    uint64_t mStreamOffset = 0;
    std::string mResourceFilePath;
};

} // namespace ox
