/*
 * Walks a visited spatial's controller slots from 0 upward and hands the skin controllers to the
 * manager; other controller types, a null spatial or a null manager add nothing.
 */
#include "scenegraph/animation/oxSkinControllerVisitor.h"

#include "scenegraph/animation/oxSkinControllerBase.h"
#include "scenegraph/animation/oxSkinningManager.h"
#include "scenegraph/nodes/oxSpatial.h"

namespace ox {

void oxSkinControllerVisitor::onObject(oxSpatial* spatial)
{
    if (!spatial || !mManager)
        return;
    const int quantity = spatial->GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        if (oxSkinControllerBase* controller = oxStaticCast<oxSkinControllerBase>(spatial->GetController(i)))
            mManager->addSkin(controller);
}

} // namespace ox
