/*
 * Pulls a mesh's vertices inward along their normals in ten rounds and writes the new positions in
 * place. Each round takes normals and a distance field from the present surface, casts a ray
 * inward from each vertex not yet frozen, moves the vertex part of the way, then smooths the mesh.
 * A vertex whose ray hits the mesh itself, or which lies close enough to the optional reference
 * surface, is frozen and takes no step in later rounds.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ox {

void oxMeshProcessing::ComputeMedialAxis(oxTriMesh& mesh, float scale, const oxSurfacicDistanceField* reference)
{
    if (detail::refusesMeshInput(mesh, "Medial axis"))
        return;
    using Vec3 = Wm4::Vector3<float>;
    const int n = detail::vertexCount(mesh);
    if (n == 0 || detail::triangleCount(mesh) == 0)
        return;
    std::vector<bool> frozen(static_cast<size_t>(n), false);
    std::vector<Vec3> normals(static_cast<size_t>(n));
    std::vector<Vec3> moved(static_cast<size_t>(n));
    std::vector<std::array<uint32_t, 3>> corners;
    float step = scale;
    for (int iteration = 0; iteration < 10; ++iteration) {
        oxVertexBuffer& vertices = *mesh.getVertexBuffer();
        const bool coloured = vertices.GetAttributes().HasColor(0);
        auto colour = [&](int v, float r, float g, float b) {
            if (coloured)
                vertices.Color3(0, v) = Wm4::ColorRGB(r, g, b);
        };
        if (!detail::allCorners(mesh, corners))
            return;
        std::fill(normals.begin(), normals.end(), Vec3(0.0f, 0.0f, 0.0f));
        for (const auto& c : corners) {
            const Vec3 u = vertices.Position3(int(c[0]));
            // The cross product is twice the triangle's area long, so larger triangles weigh more
            // in a vertex normal.
            const Vec3 cross = (vertices.Position3(int(c[1])) - u).Cross(vertices.Position3(int(c[2])) - u);
            for (uint32_t v : c)
                normals[v] += cross;
        }
        for (int v = 0; v < n; ++v) {
            normals[size_t(v)] = detail::unitOrZero(normals[size_t(v)]);
            // Frozen vertices skip the loop below, so this copy is what keeps their position at
            // the write-back.
            moved[size_t(v)] = vertices.Position3(v);
        }
        // New positions wait in moved until every ray is cast, so that all vertices of a round
        // meet the same surface.
        oxSurfacicDistanceField own(&mesh);
        own.setSurfaceOffset(scale);
        for (int v = 0; v < n; ++v) {
            if (frozen[size_t(v)])
                continue;
            const Vec3 d = -normals[size_t(v)];
            const Vec3 o = vertices.Position3(v);
            float tMin = 0.0f, tMax = step * 0.5f;
            unsigned triangle;
            float t = step * 0.5f;
            if (own.intersectRay(o, d, tMin, tMax, triangle, true)) {
                colour(v, 0.2f, 1.0f, 0.2f);
                frozen[size_t(v)] = true;
                t = tMax;
            } else {
                colour(v, 0.2f, 0.2f, 1.0f);
            }
            // Half the distance leaves as much room for the opposite side. With step 1, a miss
            // gives t = 0.5 and a move of 0.25; a hit at 0.3 gives a move of 0.15.
            float s = t * 0.5f;
            if (reference) {
                float rMin = 0.0f, rMax = s;
                if (reference->intersectRay(o, d, rMin, rMax, triangle, false)) {
                    colour(v, 1.0f, 0.2f, 0.2f);
                    // The step ends at the reference surface, but this hit alone does not freeze
                    // the vertex.
                    s = rMax;
                }
                Vec3 nearest;
                const float radius = 2.0f * scale;
                const float d2 = reference->findNearest(o, radius * radius, nearest, triangle);
                // Nothing within reach: no surface to glue onto, the vertex
                // just takes its step.
                if (triangle != 0xFFFFFFFFu && std::sqrt(d2) < 0.75f * s) {
                    // With s = 0.25, a reference point nearer than 0.1875 takes the vertex, which
                    // stays there.
                    moved[size_t(v)] = nearest;
                    colour(v, 1.0f, 0.2f, 0.2f);
                    frozen[size_t(v)] = true;
                    continue;
                }
            }
            moved[size_t(v)] = o + d * s;
        }
        for (int v = 0; v < n; ++v)
            vertices.Position3(v) = moved[size_t(v)];
        {
            oxPointer<oxGeometry> wrapper(new oxGeometry(mesh.getVertexBuffer(), mesh.getIndexBuffer(), false, -2));
            SafeLaplacianSmoothing(*wrapper, 5, 0.2f, &frozen);
        }
        // The tenth step is about 0.63 of scale, so the moves of a vertex add up to about twice
        // scale at most, smoothing aside.
        step *= 0.95f;
    }
}

} // namespace ox
