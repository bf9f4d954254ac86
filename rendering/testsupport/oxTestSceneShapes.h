#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace ox {
class oxGeometry;
} // namespace ox

namespace ox::test {

// New, unreferenced geometries of positions and normals, placed in their
// vertices (identity world transform).
// A wall facing a camera at the origin that looks down -z, at view depth
// `depth` and four times as wide, so that it fills a view of up to 60 degrees.
oxGeometry* makeFacingWall(float depth);
// A cube of half size `half` around `centre`.
oxGeometry* makeCube(const Wm4::Vector3<float>& centre, float half);

} // namespace ox::test
