#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <utility>
#include <vector>

namespace ox {

class oxCamera;
class oxTriMesh;

// A closed mesh enclosing everything seen from one point (the centre) inside
// a cone of directions and up to a distance, built from a depth cube map.
//
// The cube map is six perspective cameras at the centre, each with a square
// image of normalised depth values (-1 near, +1 far; column x, row y at
// y * res + x, columns along the camera's right vector, rows along its up
// vector). Faces in order look along -X, +X, -Z, +Z, -Y, +Y with up vectors
// +Y, +Y, +Y, +Y, -Z, +Z and right = direction x up; each covers a square
// 90-degree frustum. The seams of the mesh are wired for exactly this table.
//
// Use in order: ComputeHullFromDepthCubeMap, SimplifyHull,
// ProjectMeshOntoDepthMap. Diagnostics go to standard output.
class OX_SCENEGRAPH_API oxGenericHull {
public:
    using tDepthFace = std::pair<oxCamera*, std::vector<double>>;

    struct tConeHull {
        // Unit axis from the centre into the region to keep.
        Wm4::Vector3<float> direction;
        // Depth points farther from the centre are pulled back to it.
        float radius;
        // Half-angle in radians.
        float angle;
    };

    oxGenericHull() = default;
    oxGenericHull(const oxGenericHull&) = default;
    oxGenericHull& operator=(const oxGenericHull&) = default;

    // A height field over the cube, one vertex per step x step block (the
    // block's farthest depth point pushed out by margin), coloured grey with
    // blue face borders and red cube corners; what lies outside the cone
    // collapses onto an apex just behind the centre. boxMin and boxMax
    // receive the box of the depth points widened by margin.
    //
    // Null when the cube map cannot be read: a null map or camera, a step of
    // 0, a side (the integer square root of face 0's size) that is not a
    // multiple of step or gives fewer than two blocks, or a face smaller than
    // face 0.
    static oxPointer<oxTriMesh> ComputeHullFromDepthCubeMap(const tDepthFace* cubeMap, unsigned long long step,
                                                            const tConeHull& cone, float margin,
                                                            Wm4::Vector3<float>& boxMin, Wm4::Vector3<float>& boxMax);

    // Quadric edge collapses down to about 1500 triangles, refusing any that
    // would turn a surviving triangle over as seen from center, shrink the
    // volume between center and the triangles around the edge, or leave more
    // than 15 triangles around it; stops once the cheapest collapse costs
    // 1e-6 (in units of the half extent). The mesh (32-bit indices, three
    // position floats) is rebuilt in place without unused vertices.
    static void SimplifyHull(oxTriMesh* mesh, const Wm4::Vector3<float>& center);
    // The same with another triangle target and tolerance (squared for the stop).
    static void SimplifyHull(oxTriMesh* mesh, const Wm4::Vector3<float>& center, int targetTriangles, float tolerance);

    // Pushes the hull's vertices outward along their rays from the centre
    // until each triangle inside the cone covers the depth samples it sees
    // (sampled with rand()), adds margin and clamps into the box. The
    // topology does not change.
    static void ProjectMeshOntoDepthMap(const tDepthFace* cubeMap, const tConeHull& cone, oxTriMesh* mesh,
                                        const Wm4::Vector3<float>& boxMin, const Wm4::Vector3<float>& boxMax,
                                        float margin);
};

} // namespace ox
