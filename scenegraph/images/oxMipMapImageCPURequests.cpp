/*
 * Implements the requests that bring a mip-mapped image's pixels into memory and drop them again.
 * A load request copies the image's handler, reads the missing levels into buffers of its own in
 * execute, and passes them to the image in finalizeDynamicResourceRequest. A delete request has
 * nothing to execute and frees the arrays when it is finalized. Throughout, entry 0 of the request
 * is the full-size image and entry i + 1 is the image's level i.
 */
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/requests/oxCoreResourceRequestInterface.h"
#include "scenegraph/images/oxMipMapImageCPUDeleteRequest.h"
#include "scenegraph/images/oxMipMapImageCPULoadRequest.h"
#include "scenegraph/resources/oxResourceFileReader.h"

namespace ox {

namespace {

// Deletes sort before loads of the same level.
constexpr int32_t kDeletePriorityLevel = 10;
// Every pixel array of an image has 4 spare bytes.
constexpr uint64_t kSpareBytes = 4;

// Two requests of the same kind are redundant, and a load and a delete cancel each other out. Only
// the kinds are compared here; the resource IDs play no part.
oxRequestInterface::RequestCompareType compareMipRequests(bool isLoad, oxRequestInterface* queued)
{
    if (dynamic_cast<oxMipMapImageCPULoadRequest*>(queued))
        return isLoad ? oxRequestInterface::RCT_ALREADY_QUEUED : oxRequestInterface::RCT_CANCEL_BOTH;
    if (dynamic_cast<oxMipMapImageCPUDeleteRequest*>(queued))
        return isLoad ? oxRequestInterface::RCT_CANCEL_BOTH : oxRequestInterface::RCT_ALREADY_QUEUED;
    return oxRequestInterface::RCT_UNRELATED;
}

} // namespace

oxMipMapImageCPULoadRequest::oxMipMapImageCPULoadRequest()
    : oxRequestInterfaceForDynamicResource(nullptr, SchedulingPolicy())
{}

oxMipMapImageCPULoadRequest::oxMipMapImageCPULoadRequest(oxMipMapImage* image, oxResourceRequestClientInterface* client)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy())
{
    setID(image->getResourceID());
    // Has to precede the assignments below: it sizes mLevels and clears any borrowed pointers. A
    // level that is out of core has null rawData, so its entry stays unborrowed and execute reads
    // it.
    setHandler(*image);
    mLevels[0].borrowed = image->rawData();
    for (int i = 0; i < image->getMaxLevel(); ++i)
        if (const oxPointer<oxImage>& level = image->getMipMapImage(i))
            mLevels[size_t(i) + 1].borrowed = level->rawData();
}

oxMipMapImageCPULoadRequest::oxMipMapImageCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                         const oxMipMapImageHandler* handler)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy())
{
    setID(resourceId);
    // Without a handler the level list stays empty: execute then reads nothing and ends with
    // LS_DONE, and finalizing leaves the image as it is.
    if (handler)
        setHandler(*handler);
}

oxMipMapImageCPULoadRequest::~oxMipMapImageCPULoadRequest() = default;

void oxMipMapImageCPULoadRequest::setHandler(const oxMipMapImage& image)
{
    mHandler.setMipImageHandler(image);
    resetLevels();
}

void oxMipMapImageCPULoadRequest::setHandler(const oxMipMapImageHandler& handler)
{
    mHandler.setMipImageHandler(handler);
    resetLevels();
}

void oxMipMapImageCPULoadRequest::resetLevels()
{
    // Clearing first drops the buffers and borrowed pointers of the previous handler, which would
    // not match the new level sizes.
    mLevels.clear();
    mLevels.resize(size_t(mHandler.getLevelCount()));
}

oxRequestInterface::RequestCompareType oxMipMapImageCPULoadRequest::compare(oxRequestInterface* queued)
{
    return compareMipRequests(true, queued);
}

const char* oxMipMapImageCPULoadRequest::getData(int i) const
{
    // The index is not checked; it must be below getNbMipMaps.
    const Level& level = mLevels[size_t(i)];
    return level.borrowed ? level.borrowed : level.owned.get();
}

void oxMipMapImageCPULoadRequest::execute(oxRC_WorkingThreadContext*)
{
    for (size_t i = 0; i < mLevels.size(); ++i) {
        Level& level = mLevels[i];
        // Levels the image already had, or that an earlier run read, are skipped, so executing
        // again after a failure reads only what is still missing.
        if (level.borrowed || level.owned)
            continue;
        const oxImageHandler& source = mHandler.getLevel(int(i));
        // An empty level entry has nothing to read.
        if (source.getCPUSize() == 0 && source.getResourceFilePath().empty())
            continue;
        const int32_t status = oxReadResourceBlock(source.getResourceFilePath(), source.getStreamOffset(),
                                                   source.getCPUSize(), kSpareBytes, level.owned);
        // The first failure ends the loop and becomes the request's status; levels read before it
        // stay in the request.
        if (status != LS_DONE) {
            mStatus = status;
            return;
        }
    }
    mStatus = LS_DONE;
}

namespace {

// Installs data in the image unless it was resized meanwhile: data of
// another size would be read or written past its end.
void handOver(oxImage& image, std::unique_ptr<char[]>& data, uint64_t readSize)
{
    // release passes ownership to the image. On a mismatch the buffer stays with the request and
    // is freed with it: 64 x 64 RGBA pixels read as 16384 bytes are not installed in an image that
    // has since become 32 x 32, or 4096 bytes.
    if (data && image.byteSize() == readSize)
        image.replaceRawData(data.release());
}

} // namespace

bool oxMipMapImageCPULoadRequest::finalizeRequest(oxEngineInterface*)
{
    return oxCoreResourceRequestInterface::finalizeThroughEmitter(*this, true);
}

bool oxMipMapImageCPULoadRequest::finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool apply, bool)
{
    auto* image = dynamic_cast<oxMipMapImage*>(resource);
    // Returns true here as well, though nothing was installed; the buffers read stay with the
    // request.
    if (!image || !apply || mLevels.empty())
        return true;
    if (!mLevels[0].borrowed)
        handOver(*image, mLevels[0].owned, mHandler.getLevel(0).getCPUSize());
    // Bounded by both lists, since levels may have been added or removed after the handler was
    // copied. With 4 entries in the request and 5 levels in the image, levels 0 to 2 are served
    // and the last two are left alone.
    for (int i = 0; i < image->getMaxLevel() && size_t(i) + 1 < mLevels.size(); ++i) {
        Level& level = mLevels[size_t(i) + 1];
        const oxPointer<oxImage>& target = image->getMipMapImage(i);
        if (target && !level.borrowed)
            handOver(*target, level.owned, mHandler.getLevel(i + 1).getCPUSize());
    }
    // The borrowed arrays belong to the image, which may free them later, so the request forgets
    // them. getData then returns null for these levels and for those handed over.
    for (Level& level : mLevels)
        level.borrowed = nullptr;
    return true;
}

oxMipMapImageCPUDeleteRequest::oxMipMapImageCPUDeleteRequest()
    : oxRequestInterfaceForDynamicResource(nullptr, SchedulingPolicy())
{
    setRequestPriority(RequestPriority(0.0f, kDeletePriorityLevel));
}

oxMipMapImageCPUDeleteRequest::oxMipMapImageCPUDeleteRequest(oxMipMapImage* image,
                                                             oxResourceRequestClientInterface* client)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy())
{
    // Only the ID is taken from the image, which must not be null; no pointer is kept, and
    // finalizing works on the resource passed to it.
    setID(image->getResourceID());
    setRequestPriority(RequestPriority(0.0f, kDeletePriorityLevel));
}

oxMipMapImageCPUDeleteRequest::oxMipMapImageCPUDeleteRequest(uint64_t resourceId,
                                                             oxResourceRequestClientInterface* client)
    : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy())
{
    setID(resourceId);
    setRequestPriority(RequestPriority(0.0f, kDeletePriorityLevel));
}

oxRequestInterface::RequestCompareType oxMipMapImageCPUDeleteRequest::compare(oxRequestInterface* queued)
{
    return compareMipRequests(false, queued);
}

bool oxMipMapImageCPUDeleteRequest::finalizeRequest(oxEngineInterface*)
{
    return oxCoreResourceRequestInterface::finalizeThroughEmitter(*this, false);
}

bool oxMipMapImageCPUDeleteRequest::finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool, bool force)
{
    auto* image = dynamic_cast<oxMipMapImage*>(resource);
    if (!image)
        return true;
    // Pixels with no stream file, such as those built in memory, would be lost for good, so they
    // are kept unless force is set. The apply argument is not consulted.
    if (force || !image->getResourceFilePath().empty())
        image->replaceRawData(nullptr);
    // A level without a source of its own cannot come back; it is freed
    // only when it can be read back, or when forced, like the full size.
    for (const oxPointer<oxImage>& level : image->getMipMapImages())
        if (level && (force || !level->getResourceFilePath().empty()))
            level->replaceRawData(nullptr);
    return true;
}

} // namespace ox
