/*
 * Gives the scene hierarchy's virtual destructor its single out-of-line definition.
 */
#include "softrenderer/engine/srSceneHierarchy.h"

namespace sr {

srSceneHierarchy::~srSceneHierarchy() = default;

} // namespace sr
