#pragma once

namespace ox::detail {

// Writes the CRITICAL record for `what` (once per `what` in a process: a frame
// loop meets the same missing entry point every frame).
void reportMissingGLEntryPoints(const char* what);

// True when every given GL entry point is loaded. GLEW fills its function
// pointers only once it has started on a current context; before that they
// are null, and a call through one ends the process. Otherwise false, with
// a CRITICAL record naming `what`.
template <class... EntryPoint>
bool glEntryPointsLoaded(const char* what, EntryPoint... entryPoints)
{
    if (((entryPoints != nullptr) && ...))
        return true;
    reportMissingGLEntryPoints(what);
    return false;
}

} // namespace ox::detail
