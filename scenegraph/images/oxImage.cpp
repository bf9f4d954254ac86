/*
 * Keeps an image as one raw byte array with a format, up to three bounds and a pixel quantity, and
 * streams, clones and compares it. Byte sizes come from ByteCount, which allocation, saving and
 * loading share, so the record length and the array length agree. The image owns its array, which
 * may be null while the pixels are out of memory; Clone and Save bring them back for the duration
 * of the call where they can. The request builders connect images to the dynamic loading system
 * once RegisterRequests has run.
 */
#include "scenegraph/images/oxImage.h"

#include "scenegraph/buffers/detail/oxBufferData.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/images/oxImageCPUDeleteRequest.h"
#include "scenegraph/images/oxImageCPULoadRequest.h"
#include "scenegraph/images/oxImageHandler.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxLog.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace ox {

OX_IMPLEMENT_RTTI(oxImage, "oxCore.oxImage", oxObject)
OX_IMPLEMENT_FACTORY(oxImage)

uint32_t oxImage::msImageID = 0;
// Zero means not assigned yet; UnregisterRequests refuses while it is zero.
uint32_t oxImage::msImageHandlerID = 0;

// Indexed by the format value, like the bytes-per-pixel table below, so the order of both must
// follow the enumeration. Entry 2, IT_DXT1, takes 0.5 bytes per pixel, so 64 x 64 pixels need 2048
// bytes.
const std::string oxImage::ms_akFormatName[IT_QUANTITY] = {
    "IT_RGB888",
    "IT_RGBA8888",
    "IT_DXT1",
    "IT_DXT1_ALPHA",
    "IT_DXT5",
    "IT_RGB5_A1",
    "IT_DEPTH16",
    "IT_DEPTH24",
    "IT_DEPTH32",
    "IT_CUBE_RGB888",
    "IT_CUBE_RGBA8888",
    "IT_RGB32F",
    "IT_RGBA32F",
    "IT_RGB16F",
    "IT_RGBA16F",
    "IT_RGB16I",
    "IT_RGBA16I",
    "IT_RGBA32I",
    "IT_RGBA16UI",
    "IT_RGBA32UI",
    "IT_INTENSITY8I",
    "IT_INTENSITY16I",
    "IT_INTENSITY16F",
    "IT_INTENSITY32F",
    "IT_RED8I",
    "IT_RED16I",
    "IT_RED32I",
    "IT_RED8UI",
    "IT_RED16UI",
    "IT_RED32UI",
    "IT_RED8UI_NORMALIZED",
    "IT_RED16UI_NORMALIZED",
    "IT_RED32UI_NORMALIZED",
    "IT_RED32F",
    "IT_JPG",
    "IT_PNG",
};

// Depth pixels are held as one 32-bit float whatever their nominal depth;
// DXT1 with alpha is counted at 0.75 as the stored files were sized.
const float oxImage::ms_aiBytesPerPixel[IT_QUANTITY] = {
    3, 4,  0.5f, 0.75f, 1, 2, 4, 4, 4, 3, 4, 12, 16, 6, 8, 6, 8, 16,
    8, 16, 1,    2,     2, 4, 1, 2, 4, 1, 2, 4,  1,  2, 4, 4, 1, 1,
};

namespace {

// One of the GetFormatName overloads returns a reference, so the name for unknown formats needs an
// object that outlives the call.
const std::string kNoFormatName;

// Images are held in one array with 32-bit sizes.
constexpr float kLargestByteCount = 2147483648.0f - 128.0f * 4;

} // namespace

oxImage::oxImage() = default;

// Takes ownership of data, which must come from new[] or be null; with null, AllocateData can
// supply the array later.
oxImage::oxImage(FormatMode format, int width, unsigned char* data, const char* name)
{
    init(format, 1, width, 1, 1, data, name);
}

oxImage::oxImage(FormatMode format, int width, int height, unsigned char* data, const char* name)
{
    init(format, 2, width, height, 1, data, name);
}

oxImage::oxImage(FormatMode format, int width, int height, int depth, unsigned char* data, const char* name)
{
    init(format, 3, width, height, depth, data, name);
}

// Bounds are taken as given, while SetBound counts values below 1 as 1 in the quantity. A 4 x 3
// image arrives here with depth 1 and gets quantity 12.
void oxImage::init(FormatMode format, int dimension, int width, int height, int depth, unsigned char* data,
                   const char* name)
{
    mFormat = format;
    mDimension = dimension;
    mBound[0] = width;
    mBound[1] = height;
    mBound[2] = depth;
    mQuantity = int32_t(int64_t(width) * height * depth);
    mData = data;
    mName = name ? name : "";
}

oxImage::~oxImage()
{
    delete[] mData;
}

const std::string& oxImage::GetFormatName() const
{
    return mFormat >= 0 && mFormat < IT_QUANTITY ? ms_akFormatName[mFormat] : kNoFormatName;
}

std::string oxImage::GetFormatName(int format)
{
    return format >= 0 && format < IT_QUANTITY ? ms_akFormatName[format] : kNoFormatName;
}

float oxImage::GetBytesPerPixel(int format)
{
    return format >= 0 && format < IT_QUANTITY ? ms_aiBytesPerPixel[format] : 0.0f;
}

int oxImage::GetBound(int i) const
{
    assert(i >= 0 && i < 3);
    return mBound[i];
}

// Updates the dimension and quantity but leaves the pixel array alone, so set the bounds before
// AllocateData. Setting bound 1 to 8 on a one-dimensional image of width 4 gives dimension 2 and
// quantity 32.
void oxImage::SetBound(int i, int value)
{
    // The assert vanishes in NDEBUG builds, so callers must keep i within 0 to 2 themselves.
    assert(i >= 0 && i < 3);
    mBound[i] = value;
    // The dimension only grows here; setting a bound back to 1 does not lower it.
    mDimension = std::max(mDimension, i + 1);
    int64_t quantity = 1;
    for (int32_t bound : mBound)
        quantity *= std::max(bound, 1);
    mQuantity = int32_t(std::min<int64_t>(quantity, INT32_MAX));
}

// Returns 0 for an empty quantity or unknown format and -1 for an image too large to hold.
// Fractions are cut off: 5 pixels of IT_DXT1 make 2.5 and count as 2 bytes.
int64_t oxImage::ByteCount(int quantity, int format)
{
    const float bytesPerPixel = GetBytesPerPixel(format);
    if (quantity <= 0 || bytesPerPixel <= 0.0f)
        return 0;
    const float product = float(quantity) * bytesPerPixel;
    // The spare bytes must fit too; the conversion to int would be undefined past it.
    if (!(product < kLargestByteCount))
        return -1;
    return int64_t(int32_t(product));
}

// An oversized image also yields 0 here; only ByteCount tells it apart from an empty one.
uint32_t oxImage::byteSize() const
{
    return uint32_t(std::max<int64_t>(ByteCount(mQuantity, mFormat), 0));
}

// Does nothing when an array exists, whatever its size. The new bytes are uninitialised, and 4
// spare bytes follow the pixels.
void oxImage::AllocateData()
{
    if (!mData)
        mData = new unsigned char[size_t(byteSize()) + 4];
}

// Takes ownership of data and frees the previous array; null just frees it. Passing the current
// array again must not delete it, hence the comparison.
void oxImage::replaceRawData(char* data)
{
    if (reinterpret_cast<unsigned char*>(data) != mData)
        delete[] mData;
    mData = reinterpret_cast<unsigned char*>(data);
}

// The caller provides room for mQuantity colors. They stay untouched when there are no pixels or
// the format is not one of those handled below.
void oxImage::CopyRGBA(Wm4::ColorRGBA* colors) const
{
    if (!mData || !colors)
        return;
    // About 1/255, so a byte of 255 maps to 1.
    constexpr float kScale = 0.003921569f;
    const int count = mQuantity;
    if (mFormat == IT_RGB888) {
        for (int i = 0; i < count; ++i) {
            const unsigned char* p = mData + 3 * size_t(i);
            colors[i] = Wm4::ColorRGBA(p[0] * kScale, p[1] * kScale, p[2] * kScale, 1.0f);
        }
    } else if (mFormat == IT_RGBA8888) {
        for (int i = 0; i < count; ++i) {
            const unsigned char* p = mData + 4 * size_t(i);
            colors[i] = Wm4::ColorRGBA(p[0] * kScale, p[1] * kScale, p[2] * kScale, p[3] * kScale);
        }
    } else if (IsDepthImage()) {
        for (int i = 0; i < count; ++i) {
            float depth = 0;
            // Copying the bytes avoids reading a float through an unsigned char array, which C++
            // aliasing rules do not allow.
            std::memcpy(&depth, mData + 4 * size_t(i), 4);
            colors[i] = Wm4::ColorRGBA(depth, depth, depth, 1.0f);
        }
    }
}

oxDynamicLoadingResourceHandler* oxImage::createHandler() const
{
    return new oxImageHandler(*this);
}

bool oxImage::RegisterRequests()
{
    // Both ids are drawn together on the first call, so testing one is enough. They survive
    // UnregisterRequests, and a later registration reuses them.
    if (msImageID == 0) {
        msImageID = GetNextResourceIdentifier();
        msImageHandlerID = GetNextHandlerIdentifier();
    }
    // Two builders work from a resource id and two from a resource object.
    return RegisterCPURequestBuilder(msImageHandlerID, &CreateImageCPULoadRequest, &CreateImageCPUDeleteRequest,
                                     &CreateImageCPULoadRequestResource, &CreateImageCPUDeleteRequestResource);
}

bool oxImage::UnregisterRequests()
{
    return msImageHandlerID != 0 && UnregisterRequestBuilder(msImageHandlerID);
}

oxRequestInterfaceForDynamicResource* oxImage::CreateImageCPULoadRequest(uint64_t resourceId,
                                                                         oxResourceRequestClientInterface* client,
                                                                         const oxDynamicLoadingResourceHandler* handler)
{
    // A handler of another type becomes null in the cast and is passed on as null.
    return new oxImageCPULoadRequest(resourceId, client, dynamic_cast<const oxImageHandler*>(handler));
}

oxRequestInterfaceForDynamicResource* oxImage::CreateImageCPUDeleteRequest(uint64_t resourceId,
                                                                           oxResourceRequestClientInterface* client,
                                                                           const oxDynamicLoadingResourceHandler*)
{
    return new oxImageCPUDeleteRequest(resourceId, client);
}

oxRequestInterfaceForDynamicResource*
oxImage::CreateImageCPULoadRequestResource(oxDynamicLoadingResource* resource, oxResourceRequestClientInterface* client)
{
    auto* image = dynamic_cast<oxImage*>(resource);
    // A resource that is not an image yields no request, so callers must expect null.
    return image ? new oxImageCPULoadRequest(image, client) : nullptr;
}

oxRequestInterfaceForDynamicResource*
oxImage::CreateImageCPUDeleteRequestResource(oxDynamicLoadingResource* resource,
                                             oxResourceRequestClientInterface* client)
{
    auto* image = dynamic_cast<oxImage*>(resource);
    return image ? new oxImageCPUDeleteRequest(image, client) : nullptr;
}

// Compares pixels with a tolerance of 2 per byte: 100 and 102 match, 100 and 103 do not. The
// relation is therefore not transitive and must not serve as a key for grouping.
bool oxImage::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxObject::Equals(other))
        return false;
    const auto* image = static_cast<const oxImage*>(other);
    if (mFormat != image->mFormat || mDimension != image->mDimension || mQuantity != image->mQuantity)
        return false;
    const uint32_t bytes = byteSize();
    if (bytes == 0)
        return true;
    // With one array missing the images differ; with both missing they match. Nothing is loaded
    // for the comparison.
    if (!mData || !image->mData)
        return mData == image->mData;
    for (uint32_t i = 0; i < bytes; ++i)
        if (std::abs(int(mData[i]) - int(image->mData[i])) > 2)
            return false;
    return true;
}

// Creates the target when it is null and otherwise fills the given one, which must be an oxImage
// or derived from it.
bool oxImage::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxImage;
    else if (!target->IsDerived(TYPE))
        return false;
    return cloneImagePart(*static_cast<oxImage*>(target));
}

bool oxImage::cloneImagePart(oxImage& clone) const
{
    oxRttiInterface* asTarget = &clone;
    oxObject::Clone(asTarget);
    clone.mFormat = mFormat;
    clone.mDimension = mDimension;
    clone.mQuantity = mQuantity;
    std::copy(std::begin(mBound), std::end(mBound), std::begin(clone.mBound));

    // Pixels out of core are read back for the copy and dropped again.
    auto* self = const_cast<oxImage*>(this);
    // Recorded before loading, so that pixels which were already in memory are not dropped at the
    // end.
    const bool wasResident = isCPUResident();
    if (!wasResident)
        oxRendererInterface::LoadCPUData(self);
    // Stays null when no pixels could be had; the clone then loses any array it held.
    unsigned char* data = nullptr;
    if (mData) {
        // Arrays handed in by callers need not have the spare bytes.
        data = new unsigned char[size_t(byteSize()) + 4]();
        std::memcpy(data, mData, byteSize());
    }
    clone.replaceRawData(reinterpret_cast<char*>(data));
    if (!wasResident)
        oxRendererInterface::DeleteCPUData(self, false);
    return true;
}

int64_t oxImage::GetDiskUsed(const oxBaseStream& stream) const
{
    // The 24 bytes are the six 32-bit fields that saveImagePart writes before the pixels: format,
    // dimension, three bounds and quantity. A change to that list must be made here and in
    // loadImagePart too.
    return oxObject::GetDiskUsed(stream) + 24 + int(byteSize());
}

void oxImage::Save(oxBaseStream& stream) const
{
    saveImagePart(stream);
}

void oxImage::saveImagePart(oxBaseStream& stream) const
{
    auto* self = const_cast<oxImage*>(this);
    const bool wasResident = isCPUResident();
    oxRendererInterface::LoadCPUData(self);

    oxObject::Save(stream);
    stream.Write(int32_t(mFormat));
    stream.Write(mDimension);
    stream.Write(mBound[0]);
    stream.Write(mBound[1]);
    stream.Write(mBound[2]);
    // The quantity and the pixel bytes are always written, so that the
    // record is the one that Load and GetDiskUsed count; missing pixels
    // become zeros.
    stream.Write(mQuantity);
    const uint32_t bytes = byteSize();
    // Pixels the resource controller released stay out of memory (the CPU
    // load leaves controlled images alone): the save reads them from their
    // recorded source for itself.
    std::unique_ptr<char[]> readBack;
    const char* pixels =
        mData ? reinterpret_cast<const char*>(mData) : detail::readBackDataBlock(*this, bytes, readBack);
    if (pixels || bytes == 0) {
        // Called with the stream at the first pixel byte, the same place where loadImagePart calls
        // it.
        self->storeStreamInfo(stream);
        stream.Write(int(bytes), pixels);
    } else {
        // Pixels with a source that cannot be read are lost and fail the
        // save; an image that never had pixels loses nothing. Either way the
        // record stays the one that Load and GetDiskUsed count.
        if (!getResourceFilePath().empty()) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "oxImage::Save: the pixels of image \"" << mName << "\" could not be read back from \""
                << getResourceFilePath() << "\"; zeros written";
            stream.setStreamError();
        } else {
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
                << "oxImage::Save: image \"" << mName << "\" has no pixels in memory; zeros written";
        }
        // Writes the zeros in blocks of at most 65536 bytes instead of allocating the full size:
        // 150000 bytes go out as 65536, 65536 and 18928. This branch has bytes above 0, so the
        // block is never empty and the loop ends.
        const std::vector<char> zeros(std::min<size_t>(bytes, 1 << 16), 0);
        for (int64_t left = bytes; left > 0; left -= int64_t(zeros.size()))
            stream.Write(int(std::min<int64_t>(left, int64_t(zeros.size()))), zeros.data());
    }

    // Drops only pixels that this save brought into memory.
    if (!wasResident && getResourceState() != DRS_CONTROLLED && isCPUResident())
        oxRendererInterface::DeleteCPUData(self, false);
}

void oxImage::Load(oxBaseStream& stream, oxLink* link)
{
    loadImagePart(stream, link);
}

void oxImage::loadImagePart(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    replaceRawData(nullptr);

    // Starts as an invalid format, for which ByteCount gives 0 bytes.
    int32_t format = IT_QUANTITY;
    stream.Read(format);
    stream.Read(mDimension);
    stream.Read(mBound[0]);
    stream.Read(mBound[1]);
    stream.Read(mBound[2]);
    int32_t quantity = 0;
    stream.Read(quantity);
    mFormat = FormatMode(format);
    // Stays 0 until the size checks pass, so the early returns below leave an image with no pixel
    // bytes.
    mQuantity = 0;
    if (stream.HasReadFailed())
        return;

    // A damaged or hostile record may declare any size: nothing is
    // allocated for more bytes than the stream still holds.
    const int64_t bytes = ByteCount(quantity, format);
    if (bytes < 0) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "oxImage: image \"" << mName << "\" of " << std::to_string(quantity)
            << " pixels refused: images hold less than 2 GiB";
        stream.setStreamError();
        return;
    }
    if (!stream.CheckRemaining(bytes, 1))
        return;
    // A negative quantity gave 0 bytes above and is stored as an empty image.
    mQuantity = std::max(quantity, 0);

    storeStreamInfo(stream);
    if (hasToLoad()) {
        // A failed allocation does not throw: the pixels are skipped, the quantity is kept and
        // mData stays null.
        mData = new (std::nothrow) unsigned char[size_t(bytes) + 4];
        if (mData) {
            stream.Read(int(bytes), reinterpret_cast<char*>(mData));
            std::memset(mData + bytes, 0, 4);
        } else {
            stream.Skip(uint64_t(bytes));
        }
    } else {
        // The bytes must be passed over even when they are not wanted, or the next read would
        // start inside the pixels.
        stream.Skip(uint64_t(bytes));
    }
    // A record cut short in the pixels is discarded whole, and the return keeps the image out of
    // the catalog.
    if (stream.HasReadFailed()) {
        replaceRawData(nullptr);
        mQuantity = 0;
        return;
    }
    // The first image of a name is the one the catalog gives; textures of the
    // stream bind to the last image of their name read before them.
    stream.GetImgCatalog().Insert(this);
    stream.noteImageRead(this);
}

} // namespace ox
