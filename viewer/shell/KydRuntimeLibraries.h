#pragma once

#include "viewer/KydViewerApi.h"

#include <string>

namespace kyd {

// Makes the platform's runtime libraries loadable before the first of the
// system's libraries needs them. On Linux the programs find their libraries
// through their RPATH ($ORIGIN/../lib), so there is nothing to load here.
KYD_VIEWER_API void preloadRuntimeLibraries(const std::string& programFolder);

} // namespace kyd
