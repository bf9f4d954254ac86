/*
 * Holds one boolean render state without controllers or a name, streamed after the oxGlobalState
 * part.
 */
#pragma once

#include "scenegraph/states/oxGlobalState.h"

#include <cstdint>
#include <string>

namespace ox {

// Wireframe switch of older streams.
class oxWireframeState : public oxGlobalState {
    OX_DECLARE_RTTI
public:
    oxWireframeState();
    ~oxWireframeState() override = default;

    OX_NO_CONTROLLERS_NO_NAME()

    StateType GetStateType() const override { return WIREFRAME; }

    bool GetEnabled() const { return mEnabled; }
    void SetEnabled(bool value) { mEnabled = value; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // Fills the given target, or creates one when it is null.
    bool Clone(oxRttiInterface*& target) const override;

private:
    // Off until set; a Load that runs out of data leaves it unchanged.
    bool mEnabled = false;
};

} // namespace ox
