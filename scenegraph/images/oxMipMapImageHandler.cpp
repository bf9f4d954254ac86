/*
 * Fills a handler from an image by rebuilding the level table from empty and summing the total
 * last, so the same handler can be set again.
 */
#include "scenegraph/images/oxMipMapImageHandler.h"

#include "scenegraph/images/oxMipMapImage.h"

namespace ox {

uint32_t oxMipMapImageHandler::getResourceHandlerType() const
{
    return oxMipMapImage::GetResourceHandlerType();
}

void oxMipMapImageHandler::setMipImageHandler(const oxMipMapImage& image)
{
    mLevels.clear();
    mLevels.reserve(size_t(image.getMaxLevel()) + 1);
    oxImageHandler own;
    own.setCPUSize(image.byteSize());
    own.setStreamSource(image.getResourceFilePath(), image.getStreamOffset());
    mLevels.push_back(own);
    // A null level still takes a slot, so getLevel(2) stays the second level image even when the
    // first is null.
    for (const oxPointer<oxImage>& level : image.getMipMapImages())
        mLevels.push_back(level ? oxImageHandler(*level) : oxImageHandler());
    uint64_t total = 0;
    for (const oxImageHandler& level : mLevels)
        total += level.getCPUSize();
    setCPUSize(total);
    setGPUSize(0);
}

} // namespace ox
