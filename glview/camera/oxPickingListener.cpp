/*
 * Holds the destructor; results are forwarded inline in the class.
 */
#include "glview/camera/oxPickingListener.h"

namespace ox {

oxPickingListener::~oxPickingListener() = default;

} // namespace ox
