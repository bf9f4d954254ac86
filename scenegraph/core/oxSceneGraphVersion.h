#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxSceneGraph {

// Version numbers and texts of the scene-graph library.
OX_DECLARE_VERSION_RECORD(OX_SCENEGRAPH_API);

} // namespace ox::oxSceneGraph
