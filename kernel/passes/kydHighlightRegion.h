#pragma once

#include <cstdint>

namespace kyd {

// What a frame of the highlight alone hands from the opaque fill to the
// pass that keeps the view's picture ("HighlightRegion"), and what that
// pass answers for the next frame.
struct kydHighlightRegion {
    // This frame draws the highlight alone: the passes after the fill draw
    // inside a scissor around it, and only the pixels of the rectangle
    // below may differ from the kept picture's.
    bool active = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Set by the keeping pass: the texture that holds the last frame's
    // whole picture, 0 when there is none.
    uint32_t keptPicture = 0;
};

} // namespace kyd
