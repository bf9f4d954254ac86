/*
 * Extends the plain image with a list of smaller levels and makes size, residency, streaming and
 * requests take them into account. Saving writes the image part, a level count and one reference
 * per entry; loading reads them in the same order and queues the references, which Link later
 * turns into pointers. Empty entries are allowed, so code that walks the levels has to test each
 * pointer. The static request functions pass their arguments on to the builders shared with other
 * CPU resources.
 */
#include "scenegraph/images/oxMipMapImage.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/images/oxMipMapImageCPUDeleteRequest.h"
#include "scenegraph/images/oxMipMapImageCPULoadRequest.h"
#include "scenegraph/images/oxMipMapImageHandler.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxMipMapImage, "oxCore.oxMipMapImage", oxImage)
OX_IMPLEMENT_FACTORY(oxMipMapImage)

uint32_t oxMipMapImage::msMipMapImageHandlerID = 0;

oxMipMapImage::oxMipMapImage() = default;

// The constructors pass null for the pixels, so a new image has a format and bounds but is not CPU
// resident until data is allocated or installed.
oxMipMapImage::oxMipMapImage(FormatMode format, int width, const char* name) : oxImage(format, width, nullptr, name)
{}

oxMipMapImage::oxMipMapImage(FormatMode format, int width, int height, const char* name)
    : oxImage(format, width, height, nullptr, name)
{}

oxMipMapImage::oxMipMapImage(FormatMode format, int width, int height, int depth, const char* name)
    : oxImage(format, width, height, depth, nullptr, name)
{}

oxMipMapImage::~oxMipMapImage() = default;

oxDynamicLoadingResourceHandler* oxMipMapImage::createHandler() const
{
    // Replaces the plain image handler, which describes a single block; the load request needs
    // size, offset and path for each level.
    return new oxMipMapImageHandler(*this);
}

uint32_t oxMipMapImage::getCPUSize() const
{
    // Summed in 64 bits and clamped, so a total above 32 bits reports UINT32_MAX instead of
    // wrapping to a small number. The call on each level is virtual, so a level that is itself
    // mip-mapped adds its own levels too.
    uint64_t size = byteSize();
    for (const oxPointer<oxImage>& level : mLevels)
        if (level)
            size += level->getCPUSize();
    return uint32_t(std::min<uint64_t>(size, UINT32_MAX));
}

bool oxMipMapImage::isCPUResident() const
{
    // One non-empty level without pixels makes the whole image non-resident, even when the
    // full-size pixels are in memory.
    if (!oxImage::isCPUResident())
        return false;
    for (const oxPointer<oxImage>& level : mLevels)
        if (level && !level->isCPUResident())
            return false;
    return true;
}

namespace {

using MipMapImageBuilders = detail::oxCPURequestBuilders<oxMipMapImage, oxMipMapImageCPULoadRequest,
                                                         oxMipMapImageCPUDeleteRequest, oxMipMapImageHandler>;

} // namespace

bool oxMipMapImage::RegisterRequests()
{
    // Zero means that no identifier has been taken yet. The identifier survives
    // UnregisterRequests, so registering again reuses it.
    if (msMipMapImageHandlerID == 0)
        msMipMapImageHandlerID = GetNextHandlerIdentifier();
    return MipMapImageBuilders::registerFor(msMipMapImageHandlerID);
}

bool oxMipMapImage::UnregisterRequests()
{
    return msMipMapImageHandlerID != 0 && UnregisterRequestBuilder(msMipMapImageHandlerID);
}

// The two functions that take an ID work from the handler's description alone; the two Resource
// variants further down start from the live object.
oxRequestInterfaceForDynamicResource*
oxMipMapImage::CreateMipmapImageCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                               const oxDynamicLoadingResourceHandler* handler)
{
    return MipMapImageBuilders::loadById(resourceId, client, handler);
}

oxRequestInterfaceForDynamicResource*
oxMipMapImage::CreateMipmapImageCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                 const oxDynamicLoadingResourceHandler* handler)
{
    return MipMapImageBuilders::deleteById(resourceId, client, handler);
}

oxRequestInterfaceForDynamicResource*
oxMipMapImage::CreateMipmapImageCPULoadRequestResource(oxDynamicLoadingResource* resource,
                                                       oxResourceRequestClientInterface* client)
{
    return MipMapImageBuilders::loadFor(resource, client);
}

oxRequestInterfaceForDynamicResource*
oxMipMapImage::CreateMipmapImageCPUDeleteRequestResource(oxDynamicLoadingResource* resource,
                                                         oxResourceRequestClientInterface* client)
{
    return MipMapImageBuilders::deleteFor(resource, client);
}

bool oxMipMapImage::Register(oxBaseStream& stream) const
{
    // Levels register before the image, and their results are ignored: the return value is the
    // image's own.
    for (const oxPointer<oxImage>& level : mLevels)
        if (level)
            level->Register(stream);
    return oxImage::Register(stream);
}

void oxMipMapImage::Save(oxBaseStream& stream) const
{
    saveImagePart(stream);
    stream.Write(int32_t(mLevels.size()));
    // Empty entries are written as null references, which keeps the count and the level positions
    // right when the stream is read back.
    for (const oxPointer<oxImage>& level : mLevels)
        stream.Write(static_cast<const oxRttiInterface*>(level.get()));
}

int64_t oxMipMapImage::GetDiskUsed(const oxBaseStream& stream) const
{
    // Four bytes for the count and eight per reference: three levels add 4 + 24 = 28 bytes. This
    // has to change along with Save.
    return oxImage::GetDiskUsed(stream) + 4 + 8 * int(mLevels.size());
}

void oxMipMapImage::Load(oxBaseStream& stream, oxLink* link)
{
    loadImagePart(stream, link);
    int32_t count = 0;
    stream.Read(count);
    // The count comes from the file, so it is checked against the remaining bytes, 8 per
    // reference, before it sizes the vector. On failure no reference is queued and the empty list
    // makes Link resolve none.
    if (!stream.CheckRemaining(count, 8)) {
        mLevels.clear();
        return;
    }
    mLevels.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxMipMapImage::Link(oxBaseStream& stream, oxLink* link)
{
    // References are resolved in the order Load queued them: the image part first, then the levels
    // by index. Changing one order without the other would attach the wrong objects.
    oxImage::Link(stream, link);
    // A level may itself be mip-mapped. A damaged stream whose levels lead
    // back to this image is refused by the load's owning-cycle check, with
    // its record, before the link pass: what arrives here closes no cycle.
    for (oxPointer<oxImage>& level : mLevels)
        level = stream.ResolveLink<oxImage>(link);
}

bool oxMipMapImage::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxImage::Equals(other);
}

bool oxMipMapImage::Clone(oxRttiInterface*& target) const
{
    // A null target receives a new mip-mapped image; an existing one must already be of this type,
    // which also makes the static_cast below valid.
    if (!target)
        target = new oxMipMapImage;
    else if (!target->IsDerived(TYPE))
        return false;
    return cloneImagePart(*static_cast<oxMipMapImage*>(target));
}

} // namespace ox
