#include "scenegraph/animation/oxController.h"

#include "scenegraph/core/oxLink.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxController, "oxCore.oxController", oxObject)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxController)

bool oxController::Update(double)
{
    return false;
}

} // namespace ox
