/*
 * Common ground of the metadata kinds: equality and cloning turn away null or foreign objects
 * before oxObject does the rest, and the update hook does nothing unless a derived class overrides
 * it.
 */
#include "scenegraph/metadata/oxMetadataInterface.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxMetadataInterface, "oxCore.oxMetadataInterface", oxObject)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxMetadataInterface)

bool oxMetadataInterface::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    return oxObject::Equals(other);
}

bool oxMetadataInterface::Clone(oxRttiInterface*& target) const
{
    // The base cannot create an object of the concrete class.
    if (!target || !target->IsDerived(TYPE))
        return false;
    return oxObject::Clone(target);
}

void oxMetadataInterface::updateMetaData(oxSpatial*)
{}

} // namespace ox
