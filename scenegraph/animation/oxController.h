#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"

#include <cstdint>
#include <limits>

namespace ox {

// Base of the controllers that scene objects hold in their controller slots.
// Maps an application time to a controller time (frequency, phase, interval
// and repeat rule), refuses updates for a time already handled, and keeps the
// controlled object as a plain pointer (no reference: the object holds its
// controllers, so the two must not keep each other alive). No name and no
// controllers of its own.
class OX_SCENEGRAPH_API oxController : public oxObject {
    OX_DECLARE_RTTI
public:
    enum RepeatType : int32_t { RT_CLAMP = 0, RT_WRAP = 1, RT_CYCLE = 2 };
    static const char* const ms_aacRepeatType[3];

    // Passing it to Update forces an update whatever time was handled before.
    static constexpr double kForceUpdate = -std::numeric_limits<double>::max();

    ~oxController() override = default;

    // The gate every override applies first: false for an inactive controller
    // and for the time of the last accepted update (kForceUpdate excepted).
    virtual bool Update(double applicationTime);
    // Stores the pointer and nothing else.
    virtual void SetObject(oxObject* object) { mObject = object; }
    oxObject* GetObject() const { return mObject; }

    double GetControlTime(double applicationTime) const;
    double getLastApplicationTime() const { return mLastApplicationTime; }

    OX_NO_CONTROLLERS_NO_NAME()

    // Record after the oxObject part: repeat type, min, max, phase, frequency,
    // active, the controlled object's link id (45 bytes).
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    // A loaded controller keeps its object only when the object lists it
    // among its controllers: the pointer holds nothing, and only an object
    // that holds the controller clears it when it goes (a damaged stream may
    // name an object that nothing keeps alive).
    bool PostLink() override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // The timing settings within 1e-6 (repeat type, interval) or exactly
    // (phase, frequency, active); the controlled object is not compared.
    bool Equals(const oxRttiInterface* other) const override;
    // Copies the settings and the last application time, not the object.
    bool Clone(oxRttiInterface*& target) const override;

    // Settings that code building controllers sets directly; the animation
    // classes read maxTime as the controller's duration.
    RepeatType repeatType = RT_CLAMP;
    double minTime = 0.0;
    double maxTime = 0.0;
    double phase = 0.0;
    double frequency = 1.0;
    bool active = true;

protected:
    oxController() = default;
    oxController(const oxController&) = delete;
    oxController& operator=(const oxController&) = delete;

private:
    oxObject* mObject = nullptr;
    double mLastApplicationTime = kForceUpdate;
};

} // namespace ox
