#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <string>
#include <vector>

namespace ox {

class oxEngineInterface;
class oxNode;
class oxSkinControllerBase;

// Engine controller that finds the skin controllers of the engine's scene
// and re-skins, each frame, those whose bones moved. The list is rebuilt when
// the scene root is marked with a bound or controller change. It holds a
// reference on each listed controller and on its bones, and a controller
// whose geometry has left the scene is dropped before it is used: a removed
// geometry is never skinned and a removed bone never read after it is freed,
// whatever flags their removal left.
class OX_SCENEGRAPH_API oxSkinningManager : public oxGenericControllerInterface {
public:
    explicit oxSkinningManager(oxEngineInterface* engine);
    ~oxSkinningManager() override;
    oxSkinningManager(const oxSkinningManager&) = delete;
    oxSkinningManager& operator=(const oxSkinningManager&) = delete;

    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override;
    // Empties the list and, when the engine has a scene, fills it again.
    void updateSkinningObjects();
    // Used by the visitor that fills the list.
    void addSkin(oxSkinControllerBase* controller);

    int getSkinCount() const { return int(mSkins.size()); }
    oxSkinControllerBase* getSkin(int index) const;
    const std::string& getStats() const { return mStats; }
    oxEngineInterface* getEngine() const { return mEngine; }

private:
    struct Entry {
        oxPointer<oxSkinControllerBase> controller;
        std::vector<oxPointer<oxNode>> bones;
        bool needsUpdate = true;
    };
    bool inScene(const oxSkinControllerBase& controller) const;

    std::vector<Entry> mSkins;
    std::string mStats;
    oxEngineInterface* mEngine;
};

} // namespace ox
