#include "scenegraph/metadata/oxDecalMetadata.h"

#include "system/oxAssert.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxDecalMetadata, "oxCore.oxDecalMetadata", oxMetadataInterface)
// Decals are never written, so a record of this type comes only from a
// damaged or forged stream. Reading nothing and making nothing lets the
// stream skip the record whole: an object made without reading would leave
// the record's bytes to be taken for the next record, and would belong to no
// link that could free it.
OX_IMPLEMENT_ABSTRACT_FACTORY(oxDecalMetadata)

bool oxDecalMetadata::Decal::operator==(const Decal& other) const
{
    for (int i : {0, 1, 2, 3, 4, 5, 12, 13})
        if (fields[size_t(i)] != other.fields[size_t(i)])
            return false;
    return kind == other.kind && name == other.name;
}

oxDecalMetadata::oxDecalMetadata() : oxMetadataInterface(MetadataTypeId)
{}

oxDecalMetadata::~oxDecalMetadata() = default;

void oxDecalMetadata::addDecal(const Decal& decal, bool replaceWhenFull)
{
    if (int(mDecals.size()) < kMaxDecals) {
        mDecals.push_back(decal);
        return;
    }
    if (!replaceWhenFull)
        return;
    mDecals[size_t(mNextReplaced)] = decal;
    mNextReplaced = (mNextReplaced + 1) % kMaxDecals;
}

oxDecalMetadata::Decal& oxDecalMetadata::getDecal(int index)
{
    OX_ASSERT(index >= 0 && index < getDecalNumber());
    return mDecals[size_t(index)];
}

const oxDecalMetadata::Decal& oxDecalMetadata::getDecal(int index) const
{
    OX_ASSERT(index >= 0 && index < getDecalNumber());
    return mDecals[size_t(index)];
}

void oxDecalMetadata::Load(oxBaseStream&, oxLink*)
{}

void oxDecalMetadata::Link(oxBaseStream&, oxLink*)
{}

bool oxDecalMetadata::Register(oxBaseStream&) const
{
    return true;
}

void oxDecalMetadata::Save(oxBaseStream&) const
{}

int64_t oxDecalMetadata::GetDiskUsed(const oxBaseStream&) const
{
    return 0;
}

bool oxDecalMetadata::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxMetadataInterface::Equals(other))
        return false;
    return mDecals == static_cast<const oxDecalMetadata*>(other)->mDecals;
}

bool oxDecalMetadata::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxDecalMetadata;
    else if (!target->IsDerived(TYPE))
        return false;
    static_cast<oxDecalMetadata*>(target)->mDecals = mDecals;
    return oxMetadataInterface::Clone(target);
}

} // namespace ox
