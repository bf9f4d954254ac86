#pragma once

#include "scenegraph/core/oxPointer.h"

namespace ox {
class oxGeometry;
}

namespace ox::vrml {

// VRML's round primitives with the texture mapping VRML97 defines, which the
// standard meshes (poles and axes on z, no seam) do not have: the texture
// wraps counter-clockwise seen from +y, starting and ending at a seam on the
// -z side, its bottom row at -y and its top row at +y; the caps of a
// cylinder take the texture's square centred on them, right side up when
// the cylinder's top is tilted toward +z (top cap) or -z (bottom cap).
// Positions, normals and one texture-coordinate set, triangles
// counter-clockwise seen from outside.
class VrmlPrimitiveMesh {
public:
    static constexpr int kSphereBands = 32;  // from pole to pole
    static constexpr int kRoundSamples = 32; // around the axis

    // Centred, poles on the y axis.
    static oxPointer<oxGeometry> sphere(float radius);
    // Centred, along the y axis, closed.
    static oxPointer<oxGeometry> cylinder(float radius, float height);
};

} // namespace ox::vrml
