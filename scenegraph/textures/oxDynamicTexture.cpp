/*
 * Implements a texture whose image is fixed at construction and whose filter is reduced to one
 * without mip levels. The constructor binds the physical id at once, through the update flag of
 * oxTexture.
 */
#include "scenegraph/textures/oxDynamicTexture.h"

#include "scenegraph/core/oxLink.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxDynamicTexture, "oxCore.oxDynamicTexture", oxTexture)
OX_IMPLEMENT_FACTORY(oxDynamicTexture)

oxDynamicTexture::oxDynamicTexture() = default;

oxDynamicTexture::oxDynamicTexture(const char* name, oxImage* image) : oxTexture(name, image, CT_NONE, true)
{}

void oxDynamicTexture::SetFilterType(FilterType type)
{
    // The first word of a filter's name is the one kept: NEAREST_LINEAR becomes NEAREST,
    // LINEAR_NEAREST becomes LINEAR. NEAREST and LINEAR pass unchanged.
    switch (type) {
    case NEAREST_NEAREST:
    case NEAREST_LINEAR: type = NEAREST; break;
    case LINEAR_NEAREST:
    case LINEAR_LINEAR: type = LINEAR; break;
    default: break;
    }
    oxTexture::SetFilterType(type);
}

bool oxDynamicTexture::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && equalsTexturePart(*static_cast<const oxTexture*>(other));
}

bool oxDynamicTexture::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxDynamicTexture;
    else if (!target->IsDerived(TYPE))
        return false;
    // The image reaches the copy here by direct assignment, as SetImage does nothing in this
    // class.
    cloneTexturePart(*static_cast<oxTexture*>(target));
    return true;
}

} // namespace ox
