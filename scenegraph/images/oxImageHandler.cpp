/*
 * Copies an image's CPU size, stream offset and file path into the handler, so that a request can
 * work without the image.
 */
#include "scenegraph/images/oxImageHandler.h"

#include "scenegraph/images/oxImage.h"

namespace ox {

uint32_t oxImageHandler::getResourceHandlerType() const
{
    return oxImage::GetResourceHandlerType();
}

void oxImageHandler::setImageHandler(const oxImage& image)
{
    setCPUSize(image.getCPUSize());
    setGPUSize(0);
    mStreamOffset = image.getStreamOffset();
    mResourceFilePath = image.getResourceFilePath();
}

} // namespace ox
