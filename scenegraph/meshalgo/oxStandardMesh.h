#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/math/oxGenericTransformation.h"

namespace ox {

class oxGeometry;
class oxVertexBuffer;

// Builds primitive triangle meshes in a caller-chosen vertex layout. Every
// builder returns a new, unreferenced geometry over a new vertex buffer and a
// new 32-bit index buffer; positions, normals (when the layout has them) and
// (u, v) into every texture-coordinate set are written, every other channel
// stays zero. Triangles are counter-clockwise seen from outside (from +z for
// the disk and the rectangle) unless the inside flag turns them inward for
// the builders that honour it (Box, the platonic solids, HalfSphere's curved
// part, Torus).
class OX_SCENEGRAPH_API oxStandardMesh {
public:
    // A null transformation stands for the identity.
    oxStandardMesh(const oxAttributes& layout, bool inside, const oxGenericTransformation<float>* transformation);

    const oxGenericTransformation<float>& GetTransformation() const { return mTransformation; }
    void SetTransformation(const oxGenericTransformation<float>& transformation) { mTransformation = transformation; }

    // Half-extents along x, y and z.
    oxGeometry* Box(float a, float b, float c);
    // z is clamped to at least 2 bands, radial to at least 3.
    oxGeometry* Sphere(int z, int radial, float r);
    // The y >= 0 half closed by its flat face; needs z >= 3 and radial >= 1.
    oxGeometry* HalfSphere(int z, int radial, float r);
    // Along z, centred; axis clamped to at least 1 interval, radial to at least 3.
    oxGeometry* Cylinder(int axis, int radial, float r, float h, bool open);
    // Base at z = -h/2, apex at +h/2; radial clamped to at least 3.
    oxGeometry* Cone(int radial, float r, float h);
    // Facing +z; needs shells >= 2 and radial >= 1.
    oxGeometry* Disk(int shells, int radial, float r);
    // Facing +z, x and y half-extents; needs both sample counts >= 2.
    oxGeometry* Rectangle(int xSamples, int ySamples, float x, float y);
    // Around z; needs both counts >= 1.
    oxGeometry* Torus(int circle, int radial, float ringRadius, float tubeRadius);
    // Inscribed in the unit sphere.
    oxGeometry* Tetrahedron();
    oxGeometry* Hexahedron();
    oxGeometry* Octahedron();
    oxGeometry* Dodecahedron();

private:
    void TransformData(oxVertexBuffer* buffer) const;
    void CreatePlatonicNormals(oxVertexBuffer* buffer) const;
    void CreatePlatonicUVs(oxVertexBuffer* buffer) const;
    static void ReverseTriangleOrder(int triangleCount, int* indices);
    oxGeometry* Platonic(const float (*positions)[3], int vertexCount, const int (*triangles)[3], int triangleCount);

    oxAttributes mLayout;
    oxGenericTransformation<float> mTransformation;
    bool mInside = false;
};

} // namespace ox
