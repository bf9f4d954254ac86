/*
 * Ties an instance's own attributes to a shared definition object and keeps that definition's
 * instance count in step. Construction, reassignment and linking go through setInstanceDefId, and
 * the destructor takes the count back. Loading has two steps: Load records the reference to the
 * definition, and Link later puts the resolved object in place of the one the constructor set.
 */
#include "scenegraph/metadata/oxInstanceMetaData.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxInstanceMetaData, "oxCore.oxInstanceMetaData", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxInstanceMetaData)

namespace {

// Major version in the upper 16 bits, minor in the lower: 0x13 is 19, hence 6.19.
constexpr uint32_t kVersion619 = 0x60013;

} // namespace

oxInstanceMetaData::oxInstanceMetaData(oxInstanceDefId* definition) : oxMetadataInterface(MetadataTypeId)
{
    setInstanceDefId(definition);
}

oxInstanceMetaData::~oxInstanceMetaData()
{
    if (mDefinition)
        mDefinition->decrementInstanceCount();
}

void oxInstanceMetaData::setInstanceDefId(oxInstanceDefId* definition)
{
    // The old count drops before the new one rises, so passing the current definition again goes
    // from, say, 3 to 2 and back to 3.
    if (mDefinition)
        mDefinition->decrementInstanceCount();
    if (definition != mDefinition.get())
        mDefinition = definition;
    if (!mDefinition)
        mDefinition = new oxInstanceDefId;
    mDefinition->incrementInstanceCount();
}

void oxInstanceMetaData::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    if (!stream.IsVersionAtLeast(kVersion619)) {
        stream.setStreamError();
        return;
    }
    oxSemanticMetaData::LoadVariantMap(stream, mMd);
    // The definition may not be loaded yet, so the reference is only recorded here for Link to
    // resolve.
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    stream.addObjectReference(link, id);
}

void oxInstanceMetaData::Link(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Link(stream, link);
    // Same version test as in Load, so nothing is resolved that was never recorded.
    if (stream.IsVersionAtLeast(kVersion619))
        setInstanceDefId(stream.ResolveLink<oxInstanceDefId>(link));
}

bool oxInstanceMetaData::Register(oxBaseStream& stream) const
{
    if (!oxMetadataInterface::Register(stream))
        return false;
    // Save writes a reference to the definition, so that object has to be registered as well.
    mDefinition->Register(stream);
    return true;
}

void oxInstanceMetaData::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    if (!stream.IsVersionAtLeast(kVersion619)) {
        stream.setStreamError();
        return;
    }
    oxSemanticMetaData::SaveVariantMap(stream, mMd);
    stream.Write(static_cast<const oxRttiInterface*>(mDefinition.get()));
}

int64_t oxInstanceMetaData::GetDiskUsed(const oxBaseStream& stream) const
{
    if (!stream.IsVersionAtLeast(kVersion619))
        return 0;
    return oxMetadataInterface::GetDiskUsed(stream) + oxSemanticMetaData::GetDiskUsedVariantMap(stream, mMd) + 8;
}

bool oxInstanceMetaData::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxInstanceMetaData;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxMetadataInterface::Clone(target);
}

} // namespace ox
