/*
 * Builds the small meshes, line sets and projections that the contouring tests share. The mesh
 * helpers build on each other: makeBox lists quads, makeFlatMesh splits them into separate corners
 * with face normals, and makeMesh fills the buffers. bakeMeshes and orthographicSpace then supply
 * what the occlusion tests need to view such meshes.
 */
#include "contouring/testsupport/oxTestContouringScenes.h"

#include "scenegraph/testsupport/oxTestMeshes.h"

#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix4.h"

#include <cmath>

namespace ctr::test {

// Empty normals give a vertex layout without normals, the case crease extraction refuses. Extra
// normals are ignored; if there are too few, the remaining vertices keep what makeTestVertices
// gave them.
ox::oxPointer<ox::oxTriMesh> makeMesh(const std::vector<Vec3>& positions, const std::vector<int>& triangles,
                                      const std::vector<Vec3>& normals)
{
    ox::test::oxTestMeshLayout layout;
    layout.normals = !normals.empty();
    ox::oxPointer<ox::oxVertexBuffer> vertices = ox::test::makeTestVertices(positions, layout);
    for (size_t i = 0; i < normals.size() && i < positions.size(); ++i)
        vertices->Normal3(int(i)) = normals[i];
    ox::oxPointer<ox::oxIndexBuffer> indices = ox::test::makeTestIndices(triangles);
    return ox::oxPointer<ox::oxTriMesh>(new ox::oxTriMesh(vertices, indices, false, -2));
}

ox::oxPointer<ox::oxTriMesh> makeFlatMesh(const std::vector<Vec3>& positions, const std::vector<int>& triangles)
{
    std::vector<Vec3> corners, normals;
    std::vector<int> indices;
    // An incomplete triangle at the end is skipped. Corners are never shared, so two triangles
    // become six vertices even with a common edge.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const Vec3& a = positions[size_t(triangles[t])];
        const Vec3& b = positions[size_t(triangles[t + 1])];
        const Vec3& c = positions[size_t(triangles[t + 2])];
        // The winding sets the normal's direction: counter-clockwise corners face the viewer.
        const Vec3 n = (b - a).UnitCross(c - a);
        for (const Vec3* p : {&a, &b, &c}) {
            indices.push_back(int(corners.size()));
            corners.push_back(*p);
            normals.push_back(n);
        }
    }
    return makeMesh(corners, indices, normals);
}

ox::oxPointer<LineSegmentSet> makeLineSet(const std::vector<Vec3>& points, const std::vector<int>& pairs)
{
    ox::test::oxTestMeshLayout layout;
    layout.normals = false;
    ox::oxPointer<LineSegmentSet> set = new LineSegmentSet;
    set->setVertexBuffer(ox::test::makeTestVertices(points, layout));
    set->setIndexBuffer(ox::test::makeTestIndices(pairs));
    return set;
}

ox::oxPointer<ox::oxTriMesh> makeBox(const Vec3& lo, const Vec3& hi)
{
    // Expects lo below hi on each axis; swapping one axis would turn the faces inward.
    const Vec3 c[8] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]},
                       {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
    // Each face counter-clockwise seen from outside.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    std::vector<Vec3> positions(c, c + 8);
    std::vector<int> triangles;
    for (const auto& f : faces) {
        // Splits each quad along its first diagonal, keeping the winding: 0, 3, 2, 1 becomes 0, 3,
        // 2 and 0, 2, 1.
        for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]})
            triangles.push_back(k);
    }
    return makeFlatMesh(positions, triangles);
}

BakedTriangles bakeMeshes(const DiscreteProjectionSpace& space, const std::vector<const ox::oxTriMesh*>& meshes)
{
    BakedTriangles baked;
    baked.setProjectionSpace(&space);
    baked.setMeshes(meshes);
    // Runs after the space and the meshes are set, as it takes no arguments of its own.
    baked.initialize();
    return baked;
}

DiscreteProjectionSpace orthographicSpace(float yawDegrees, float pitchDegrees, float scale, float depthScale)
{
    const float yaw = yawDegrees * Wm4::Math<float>::DEG_TO_RAD;
    const float pitch = pitchDegrees * Wm4::Math<float>::DEG_TO_RAD;
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Row vectors on the left: p' = p * M.
    const Wm4::Matrix4<float> rotateY(cy, 0.0f, -sy, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, sy, 0.0f, cy, 0.0f, 0.0f, 0.0f,
                                      0.0f, 1.0f);
    const Wm4::Matrix4<float> rotateX(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, cp, sp, 0.0f, 0.0f, -sp, cp, 0.0f, 0.0f, 0.0f,
                                      0.0f, 1.0f);
    const Wm4::Matrix4<float> scaling(scale, 0.0f, 0.0f, 0.0f, 0.0f, scale, 0.0f, 0.0f, 0.0f, 0.0f, depthScale, 0.0f,
                                      0.0f, 0.0f, 0.0f, 1.0f);
    // With row vectors the leftmost factor acts first: yaw, pitch, then scaling. A yaw of 90
    // degrees takes (1,0,0) to (0,0,-1). The last column stays 0, 0, 0, 1, so w remains 1 and
    // there is no perspective.
    const Wm4::Matrix4<float> m = rotateY * rotateX * scaling;
    DiscreteProjectionSpace space;
    // The inverse exists only if scale and depthScale are both non-zero.
    space.setViewProjection(m, m.Inverse());
    return space;
}

} // namespace ctr::test
