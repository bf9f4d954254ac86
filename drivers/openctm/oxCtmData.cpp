/*
 * Writes a mesh's two buffers as a length-prefixed OpenCTM payload and reads them back. Sizing and
 * saving both go through compress(), whose result is kept in mImage, so the size announced and the
 * bytes written come from the same image. Register drops that image and therefore has to run
 * before the sizing and the writing of a save. Loading decodes at once, unless a loader is
 * registered for the type: it then takes over the payload.
 */
#include "drivers/openctm/oxCtmData.h"

#include "drivers/openctm/detail/CtmVezConvert.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/stream/oxDataStreamLoader.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include <iostream>

namespace ox {

OX_IMPLEMENT_RTTI(oxCtmData, "oxCore.oxCtmData", oxObject)
OX_IMPLEMENT_FACTORY(oxCtmData)

namespace {

// Above 6.08: the uncompressed size and the texture floats lead the payload.
bool hasPayloadHeader(const oxBaseStream& stream)
{
    // The major number sits above the low 16 bits: 0x60009 is 6.09, and 6.30 is 0x6001E.
    return stream.IsVersionAtLeast(0x60009);
}

} // namespace

oxCtmData::oxCtmData() = default;

oxCtmData::~oxCtmData()
{
    mVertexBuffer = nullptr;
    mIndexBuffer = nullptr;
}

void oxCtmData::setVertexBuffer(oxVertexBuffer* buffer)
{
    // The same pointer keeps the image, so a geometry can hand over its buffers before each save
    // step without a second compression. Edits inside a buffer go unnoticed here; Register covers
    // them.
    if (buffer != mVertexBuffer.get())
        mImageReady = false;
    mVertexBuffer = buffer;
}

void oxCtmData::setIndexBuffer(oxIndexBuffer* buffer)
{
    if (buffer != mIndexBuffer.get())
        mImageReady = false;
    mIndexBuffer = buffer;
}

bool oxCtmData::setNbFloatsForTextureChannels(int count)
{
    if (count != 1 && count != 2)
        return false;
    // Narrowed only after the check: 257 would otherwise become 1.
    mFloatsPerTexCoord = uint8_t(count);
    mImageReady = false;
    return true;
}

void oxCtmData::compress() const
{
    if (mImageReady)
        return;
    // Set before the work, so an empty or failed result is kept too: a second call neither tries
    // nor logs again.
    mImageReady = true;
    mImage.clearBuffer();
    mBufferSize = 0;
    mFailed = false;
    // A null buffer is only reported here; unreadable() then sends it down the failure path.
    if (!mIndexBuffer)
        std::cout << "Index buffer is null" << std::endl;
    if (!mVertexBuffer)
        std::cout << "Vertex buffer is null" << std::endl;
    // A mesh without a triangle draws nothing and has nothing to compress:
    // its record holds an empty image, which reads back as an empty mesh.
    if (mIndexBuffer && mVertexBuffer &&
        (mIndexBuffer->GetIndexQuantity() < 3 || mVertexBuffer->GetVertexQuantity() < 1))
        return;
    const auto unreadable = [](const oxDynamicLoadingResource* buffer) {
        return !buffer || (!buffer->isCPUResident() && buffer->getResourceFilePath().empty());
    };
    const bool lost = unreadable(mIndexBuffer.get()) || unreadable(mVertexBuffer.get());
    if (!lost && oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(mIndexBuffer.get(), mVertexBuffer.get(), mImage,
                                                               oxCtm::CtmVezConvert::CompressionMethod(mMethod), mLevel,
                                                               mFloatsPerTexCoord)) {
        mBufferSize = int32_t(mImage.getBufferSizeInBytes());
        return;
    }
    // Clears what a failed conversion left, to agree with mBufferSize, still 0 from above.
    mImage.clearBuffer();
    mFailed = true;
    oxLogObject(oxLogType::WARNING, "", oxLog::msInstance, nullptr)
        << "A mesh of " << (mVertexBuffer ? mVertexBuffer->GetVertexQuantity() : 0) << " vertices and "
        << (mIndexBuffer ? mIndexBuffer->GetIndexQuantity() / 3 : 0) << " triangles could not be compressed: "
        << (lost ? "its data is neither in memory nor in a file to read it back from"
                 : "its data could not be read back, or OpenCTM refused it");
}

int64_t oxCtmData::getDiskData(const oxBaseStream& stream) const
{
    compress();
    // Must match saveData: 4 bytes of uncompressed size, 1 of texture floats and 4 of length make
    // 9. A 1000-byte image takes 1009 bytes in 6.30 and 1004 in 5.20.
    return int64_t(mBufferSize) + (hasPayloadHeader(stream) ? 9 : 4);
}

void oxCtmData::saveData(oxBaseStream& stream) const
{
    compress();
    if (hasPayloadHeader(stream)) {
        // oxCtmStreamLoader reads this sum as the memory estimate of the mesh.
        const uint32_t uncompressed =
            (mIndexBuffer ? mIndexBuffer->getCPUSize() : 0) + (mVertexBuffer ? mVertexBuffer->getCPUSize() : 0);
        stream.Write(uncompressed);
        stream.Write(mFloatsPerTexCoord);
    }
    stream.Write(mBufferSize);
    if (mBufferSize > 0)
        stream.Write(mBufferSize, mImage.getData());
    // A record without its mesh would load as an empty shape: the save fails instead.
    if (mFailed)
        stream.setStreamError();
}

void oxCtmData::loadData(oxBaseStream& stream, oxLink* link)
{
    // Data made for an inline payload has no buffers yet; decoding fills the
    // ones the geometry will share.
    if (!mIndexBuffer)
        setIndexBuffer(new oxIndexBuffer);
    if (!mVertexBuffer)
        setVertexBuffer(new oxVertexBuffer);
    // oxCtmStreamLoader reads the same header and length fields itself, so a change to the layout
    // below has to be made there as well.
    if (oxDataStreamLoader* loader = stream.getStreamLoader(&TYPE)) {
        // The loader refuses a size the stream cannot hold, before allocating.
        if (!loader->onLoadData(this, stream, link))
            stream.setStreamError();
        return;
    }
    if (hasPayloadHeader(stream)) {
        uint32_t uncompressed = 0;
        stream.Read(uncompressed);
        stream.Read(mFloatsPerTexCoord);
        // The conversion accepts only 1 or 2, so any other value from the stream becomes 2.
        if (mFloatsPerTexCoord != 1 && mFloatsPerTexCoord != 2)
            mFloatsPerTexCoord = 2;
    }
    int32_t size = 0;
    stream.Read(size);
    // The size now comes from the stream while mImage does not hold its bytes: the next save has
    // to compress afresh.
    mImageReady = false;
    // The size is the stream's word: nothing is allocated before the bytes are known to be there.
    if (stream.HasReadFailed() || size < 0 || !stream.CheckRemaining(size, 1)) {
        stream.setStreamError();
        return;
    }
    mBufferSize = size;
    // An empty mesh was saved as an empty image.
    if (size == 0)
        return;
    // Local, so the compressed bytes are freed once the buffers are filled.
    oxCtm::CtmBuffer image;
    if (!image.setCharData(uint64_t(size), nullptr)) {
        stream.setStreamError();
        return;
    }
    stream.Read(size, image.editData());
    if (stream.HasReadFailed())
        return;
    oxProgressNotifierInterface* notifier = stream.getNotifierInterface();
    oxCtm::CtmVezConvert::LoadGeometryFromCtmBufferCtx record{&image, notifier};
    if (!oxCtm::CtmVezConvert::LoadGeometryFromCtmBuffer(record, mIndexBuffer.get(), mVertexBuffer.get(),
                                                         mFloatsPerTexCoord) &&
        (!notifier || !notifier->shouldCancel()))
        std::cerr << "An error occurred while loading geometry from CTM buffer." << std::endl;
}

void oxCtmData::Load(oxBaseStream& stream, oxLink* link)
{
    // New buffers, so that decoding cannot overwrite ones shared with another object.
    setIndexBuffer(new oxIndexBuffer);
    setVertexBuffer(new oxVertexBuffer);
    oxObject::Load(stream, link);
    loadData(stream, link);
}

bool oxCtmData::Register(oxBaseStream& stream) const
{
    // The buffers' contents may have changed behind unchanged pointers.
    mImageReady = false;
    return oxObject::Register(stream);
}

void oxCtmData::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    saveData(stream);
}

int64_t oxCtmData::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxObject::GetDiskUsed(stream) + getDiskData(stream);
}

bool oxCtmData::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxObject::Equals(other);
}

bool oxCtmData::Clone(oxRttiInterface*& target) const
{
    // A given target must be of this type or derived from it; a null one is created here and
    // returned through the reference.
    if (!target)
        target = new oxCtmData;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxObject::Clone(target);
}

} // namespace ox
