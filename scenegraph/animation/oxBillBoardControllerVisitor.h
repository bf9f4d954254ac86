#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace ox {

class oxBillBoardManager;

// Appends the billboard controllers of every visited spatial, in slot order,
// to a manager's list.
class OX_SCENEGRAPH_API oxBillBoardControllerVisitor : public oxSceneGraphVisitor::Functor {
public:
    explicit oxBillBoardControllerVisitor(oxBillBoardManager* manager) : mManager(manager) {}
    void onObject(oxSpatial* spatial) override;

private:
    oxBillBoardManager* mManager;
};

} // namespace ox
