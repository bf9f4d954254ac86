#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxController;

// A placeholder in the tree: a name, controllers and transforms, but no
// children, no geometry and no bound of its own; it is never drawn. Its
// stream record is the spatial part alone.
class OX_SCENEGRAPH_API oxDummy : public oxSpatial {
    OX_DECLARE_RTTI
public:
    oxDummy();
    ~oxDummy() override;

    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    // As the group node's: attaching sets the controller's object and marks SF_CONTROLLER upwards.
    int GetControllerQuantity() const override;
    oxController* GetController(int index) const override;
    void SetControllerQuantity(int quantity) override;
    bool SetController(int index, oxController* controller) override;
    bool AttachController(oxController* controller) override;
    bool DetachController(oxController* controller) override;
    void DetachAllControllers() override;

    // Adds SF_WORLD_DATA only, whatever all says.
    uint32_t setDirtyDown(bool all) override;
    // Never enters a visible set; the world bound keeps its value (empty unless set).
    void GetVisibleSet(oxCuller& culler, bool noCull, bool flag) override;
    void UpdateWorldBound() override;

    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    std::string mName;
    std::unique_ptr<std::vector<oxPointer<oxController>>> mControllers;
};

} // namespace ox
