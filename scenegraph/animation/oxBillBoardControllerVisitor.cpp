/*
 * Feeds oxBillBoardManager::updateBillBoardObjects, whose traversal calls onObject for the
 * spatials it visits. The manager empties its lists beforehand, since nothing here looks for
 * controllers already listed.
 */
#include "scenegraph/animation/oxBillBoardControllerVisitor.h"

#include "scenegraph/animation/oxBillBoardController.h"
#include "scenegraph/animation/oxBillBoardManager.h"
#include "scenegraph/nodes/oxSpatial.h"

namespace ox {

void oxBillBoardControllerVisitor::onObject(oxSpatial* spatial)
{
    if (!spatial || !mManager)
        return;
    const int quantity = spatial->GetControllerQuantity();
    for (int i = 0; i < quantity; ++i)
        if (oxBillBoardController* controller = oxStaticCast<oxBillBoardController>(spatial->GetController(i)))
            mManager->addBillBoard(controller);
}

} // namespace ox
