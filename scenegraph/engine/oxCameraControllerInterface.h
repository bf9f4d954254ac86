#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"

namespace ox {

class oxCameraNode;
class oxCameraUpdater;

// Engine controller base of camera controllers: the controlled node, the
// updater that applies the moves, and the speeds moves are scaled by.
class OX_SCENEGRAPH_API oxCameraControllerInterface : public oxGenericControllerInterface {
public:
    oxCameraControllerInterface() = default;
    ~oxCameraControllerInterface() override = default;

    void clearController() override {}
    virtual void setCameraNode(oxCameraNode* node) { mNode = node; }
    virtual void initialize() {}

    oxCameraNode* getCameraNode() const { return mNode; }
    oxCameraUpdater* getCameraUpdater() const { return mUpdater; }
    void setCameraUpdater(oxCameraUpdater* updater) { mUpdater = updater; }
    float getTranslationSpeed() const { return mTranslationSpeed; }
    void setTranslationSpeed(float speed) { mTranslationSpeed = speed; }
    float getRotationSpeed() const { return mRotationSpeed; }
    void setRotationSpeed(float speed) { mRotationSpeed = speed; }

private:
    oxCameraNode* mNode = nullptr;
    oxCameraUpdater* mUpdater = nullptr;
    float mTranslationSpeed = 0.15f;
    float mRotationSpeed = 0.001f;
};

} // namespace ox
