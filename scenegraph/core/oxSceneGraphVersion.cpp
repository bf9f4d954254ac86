/*
 * Defines the library's version record from the six values below.
 */
#include "scenegraph/core/oxSceneGraphVersion.h"

namespace ox::oxSceneGraph {

OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)

} // namespace ox::oxSceneGraph
