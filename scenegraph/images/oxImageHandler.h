#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"

#include <string>

namespace ox {

class oxImage;

// What a CPU request needs to read an image's pixels back: their size and
// where they lie in which stream file.
class OX_SCENEGRAPH_API oxImageHandler : public oxDynamicLoadingResourceHandler {
public:
    oxImageHandler() = default;
    explicit oxImageHandler(const oxImage& image) { setImageHandler(image); }
    oxImageHandler(const oxImageHandler&) = default;
    oxImageHandler& operator=(const oxImageHandler&) = default;

    oxDynamicLoadingResourceHandler* clone() const override { return new oxImageHandler(*this); }
    uint32_t getResourceHandlerType() const override;

    void setImageHandler(const oxImage& image);
    void setImageHandler(const oxImageHandler& other) { *this = other; }
    // The name the shared CPU request template asks for.
    void setBufferHandler(const oxImage& image) { setImageHandler(image); }
    void setBufferHandler(const oxImageHandler& other) { *this = other; }

    uint64_t getStreamOffset() const { return mStreamOffset; }
    const std::string& getResourceFilePath() const { return mResourceFilePath; }
    void setStreamSource(const std::string& path, uint64_t offset)
    {
        mResourceFilePath = path;
        mStreamOffset = offset;
    }

private:
    uint64_t mStreamOffset = 0;
    std::string mResourceFilePath;
};

} // namespace ox
