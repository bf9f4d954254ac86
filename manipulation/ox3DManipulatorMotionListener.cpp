/*
 * Gives the start and end calls empty bodies, so that a listener has to override only
 * on3DManipulatorMoved, which is pure virtual, and can pick the others it cares about.
 */
#include "manipulation/ox3DManipulatorMotionListener.h"

namespace ox {

ox3DManipulatorMotionListener::~ox3DManipulatorMotionListener() = default;

void ox3DManipulatorMotionListener::onTranslateManipulatorStart()
{}

void ox3DManipulatorMotionListener::onTranslateManipulatorEnd(const oxGenericTransformation<float>&)
{}

void ox3DManipulatorMotionListener::onRotateManipulatorStart()
{}

void ox3DManipulatorMotionListener::onRotateManipulatorEnd(const oxGenericTransformation<float>&)
{}

void ox3DManipulatorMotionListener::onScaleManipulatorStart()
{}

void ox3DManipulatorMotionListener::onScaleManipulatorEnd(const oxGenericTransformation<float>&)
{}

} // namespace ox
