/*
 * Provides a drawable leaf and small metadata objects that take part in the whole stream cycle,
 * helpers that save and load complete streams in memory, and writers that lay out spatial records
 * by hand for older versions. On save the leaf registers its buffer and writes a link to it; on
 * load the link is only noted, and the later Link call turns it into a pointer. Load must read
 * fields in the order Save writes them, and GetDiskUsed must count the same fields. The factories
 * have to be registered before a stream holding these classes is loaded.
 */
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"

#include <cmath>
#include <cstring>

namespace ox::test {

int oxTestLeaf::sLive = 0;

OX_IMPLEMENT_RTTI(oxTestLeaf, "oxTest.oxTestLeaf", oxRenderableSpatial)
OX_IMPLEMENT_FACTORY(oxTestLeaf)

oxTestLeaf::~oxTestLeaf() = default;

void oxTestLeaf::setBuffer(oxVertexBuffer* buffer)
{
    // Null drops the buffer but keeps the current model bound, so a bound given through
    // setModelBound stays in force.
    mBuffer = buffer;
    if (buffer)
        mModelBound.computeFromData(buffer);
}

uint32_t oxTestLeaf::setDirtyDown(bool all)
{
    // The flags are OR-ed in, so the returned set also holds marks left by earlier calls.
    orFlags(all ? uint32_t(SF_WORLD_BOUND) : uint32_t(SF_WORLD_DATA | SF_GEOMETRY));
    return getDirtinessFlags();
}

void oxTestLeaf::UpdateWorldBound()
{
    ++mBoundUpdates;
    mModelBound.transformBy(getWorldTransform(), editWorldBound());
}

void oxTestLeaf::GetVisibleSet(oxCuller& culler, bool, bool)
{
    // The leaf inserts itself untested and ignores both flags, so a bound test has to happen
    // before this call.
    culler.Insert(this);
}

void oxTestLeaf::Load(oxBaseStream& stream, oxLink* link)
{
    oxRenderableSpatial::Load(stream, link);
    stream.Read(mName);
    // The test record keeps its model bound as plain floats at every version.
    Wm4::Vector3<float> extent, center;
    stream.Read(extent);
    stream.Read(center);
    mModelBound.setBoxExtent(extent);
    mModelBound.setCenter(center);
    // What is read here is a link id in pointer form, not a usable object: it must not be
    // dereferenced and is only noted on the link until Link resolves it.
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    stream.addObjectReference(link, id);
}

void oxTestLeaf::Link(oxBaseStream& stream, oxLink* link)
{
    // The base class goes first, as in Load, so references are resolved in the order they were
    // added.
    oxRenderableSpatial::Link(stream, link);
    mBuffer = stream.ResolveLink<oxVertexBuffer>(link);
}

bool oxTestLeaf::Register(oxBaseStream& stream) const
{
    // When the base class answers false, the buffer is not registered through this leaf either.
    if (!oxRenderableSpatial::Register(stream))
        return false;
    if (mBuffer)
        mBuffer->Register(stream);
    return true;
}

void oxTestLeaf::Save(oxBaseStream& stream) const
{
    oxRenderableSpatial::Save(stream);
    stream.Write(mName);
    stream.Write(mModelBound.getExtent());
    stream.Write(mModelBound.getCenter());
    stream.Write(static_cast<const oxRttiInterface*>(mBuffer.get()));
}

int64_t oxTestLeaf::GetDiskUsed(const oxBaseStream& stream) const
{
    // Name length (4), name characters, six bound floats (24) and the buffer link (8): a leaf
    // named "leaf" adds 4 + 4 + 24 + 8 = 40 bytes to the base part.
    return oxRenderableSpatial::GetDiskUsed(stream) + 4 + int(mName.size()) + 24 + 8;
}

bool oxTestLeaf::Equals(const oxRttiInterface* other) const
{
    if (!oxRenderableSpatial::Equals(other) || !other->IsDerived(TYPE))
        return false;
    const oxTestLeaf* leaf = static_cast<const oxTestLeaf*>(other);
    if (leaf->mName != mName || (leaf->mBuffer == nullptr) != (mBuffer == nullptr))
        return false;
    // Buffers are compared through their own Equals, not by address, so a reloaded leaf can match
    // its source. The check above ensures that both leaves have a buffer or neither has. The model
    // bound takes no part.
    return !mBuffer || mBuffer->Equals(leaf->mBuffer.get());
}

// Every id other than 1, 3 and 7 gets the last name. Factories are registered by name, so a
// further id needs its own case here or it would share the name of -3.
template <int Id>
const oxRtti oxTestMetadata<Id>::TYPE(Id == 1   ? "oxTest.oxTestMetadataA"
                                      : Id == 3 ? "oxTest.oxTestMetadataB"
                                      : Id == 7 ? "oxTest.oxTestMetadataDecal"
                                                : "oxTest.oxTestMetadataC",
                                      &oxMetadataInterface::TYPE);

template <int Id>
oxRttiInterface* oxTestMetadata<Id>::Factory(oxBaseStream& stream)
{
    oxTestMetadata* metadata = new oxTestMetadata;
    metadata->Load(stream, new oxLink(metadata));
    return metadata;
}

template <int Id>
void oxTestMetadata<Id>::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    stream.Read(mValue);
}

template <int Id>
void oxTestMetadata<Id>::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    stream.Write(mValue);
}

// The static member and the stream methods are defined in this source file, so other sources can
// link only against the ids instantiated here.
template class oxTestMetadata<1>;
template class oxTestMetadata<3>;
template class oxTestMetadata<-3>;
template class oxTestMetadata<7>;

void ensureSceneTestFactories()
{
    ensureTestFactories();
    oxTestLeaf::RegisterFactory();
    oxTestMetadataA::RegisterFactory();
    oxTestMetadataB::RegisterFactory();
    oxTestMetadataC::RegisterFactory();
}

std::vector<char> saveStream(const std::vector<oxRttiInterface*>& topLevel, uint32_t version, bool* ok)
{
    oxFileStream stream(64);
    stream.SetVersion(oxStreamVersion::fromPacked(version));
    for (oxRttiInterface* object : topLevel)
        stream.InsertTopLevel(object);
    oxTestMemoryDevice device;
    const bool saved = stream.Save(device, "scene.veb", false);
    if (ok)
        *ok = saved;
    return saved ? device.bytes() : std::vector<char>();
}

bool loadStream(const std::vector<char>& bytes, std::vector<oxPointer<oxObject>>& topLevel, const std::string& fileName)
{
    oxFileStream stream(64);
    oxTestMemoryDevice device(bytes);
    const bool ok = stream.Load(device, fileName);
    // Objects are appended whatever Load answered, and topLevel is not cleared first. The counted
    // pointers keep them alive once the local stream is gone.
    for (int i = 0; i < stream.GetObjectCount(); ++i)
        topLevel.emplace_back(oxStaticCast<oxObject>(stream.GetObjectAt(i)));
    return ok;
}

// Writes 63 bytes: nine floats of an identity rotation by rows, the translation, three ones, then
// three flag bytes. The first flag is 1 only for a zero translation, so it has to be derived from
// the same vector.
void writeTransform(oxTestRecordWriter& w, const Wm4::Vector3<float>& translate)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            w.f32(row == col ? 1.0f : 0.0f);
    for (int i = 0; i < 3; ++i)
        w.f32(translate[i]);
    for (int i = 0; i < 3; ++i)
        w.f32(1.0f);
    const bool identity = translate == Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    w.u8(identity ? 1 : 0);
    w.u8(1);
    w.u8(1);
}

void writeSpatialPart(oxTestRecordWriter& w, const oxTestSpatialFields& fields)
{
    // Versions are packed with the major number above the low 16 bits: 0x6001C is 6.28 and 0x5000C
    // is 5.12.
    const uint32_t version = w.version();
    w.objectPart(fields.name, {});
    writeTransform(w, fields.translate);
    writeTransform(w, fields.translate);
    w.i32(fields.cullingMode);
    if (version >= 0x6001C) {
        // The box has half-extents equal to the radius, and the leading float is its
        // half-diagonal: radius 1 gives 1.732 followed by (1, 1, 1).
        w.f32(fields.sphereRadius * std::sqrt(3.0f));
        for (int i = 0; i < 3; ++i)
            w.f32(fields.sphereRadius);
        for (int i = 0; i < 3; ++i)
            w.f32(fields.translate[i]);
    } else if (version >= 0x60006) {
        w.u8(1);
        for (int i = 0; i < 3; ++i)
            w.f32(fields.translate[i]);
        w.f32(fields.sphereRadius);
    } else {
        w.u8(0);
        w.u8(0);
        w.u64(fields.legacyBound);
        w.i32(int32_t(fields.globalStates.size()));
        for (uint64_t id : fields.globalStates)
            w.u64(id);
    }
    if (version < 0x5000C)
        w.i32(0);
    if (version <= 0x50000)
        w.f32(0.0f);
    if (version >= 0x50001 && version <= 0x5000C) {
        // This form has ten slots and no count: two links are followed by eight zeros, and links
        // past the tenth are not written. Later versions write a count instead, and versions up to
        // 5.00 get no metadata links at all.
        for (size_t i = 0; i < 10; ++i)
            w.u64(i < fields.metadata.size() ? fields.metadata[i] : 0);
    } else if (version > 0x5000C) {
        w.u32(uint32_t(fields.metadata.size()));
        for (uint64_t id : fields.metadata)
            w.u64(id);
    }
}

oxPointer<oxVertexBuffer> makePositionBuffer(const std::vector<Wm4::Vector3<float>>& points)
{
    oxAttributes attributes;
    attributes.SetPositionChannels(3);
    oxPointer<oxVertexBuffer> buffer = new oxVertexBuffer(attributes, int(points.size()));
    const int stride = attributes.GetChannelQuantityByte();
    const int offset = attributes.GetPositionOffsetByte();
    // Copying 12 bytes relies on Vector3<float> being three packed floats. Stride and offset come
    // from the attributes, so the loop does not assume where positions lie.
    for (size_t i = 0; i < points.size(); ++i)
        std::memcpy(buffer->getDataByte() + i * size_t(stride) + size_t(offset), &points[i], 12);
    return buffer;
}

} // namespace ox::test
