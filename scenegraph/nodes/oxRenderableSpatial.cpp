/*
 * Adds to the spatial behaviour a type check on comparison and a clone that covers both base
 * classes.
 */
#include "scenegraph/nodes/oxRenderableSpatial.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxRenderableSpatial, "oxCore.oxRenderableSpatial", oxSpatial)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxRenderableSpatial)

bool oxRenderableSpatial::PostLink()
{
    oxSpatial::PostLink();
    return true;
}

bool oxRenderableSpatial::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE))
        return false;
    return oxSpatial::Equals(other);
}

bool oxRenderableSpatial::Clone(oxRttiInterface*& target) const
{
    // The class is abstract and cannot create a target, so a concrete subclass must pass one in.
    if (!target || !target->IsDerived(TYPE))
        return false;
    const bool spatial = oxSpatial::Clone(target);
    // The description is the second base, so the cast may shift the pointer; both copies run even
    // if the first fails.
    oxDescriptionInterface* description = static_cast<oxRenderableSpatial*>(target);
    const bool described = oxDescriptionInterface::Clone(description);
    return spatial && described;
}

} // namespace ox
