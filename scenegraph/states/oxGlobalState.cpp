/*
 * Supplies the RTTI and abstract factory definitions of the oxGlobalState base.
 */
#include "scenegraph/states/oxGlobalState.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxGlobalState, "oxCore.oxGlobalState", oxObject)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxGlobalState)

} // namespace ox
