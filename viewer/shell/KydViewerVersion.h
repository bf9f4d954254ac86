#pragma once

#include "viewer/KydViewerApi.h"

#include "system/oxVersionRecord.h"

namespace kyd::KydViewer {

// Version numbers and texts of the viewer library.
OX_DECLARE_VERSION_RECORD(KYD_VIEWER_API);

} // namespace kyd::KydViewer

// For programs that open the library by name: "major.minor.0.0", rebuilt at
// each call into one static buffer (valid until the next call). The updater
// compares packages on major and minor only.
extern "C" KYD_VIEWER_API const char* Get3DTrelkVersion();
