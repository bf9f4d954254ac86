#pragma once

namespace ox {

class ox2DPrimitivesPass;
class oxSpatial;

namespace detail {

// The overlay pass calls it at each gathering of its primitives: the gizmo
// handles reach the pass as ordinary lines, so the geometry batch that the
// pass keeps for outside code is emptied (its references released).
void analyse3DManipulators(ox2DPrimitivesPass* pass, oxSpatial* root);

} // namespace detail
} // namespace ox
