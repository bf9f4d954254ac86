#pragma once

#include "scenegraph/animation/oxAnimationInterface.h"
#include "scenegraph/animation/oxCoreAnimationListener.h"
#include "scenegraph/core/oxTSharedArray.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ox::test {

class oxTestRecordWriter;

// The controller part of a record (after the oxObject part) as a writer lays
// it out: repeat type, interval, phase, frequency, active flag, object link.
struct oxTestControllerFields {
    int32_t repeatType = 0;
    double minTime = 0.0;
    double maxTime = 0.0;
    double phase = 0.0;
    double frequency = 1.0;
    bool active = true;
    uint64_t object = 0;
};
void writeControllerPart(oxTestRecordWriter& w, const oxTestControllerFields& fields);

// Shared arrays from values.
oxFloatArray* makeFloatArray(std::initializer_list<float> values);
oxVector2fArray* makeVector2Array(std::initializer_list<Wm4::Vector2<float>> values);
oxVector3fArray* makeVector3Array(std::initializer_list<Wm4::Vector3<float>> values);
oxQuaternionfArray* makeQuaternionArray(std::initializer_list<Wm4::Quaternion<float>> values);

// Records every notification of an animation manager as text:
// "state <n>" and "frame <n>".
class oxTestAnimationJournal : public oxCoreAnimationListener {
public:
    void animationStateChanged(oxAnimationInterface::State state, oxAnimationInterface*) override
    {
        mEvents.push_back("state " + std::to_string(int(state)));
    }
    void frameChanged(unsigned int frame, oxAnimationInterface*) override
    {
        mEvents.push_back("frame " + std::to_string(frame));
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> events;
        events.swap(mEvents);
        return events;
    }

private:
    std::vector<std::string> mEvents;
};

} // namespace ox::test
