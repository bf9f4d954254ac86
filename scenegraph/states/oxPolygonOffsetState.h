/*
 * Carries polygon offset settings between a stream and its accessors. The setters store their
 * values without further effect, and the overrides below treat the five fields as one record.
 */
#pragma once

#include "scenegraph/states/oxGlobalState.h"

#include <cstdint>
#include <string>

namespace ox {

// Polygon offset of older streams.
class oxPolygonOffsetState : public oxGlobalState {
    OX_DECLARE_RTTI
public:
    oxPolygonOffsetState();
    ~oxPolygonOffsetState() override = default;

    OX_NO_CONTROLLERS_NO_NAME()

    StateType GetStateType() const override { return POLYGONOFFSET; }

    bool GetFillEnabled() const { return mFillEnabled; }
    void SetFillEnabled(bool value) { mFillEnabled = value; }
    bool GetLineEnabled() const { return mLineEnabled; }
    void SetLineEnabled(bool value) { mLineEnabled = value; }
    bool GetPointEnabled() const { return mPointEnabled; }
    void SetPointEnabled(bool value) { mPointEnabled = value; }
    float GetScale() const { return mScale; }
    void SetScale(float value) { mScale = value; }
    float GetBias() const { return mBias; }
    void SetBias(float value) { mBias = value; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    // Must change together with Save whenever a field is added or its type altered.
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // Creates the object if target is null; returns false and changes nothing if target is of
    // another type.
    bool Clone(oxRttiInterface*& target) const override;

private:
    // A new state has its three flags off and both factors at zero.
    bool mFillEnabled = false;
    bool mLineEnabled = false;
    bool mPointEnabled = false;
    float mScale = 0.0f;
    float mBias = 0.0f;
};

} // namespace ox
