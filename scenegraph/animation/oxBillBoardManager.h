#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <string>
#include <vector>

namespace ox {

class oxBillBoardController;
class oxCameraNode;
class oxEngineInterface;

// Engine controller that finds the billboard controllers of the engine's
// scene and forces their update in frames where their camera node moved.
// The list is rebuilt when the scene root is marked with a bound or
// controller change. It holds a reference on each listed controller and on
// its camera node, and a controller whose spatial has left the scene is
// dropped before it is used: a removed node is never turned, whatever flags
// its removal left, and a removed camera node is never read after it is freed.
class OX_SCENEGRAPH_API oxBillBoardManager : public oxGenericControllerInterface {
public:
    explicit oxBillBoardManager(oxEngineInterface* engine);
    ~oxBillBoardManager() override;
    oxBillBoardManager(const oxBillBoardManager&) = delete;
    oxBillBoardManager& operator=(const oxBillBoardManager&) = delete;

    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override;
    // Empties the list and, when the engine has a scene, fills it again.
    void updateBillBoardObjects();
    // Used by the visitor that fills the list.
    void addBillBoard(oxBillBoardController* controller);
    const std::vector<oxPointer<oxBillBoardController>>& getBillBoards() const { return mBillboards; }

    // The text of the last update made with statistics on.
    const std::string& getStats() const { return mBillboardStats; }
    oxEngineInterface* getEngine() const { return mEngine; }

private:
    bool inScene(const oxBillBoardController& controller) const;

    std::vector<oxPointer<oxBillBoardController>> mBillboards;
    // The camera node of each listed controller when it was listed.
    std::vector<oxPointer<oxCameraNode>> mCameraNodes;
    std::string mBillboardStats;
    oxEngineInterface* mEngine;
};

} // namespace ox
