/*
 * Gives the instances of one part a common identity object; cloning fills or creates a target of
 * this class but leaves that target's instance count alone.
 */
#include "scenegraph/metadata/oxInstanceDefId.h"

#include "scenegraph/core/oxLink.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxInstanceDefId, "oxCore.oxInstanceDefId", oxObject)
OX_IMPLEMENT_FACTORY(oxInstanceDefId)

oxInstanceDefId::oxInstanceDefId() = default;

oxInstanceDefId::~oxInstanceDefId() = default;

bool oxInstanceDefId::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxInstanceDefId;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxObject::Clone(target);
}

} // namespace ox
