/*
 * Holds the state annotations share, such as leaders, position, colour, metadata and children, and
 * copies, transforms and streams it. mType selects the concrete class when cloning, and as the
 * kind byte in the stream it tells loadSubAnnots which class to create. save, load and getDiskUsed
 * go through the same fields in the same order behind the same version checks, so a new field has
 * to go into all three. Children make these operations recursive, and loading limits the nesting
 * with ReadDepthGuard.
 */
#include "scenegraph/annotation/oxAnnotationInterface.h"

#include "scenegraph/annotation/detail/oxAnnotationStreamFailure.h"
#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <cmath>

namespace ox {

namespace {

constexpr uint32_t kVersion615 = 0x6000F;
constexpr uint32_t kVersion617 = 0x60011;
constexpr uint32_t kVersion622 = 0x60016;

// Fewest bytes of a child entry: its anchor and kind bytes.
constexpr uint64_t kSubAnnotEntryBytes = 2;

// Counts the guards alive on this thread, so loads on different threads do not add to each other's
// depth.
thread_local int tReadDepth = 0;

} // namespace

oxAnnotationInterface::ReadDepthGuard::ReadDepthGuard()
{
    ++tReadDepth;
}

// Counting down in the destructor restores the depth on every early return of the function holding
// the guard.
oxAnnotationInterface::ReadDepthGuard::~ReadDepthGuard()
{
    --tReadDepth;
}

// The guard that asks is itself counted: with a limit of n, n nested levels pass and level n + 1
// is refused.
bool oxAnnotationInterface::ReadDepthGuard::tooDeep() const
{
    // One guard is held per level of children being read.
    return tReadDepth > kMaxSubAnnotationDepth;
}

oxAnnotationInterface::oxAnnotationInterface(Type type) : mType(type)
{}

// mType is set in the initializer because the assignment used for the rest does not copy it.
oxAnnotationInterface::oxAnnotationInterface(const oxAnnotationInterface& other) : oxObject(other), mType(other.mType)
{
    *this = other;
}

oxAnnotationInterface& oxAnnotationInterface::operator=(const oxAnnotationInterface& other)
{
    if (this == &other)
        return *this;
    mName = other.mName;
    mLeaders = other.mLeaders;
    mMeasureLeaders = other.mMeasureLeaders;
    mPosition = other.mPosition;
    mColor = other.mColor;
    mFlags = other.mFlags;
    mMetadata = other.mMetadata;
    // Children are copied, never shared: the copy can be changed on its own.
    std::unique_ptr<SubAnnotList> children;
    // The new list is built aside and moved in at the end, so the old children live until the
    // copying is done, even when other is one of them.
    if (other.mSubAnnots) {
        children = std::make_unique<SubAnnotList>();
        children->reserve(other.mSubAnnots->size());
        for (const SubAnnot& entry : *other.mSubAnnots) {
            SubAnnot copy;
            copy.anchor = entry.anchor;
            // An entry without an annotation is still copied with its anchor, so entries keep
            // their places in the list.
            if (entry.annotation)
                copy.annotation = entry.annotation->cloneAnnotation();
            children->push_back(std::move(copy));
        }
    }
    mSubAnnots = std::move(children);
    return *this;
}

oxAnnotationInterface::~oxAnnotationInterface() = default;

// The casts rely on mType naming the object's real class, so a constructor must pass the matching
// type. A new type needs a case here and in CreateOfType; without one, the copy of a child has no
// annotation.
oxAnnotationInterface* oxAnnotationInterface::cloneAnnotation() const
{
    switch (mType) {
    case TYPE_TEXT:
        return new oxAnnotationText(static_cast<const oxAnnotationText&>(*this));
    case TYPE_RASTER:
        return new oxAnnotationRaster(static_cast<const oxAnnotationRaster&>(*this));
    default:
        return nullptr;
    }
}

// Takes an int so that a raw kind byte from a stream can be passed; the null result for an unknown
// one makes loadSubAnnots fail the stream.
oxAnnotationInterface* oxAnnotationInterface::CreateOfType(int type)
{
    switch (type) {
    case TYPE_TEXT:
        return new oxAnnotationText;
    case TYPE_RASTER:
        return new oxAnnotationRaster;
    default:
        return nullptr;
    }
}

Wm4::ColorRGB oxAnnotationInterface::getColorF() const
{
    return Wm4::ColorRGB(mColor[0] / 255.0f, mColor[1] / 255.0f, mColor[2] / 255.0f);
}

void oxAnnotationInterface::setColorF(const Wm4::ColorRGB& color)
{
    for (int i = 0; i < 3; ++i) {
        // Clamped first: outside [0, 1] the conversion to 8 bits is undefined.
        float channel = color[i] * 255.0f;
        channel = std::isnan(channel) ? 0.0f : std::fmin(std::fmax(channel, 0.0f), 255.0f);
        // The conversion truncates: 0.5 becomes 127.5 and is stored as 127.
        mColor[i] = static_cast<unsigned char>(channel);
    }
}

// The list is created on first edit, so an annotation without children holds only a null pointer.
oxAnnotationInterface::SubAnnotList& oxAnnotationInterface::editSubAnnots()
{
    if (!mSubAnnots)
        mSubAnnots = std::make_unique<SubAnnotList>();
    return *mSubAnnots;
}

const oxAnnotationInterface::SubAnnotList& oxAnnotationInterface::getSubAnnots() const
{
    // Built on first use and never destroyed before exit: no start-up or
    // shut-down step has to create or free it.
    static const SubAnnotList sEmpty;
    return mSubAnnots ? *mSubAnnots : sEmpty;
}

// References obtained from editSubAnnots dangle after this; getSubAnnots then returns the shared
// empty list.
void oxAnnotationInterface::removeSubAnnots()
{
    mSubAnnots.reset();
}

// Only this annotation's own geometry is changed; the entries in mSubAnnots are not visited.
void oxAnnotationInterface::transform(const oxGenericTransformation<float>& transformation)
{
    for (Leader& leader : mLeaders)
        leader.point = transformation.ApplyForward(leader.point, true);
    for (MeasureLeader& measure : mMeasureLeaders) {
        measure.a = transformation.ApplyForward(measure.a, true);
        measure.b = transformation.ApplyForward(measure.b, true);
        // The offset is a displacement, not a place, hence false where the points pass true.
        measure.offset = transformation.ApplyForward(measure.offset, false);
    }
    mPosition = transformation.ApplyForward(mPosition, true);
}

// Keeps the line each offset lies on and sets its length by projecting the vector from a to
// mPosition onto it. With a at the origin, offset (0, 2, 0) and mPosition (3, 5, 0), the direction
// is (0, 1, 0), the dot product 5 and the new offset (0, 5, 0). A negative product turns the
// offset round.
void oxAnnotationInterface::recomputeOffsetVectorLength()
{
    for (MeasureLeader& measure : mMeasureLeaders) {
        const float length = measure.offset.Length();
        Wm4::Vector3<float> direction;
        // The reciprocal of a tiny length such as 1e-39 overflows a float to infinity, so it is
        // tested as well as zero.
        if (length != 0.0f && std::isfinite(1.0f / length))
            direction = measure.offset * (1.0f / length);
        measure.offset = direction * (mPosition - measure.a).Dot(direction);
    }
}

// Leaders -------------------------------------------------------------------

int oxAnnotationInterface::Leader::getDiskUsed(const oxBaseStream& stream)
{
    // Three floats, plus one byte for the head from 6.22 on. load also uses this as the record
    // size when checking a count, so a value larger than what save writes could refuse a valid
    // stream.
    return stream.IsVersionAtLeast(kVersion622) ? 13 : 12;
}

void oxAnnotationInterface::Leader::save(oxBaseStream& stream) const
{
    stream.Write(point);
    if (stream.IsVersionAtLeast(kVersion622))
        stream.Write(uint8_t(head));
}

void oxAnnotationInterface::Leader::load(oxBaseStream& stream)
{
    stream.Read(point);
    // Older streams have no such byte and leave head as it was.
    if (stream.IsVersionAtLeast(kVersion622)) {
        uint8_t value = head;
        stream.Read(value);
        head = HeadType(value);
    }
}

int oxAnnotationInterface::MeasureLeader::getDiskUsed(const oxBaseStream& stream)
{
    // Three vectors of 12 bytes, plus the arrow direction byte.
    return stream.IsVersionAtLeast(kVersion622) ? 37 : 36;
}

void oxAnnotationInterface::MeasureLeader::save(oxBaseStream& stream) const
{
    stream.Write(a);
    stream.Write(b);
    stream.Write(offset);
    if (stream.IsVersionAtLeast(kVersion622))
        stream.Write(uint8_t(arrowDirection));
}

void oxAnnotationInterface::MeasureLeader::load(oxBaseStream& stream)
{
    stream.Read(a);
    stream.Read(b);
    stream.Read(offset);
    if (stream.IsVersionAtLeast(kVersion622)) {
        uint8_t value = arrowDirection;
        stream.Read(value);
        arrowDirection = ArrowDirection(value);
    }
}

// Stream form ---------------------------------------------------------------

int64_t oxAnnotationInterface::getDiskUsed(const oxBaseStream& stream) const
{
    // Zero matches save, which writes nothing to such a stream.
    if (!stream.IsVersionAtLeast(kVersion615))
        return 0;
    // At 6.17, the name "note" and one leader give 4 + 4 for the name, 4 + 12 for the leaders, 4
    // for the empty measure list and 16 below, 44 in all.
    int64_t size = 4 + int64_t(mName.size());
    size += 4 + int64_t(mLeaders.size()) * Leader::getDiskUsed(stream);
    if (stream.IsVersionAtLeast(kVersion617))
        size += 4 + int64_t(mMeasureLeaders.size()) * MeasureLeader::getDiskUsed(stream);
    // Position 12, colour 3 and flags 1.
    size += 16;
    if (stream.IsVersionAtLeast(kVersion622)) {
        size += 4;
        for (const SubAnnot& entry : getSubAnnots()) {
            size += int64_t(kSubAnnotEntryBytes);
            if (entry.annotation)
                size += entry.annotation->getDiskUsed(stream);
        }
        size += oxSemanticMetaData::GetDiskUsedVariantMap(stream, mMetadata);
    }
    return size;
}

void oxAnnotationInterface::save(oxBaseStream& stream) const
{
    // There is no annotation record before 6.15, so saving one is an error, whereas load just
    // returns without reading.
    if (!stream.IsVersionAtLeast(kVersion615)) {
        stream.setStreamError();
        return;
    }
    stream.Write(mName);
    stream.Write(uint32_t(mLeaders.size()));
    for (const Leader& leader : mLeaders)
        leader.save(stream);
    // Older streams lose the measure leaders without an error, and those before 6.22 the children
    // and metadata too.
    if (stream.IsVersionAtLeast(kVersion617)) {
        stream.Write(uint32_t(mMeasureLeaders.size()));
        for (const MeasureLeader& measure : mMeasureLeaders)
            measure.save(stream);
    }
    stream.Write(mPosition);
    stream.Write(3, &mColor[0]);
    stream.Write(mFlags);
    if (!stream.IsVersionAtLeast(kVersion622))
        return;
    stream.Write(getSubAnnotsCount());
    for (const SubAnnot& entry : getSubAnnots()) {
        stream.Write(uint8_t(entry.anchor));
        // An empty entry is written as TYPE_NONE so that its anchor survives and the count written
        // above stays true.
        const uint8_t kind = entry.annotation ? uint8_t(entry.annotation->getAnnotationType()) : uint8_t(TYPE_NONE);
        stream.Write(kind);
        if (entry.annotation)
            entry.annotation->save(stream);
    }
    oxSemanticMetaData::SaveVariantMap(stream, mMetadata);
}

void oxAnnotationInterface::load(oxBaseStream& stream)
{
    if (!stream.IsVersionAtLeast(kVersion615))
        return;
    stream.Read(mName);

    uint32_t count = 0;
    stream.Read(count);
    // Checked before resize, so the allocation is bounded by the bytes left. Widening to 64 bits
    // keeps a count like 0xFFFFFFFF positive.
    if (!stream.CheckRemaining(int64_t(count), uint64_t(Leader::getDiskUsed(stream))))
        return;
    mLeaders.resize(count);
    for (Leader& leader : mLeaders)
        leader.load(stream);

    if (stream.IsVersionAtLeast(kVersion617)) {
        count = 0;
        stream.Read(count);
        if (!stream.CheckRemaining(int64_t(count), uint64_t(MeasureLeader::getDiskUsed(stream))))
            return;
        mMeasureLeaders.resize(count);
        for (MeasureLeader& measure : mMeasureLeaders)
            measure.load(stream);
    }

    stream.Read(mPosition);
    stream.Read(3, &mColor[0]);
    stream.Read(mFlags);
    // After a failed read the next bytes cannot be taken for a child count, so loading stops here.
    if (!stream.IsVersionAtLeast(kVersion622) || stream.HasReadFailed())
        return;
    loadSubAnnots(stream);
    if (stream.HasReadFailed())
        return;
    oxSemanticMetaData::LoadVariantMap(stream, mMetadata);
}

void oxAnnotationInterface::loadSubAnnots(oxBaseStream& stream)
{
    // Dropped first, so a repeated load replaces the children, and a count of zero leaves no list
    // at all.
    removeSubAnnots();
    uint32_t count = 0;
    stream.Read(count);
    if (!stream.CheckRemaining(int64_t(count), kSubAnnotEntryBytes) || count == 0)
        return;
    // Taken only once there are children to read, so an annotation without any adds no level. It
    // stays alive through the loop, where child->load comes back here for the next level.
    ReadDepthGuard depth;
    if (depth.tooDeep()) {
        annotation::detail::markStreamFailed(stream);
        return;
    }
    SubAnnotList& children = editSubAnnots();
    children.resize(count);
    for (SubAnnot& entry : children) {
        uint8_t anchor = 0;
        uint8_t kind = 0;
        stream.Read(anchor);
        stream.Read(kind);
        if (stream.HasReadFailed())
            return;
        entry.anchor = AnchorLocation(anchor);
        // The entry stays in the list with its anchor and no annotation; no record follows its
        // kind byte.
        if (kind == TYPE_NONE)
            continue;
        oxAnnotationInterface* child = CreateOfType(kind);
        // The record of an unknown kind has no length in front, so it cannot be skipped to reach
        // the next entry.
        if (!child) {
            annotation::detail::markStreamFailed(stream);
            return;
        }
        // Stored before loading, so the entry already holds the child if its load fails and the
        // function returns.
        entry.annotation = child;
        child->load(stream);
        if (stream.HasReadFailed())
            return;
    }
}

} // namespace ox
