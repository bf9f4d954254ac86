#pragma once

#include "kernel/clip/clipData.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace kyd::test {

// Closed meshes for the clip code, triangles counter-clockwise seen from
// outside, positions and unit normals, 32-bit indices.
struct ClipTestMesh {
    std::vector<Wm4::Vector3<float>> positions;
    std::vector<Wm4::Vector3<float>> normals;
    std::vector<uint32_t> indices;

    void append(const ClipTestMesh& other);
    // The same triangles turned inside out (normals kept).
    ClipTestMesh flipped() const;
    double area() const;
    ox::oxPointer<ox::oxGeometry> geometry(bool shortIndices = false) const;
};

// Axis box; faceVertices: 24 vertices with the face normals, else 8 shared
// corners with the corner directions as normals. Each face is two triangles
// split along its diagonal.
ClipTestMesh makeBox(const Wm4::Vector3<float>& low, const Wm4::Vector3<float>& high, bool faceVertices = true);
// Tube around the z axis: outer and inner walls of `slices` sides, closed by
// flat rings at z0 and z1; inner 0 gives a solid cylinder.
ClipTestMesh makeTube(float outer, float inner, float z0, float z1, int slices,
                      const Wm4::Vector3<float>& centre = Wm4::Vector3<float>::ZERO);
// Convex ellipsoid of stacks x slices around centre with half-axes radii.
ClipTestMesh makeEllipsoid(const Wm4::Vector3<float>& centre, const Wm4::Vector3<float>& radii, int stacks,
                           int slices);
// Square plate [0, size]^2 x [0, thickness] with `holes` square holes on a
// regular grid; every hole's walls face into it.
ClipTestMesh makePlateWithHoles(float size, float thickness, int holesPerSide);

// Clip data from group sizes and planes in group order.
struct ClipTestSet {
    ClipTestSet(const std::vector<uint32_t>& sizes, const std::vector<clip::Plane>& planes);
    operator const clip::PEqCNF&() const { return *data; }
    clip::EditableClipDataPtr data;
};

// Total area of a geometry's triangles (32- or 16-bit indices).
double geometryArea(const ox::oxGeometry& geometry);

} // namespace kyd::test
