/*
 * Attaches one double to a spatial as metadata and streams it directly after the base data. Load,
 * Save and GetDiskUsed have to keep agreeing on that order and on the 8 bytes it takes.
 */
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxWorldUnitsMetaData, "oxCore.oxWorldUnitsMetaData", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxWorldUnitsMetaData)

oxWorldUnitsMetaData::oxWorldUnitsMetaData(double value) : oxMetadataInterface(MetadataTypeId), mValue(value)
{}

oxWorldUnitsMetaData::~oxWorldUnitsMetaData() = default;

void oxWorldUnitsMetaData::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    stream.Read(mValue);
}

void oxWorldUnitsMetaData::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    stream.Write(mValue);
}

int64_t oxWorldUnitsMetaData::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxMetadataInterface::GetDiskUsed(stream) + 8;
}

bool oxWorldUnitsMetaData::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxWorldUnitsMetaData;
    else if (!target->IsDerived(TYPE))
        return false;
    // Overwrites the target's value before the base copies its share; a target of another class
    // was rejected above and stays unchanged.
    static_cast<oxWorldUnitsMetaData*>(target)->mValue = mValue;
    return oxMetadataInterface::Clone(target);
}

} // namespace ox
