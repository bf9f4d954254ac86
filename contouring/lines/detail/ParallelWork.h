#pragma once

#include <cstddef>

namespace ctr::impl {

// Helper threads for a pass over this many triangles: none below a quarter
// of a million (0 lets the pool take every core). Each pass starts its
// helpers afresh, and on a busy machine waiting for them to be scheduled
// costs more than a small pass saves.
inline unsigned helperThreadsFor(std::size_t triangles)
{
    return triangles < 250000 ? 1u : 0u;
}

} // namespace ctr::impl
