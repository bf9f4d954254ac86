#pragma once

#include "rendering/device/oxSurfaceRectangle.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kyd {

// What a frame of the highlight alone hands from the opaque fill to the
// pass that keeps the view's picture ("HighlightRegion"), and what that
// pass answers for the next frame.
struct kydHighlightRegion {
    // This frame draws the highlight alone: the passes after the fill draw
    // inside the rectangles `drawn`, and only the pixels of `copied` may
    // differ from the kept picture's. Both in viewport pixels, disjoint.
    bool active = false;
    std::vector<ox::oxSurfaceRectangle> copied;
    std::vector<ox::oxSurfaceRectangle> drawn;
    // Set by the keeping pass: the texture that holds the last frame's
    // whole picture, 0 when there is none.
    uint32_t keptPicture = 0;
    // Whether the opaque lighting of this frame, drawn whole, is kept for
    // the frames of the highlight alone that may follow (set by the fill).
    bool keepLighting = false;
    // Set by the pass that keeps it: the texture holding that lighting, 0
    // when there is none. A frame of the highlight alone whose fill marks
    // the selected items' pixels starts its lighting from it.
    uint32_t keptLighting = 0;
    // The view's picture with the highlight at each end of its pulse (the
    // material manager's PulseEnd), drawn over the kept picture by the
    // first frames of the highlight alone after a whole frame, while the
    // view keeps showing the kept picture; 0 until drawn, and again after
    // the next whole frame. The low end's highlight is darkened after it
    // was toned, so that the pulse shows whatever the tone curve does near
    // the highlight's brightness. With both, a frame of the highlight alone
    // is their blend by the pulse, over `blended` (where they may differ
    // from the kept picture), made by the keeping pass before any other
    // pass runs.
    std::array<uint32_t, 2> pulseEnds{0, 0};
    std::vector<ox::oxSurfaceRectangle> blended;
    // The end this frame draws (set by the fill), -1 for none.
    int drawnEnd = -1;
    // The depth-stencil texture in which the bit kItemMark marks the
    // selected items' own pixels inside `drawn`, set by the fill when it
    // marked them this frame; 0 otherwise.
    uint32_t itemMarks = 0;
    static constexpr uint8_t kItemMark = 0x80;
};

} // namespace kyd
