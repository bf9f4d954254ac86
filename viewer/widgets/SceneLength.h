#pragma once

#include "viewer/KydViewerApi.h"

#include "glview/widgets/oxNumberSpinBox.h"

namespace kyd {

class oxDMIApplication;

// What a length typed in the display unit becomes in the scene, read back in
// the display unit as the panels show it again: placements and extents are
// single precision in the scene's unit, so 16777217 mm stands at 16777216 mm.
// The units are those of the moment of each call; the application is not
// owned and outlives the fields.
KYD_VIEWER_API ox::oxNumberSpinBox::Kept keptSceneLength(oxDMIApplication& application);

} // namespace kyd
