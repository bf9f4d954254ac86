#pragma once

#include "system/oxSystemApi.h"

#include <cstddef>
#include <string_view>

namespace ox {

// Gives back the resident pages of the read-only segments (code and
// constants) of every mapped library whose file name starts with
// fileNamePrefix, and returns how many bytes were asked back. These pages are
// the file's, never written: they can leave the process at any time, and
// whatever runs there next faults them back from the page cache. For a
// library that sits idle for long stretches, as a shader compiler does
// between compiles, this is memory held without use. A library whose code
// was patched at load time (text relocations) keeps its pages: they are no
// longer the file's.
OX_SYSTEM_API std::size_t releaseLibraryCode(std::string_view fileNamePrefix);

} // namespace ox
