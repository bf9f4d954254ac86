/*
 * Satisfies the call with an empty body and ignores the folder.
 */
#include "viewer/shell/KydRuntimeLibraries.h"

namespace kyd {

void preloadRuntimeLibraries(const std::string&) {}

} // namespace kyd
