#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

namespace ox {

class oxSkinningManager;

// Appends the skin controllers of every visited spatial, in slot order, to a
// manager's list.
class OX_SCENEGRAPH_API oxSkinControllerVisitor : public oxSceneGraphVisitor::Functor {
public:
    explicit oxSkinControllerVisitor(oxSkinningManager* manager) : mManager(manager) {}
    void onObject(oxSpatial* spatial) override;

private:
    oxSkinningManager* mManager;
};

} // namespace ox
