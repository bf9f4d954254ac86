#pragma once

#include "system/oxVersionRecord.h"

namespace ox::oxSceneGraph {

// Version numbers and texts of the scene-graph library.
OX_DECLARE_VERSION_RECORD();

} // namespace ox::oxSceneGraph
