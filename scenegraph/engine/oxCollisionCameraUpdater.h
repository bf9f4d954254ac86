#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxCameraUpdater.h"

#include <memory>

namespace ox {

class oxScene;

// Wraps another updater and corrects each requested camera position so that
// the camera slides along collision geometry instead of passing through it.
// The collision geometry is every mesh of the collision scene whose name
// begins with "col_"; those meshes are hidden from then on.
class OX_SCENEGRAPH_API oxCollisionCameraUpdater : public oxCameraUpdater {
public:
    // updater must outlive this one. radius: lateral half-size of the probe;
    // lookAhead: how far the probe reaches beyond the requested position.
    oxCollisionCameraUpdater(oxCameraUpdater& updater, float radius, float lookAhead);
    ~oxCollisionCameraUpdater() override;
    oxCollisionCameraUpdater(const oxCollisionCameraUpdater&) = delete;
    oxCollisionCameraUpdater& operator=(const oxCollisionCameraUpdater&) = delete;

    // Adds the scene's "col_" meshes to the collision geometry; each call adds
    // again. Throws std::invalid_argument for a null scene.
    void setCollisionScene(oxPointer<oxScene> scene);
    // How many collision meshes are held.
    int getCollisionMeshCount() const;

    void setCameraLocation(oxCameraNode* node, const Wm4::Vector3<float>& position, bool local) override;
    void setCameraAxes(oxCameraNode* node, const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                       const Wm4::Vector3<float>& right, bool local) override;
    void setCameraMoving(bool moving) override;
    // Its own flag: the wrapped updater keeps its own.
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

private:
    struct Data;
    std::unique_ptr<Data> mData;
};

} // namespace ox
