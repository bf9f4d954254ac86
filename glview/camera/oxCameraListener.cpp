/*
 * Defines the listener's destructor, which adds no clean-up of its own.
 */
#include "glview/camera/oxCameraListener.h"

namespace ox {

oxCameraListener::~oxCameraListener() = default;

} // namespace ox
