/*
 * Cleans up an indexed triangle mesh in place: it merges close or coinciding vertices, drops
 * collapsed faces and unreferenced vertices, and averages normals. Each operation opens its own
 * oxRepairAccess and returns early if that is not usable. Where vertices are dropped, the new
 * vertex set is installed first and the corners are renumbered only once that has succeeded, so
 * faces and vertices keep matching. Welding instead edits corners and positions directly, then
 * relies on the two removal steps to clear away what it leaves behind. Welding and smoothing both
 * start from the same neighbour sets.
 */
#include "scenegraph/meshalgo/oxMeshRepair.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/detail/oxRepairAccess.h"
#include "scenegraph/meshalgo/detail/oxRepairGeometry.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <vector>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

namespace {

// For every vertex, the other corners of all its faces.
std::vector<std::set<int>> vertexNeighbours(const detail::oxRepairAccess& access)
{
    // A set holds a neighbour once, however many faces share it. A face that repeats a corner puts
    // that vertex into its own set, as (4, 4, 7) does for 4, which is why welding tests for
    // candidate != j.
    std::vector<std::set<int>> sets(static_cast<size_t>(access.vertexCount()));
    const int* f = access.indices();
    for (int i = 0; i < access.faceCount(); ++i, f += 3) {
        for (int k = 0; k < 3; ++k) {
            sets[size_t(f[k])].insert(f[(k + 1) % 3]);
            sets[size_t(f[k])].insert(f[(k + 2) % 3]);
        }
    }
    return sets;
}

float squaredDistance(const Vec3& a, const Vec3& b)
{
    return (a - b).SquaredLength();
}

} // namespace

// Only vertices that share a face are candidates, so two close but unconnected surfaces are not
// stitched together. Absorbing a vertex also hands over its neighbours, which become candidates in
// turn. The tolerance is a fraction of the model bound's radius.
void oxMeshRepair::WeldVertices(oxTriMesh* mesh, bool /*report*/, float tolerance)
{
    detail::oxRepairAccess access(mesh, "WeldVertices");
    if (!access.usable())
        return;
    if (access.indexCount() == 0) {
        std::cout << "Empty trimesh '" << mesh->GetName() << "'\n";
        return;
    }
    const float radius = mesh->getModelBound().getRadius();
    // An empty bound (negative radius) must not turn the tolerance into an
    // absolute distance.
    const float scaled = radius > 0.0f ? radius * tolerance : 0.0f;
    // Kept squared to match squaredDistance: radius 10 and tolerance 0.01 give a limit of 0.1 and
    // a threshold of 0.01. A threshold of 0 welds nothing because the comparison is strict, yet
    // the two removal steps at the end still run.
    const float threshold = std::isfinite(scaled) ? scaled * scaled : 0.0f;

    const int vertexCount = access.vertexCount();
    std::vector<std::set<int>> neighbours = vertexNeighbours(access);
    std::vector<std::vector<int>> faceLists(static_cast<size_t>(vertexCount));
    for (int i = 0; i < access.faceCount(); ++i) {
        for (int k = 0; k < 3; ++k)
            faceLists[size_t(access.indices()[i * 3 + k])].push_back(i);
    }
    // Merging moves these copies; the mesh gets the final positions in one pass after the last
    // weld.
    std::vector<Vec3> positions(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
        positions[size_t(i)] = access.position(i);

    int* corners = access.indices();
    for (int j = 0; j < vertexCount; ++j) {
        // Repeated because each merge moves j and gives it new neighbours, and either can bring
        // another vertex within range.
        for (;;) {
            int b = -1;
            // The set is ordered, so the lowest index in range is absorbed first and the result
            // depends on the vertex numbering.
            for (int candidate : neighbours[size_t(j)]) {
                if (candidate != j && squaredDistance(positions[size_t(candidate)], positions[size_t(j)]) < threshold) {
                    b = candidate;
                    break;
                }
            }
            if (b < 0)
                break;
            // A plain midpoint, not weighted by earlier merges: x values 0 and 1 give 0.5, and
            // absorbing 0.7 afterwards gives 0.6.
            positions[size_t(j)] = (positions[size_t(b)] + positions[size_t(j)]) * 0.5f;
            std::vector<int>& absorbedFaces = faceLists[size_t(b)];
            // A face that held both j and b now names j twice. It stays in the index list,
            // collapsed, until RemoveDegeneratedFaces runs.
            for (int face : absorbedFaces) {
                for (int k = 0; k < 3; ++k) {
                    if (corners[face * 3 + k] == b)
                        corners[face * 3 + k] = j;
                }
            }
            std::vector<int>& keptFaces = faceLists[size_t(j)];
            keptFaces.insert(keptFaces.end(), absorbedFaces.begin(), absorbedFaces.end());
            absorbedFaces.clear();

            std::set<int>& kept = neighbours[size_t(j)];
            std::set<int>& absorbed = neighbours[size_t(b)];
            kept.insert(absorbed.begin(), absorbed.end());
            // Neither j nor the absorbed b may remain a candidate for j.
            kept.erase(j);
            kept.erase(b);
            absorbed.erase(j);
            for (int k : absorbed) {
                neighbours[size_t(k)].erase(b);
                neighbours[size_t(k)].insert(j);
            }
            absorbed.clear();
        }
    }
    for (int i = 0; i < vertexCount; ++i)
        access.setPosition(i, positions[size_t(i)]);

    // Faces first: a vertex used only by a face the welding collapsed is
    // unused once that face is gone, and goes with the isolated ones.
    RemoveDegeneratedFaces(mesh, false);
    RemoveIsolateVertices(mesh, false);
}

// Compares corner indices, not positions: (4, 4, 7) goes, while three different vertices at one
// point stay. The vertices are left alone, so those that lose their last face need
// RemoveIsolateVertices afterwards.
void oxMeshRepair::RemoveDegeneratedFaces(oxTriMesh* mesh, bool report)
{
    detail::oxRepairAccess access(mesh, "RemoveDegeneratedFaces");
    if (!access.usable())
        return;
    if (access.indexCount() == 0) {
        std::cout << "Empty trimesh '" << mesh->GetName() << "'";
        return;
    }
    std::vector<int> kept;
    kept.reserve(size_t(access.indexCount()));
    int removed = 0;
    const int* f = access.indices();
    for (int i = 0; i < access.faceCount(); ++i, f += 3) {
        if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2])
            ++removed;
        else
            kept.insert(kept.end(), f, f + 3);
    }
    // A mesh of degenerate faces only ends without faces: it has no surface
    // left to draw or to repair.
    if (kept.empty())
        std::cout << "Empty trimesh\n";
    if (!access.installIndices(kept))
        return;
    if (report)
        std::cout << "Number of degenerated face removed: " << removed << std::endl;
}

void oxMeshRepair::RemoveIsolateVertices(oxTriMesh* mesh, bool report)
{
    detail::oxRepairAccess access(mesh, "RemoveIsolateVertices");
    if (!access.usable())
        return;
    const int vertexCount = access.vertexCount();
    std::vector<char> used(static_cast<size_t>(vertexCount), 0);
    for (int i = 0; i < access.indexCount(); ++i)
        used[size_t(access.indices()[i])] = 1;
    // Maps old index to new, while keptVertices maps new to old. With four vertices and only 0, 2
    // and 3 in use, renumbered is 0, -1, 1, 2 and keptVertices is 0, 2, 3. The -1 is not read
    // below, since a vertex named by a corner is marked used.
    std::vector<int> renumbered(static_cast<size_t>(vertexCount), -1);
    std::vector<int> keptVertices;
    int removed = 0;
    for (int i = 0; i < vertexCount; ++i) {
        if (used[size_t(i)]) {
            renumbered[size_t(i)] = int(keptVertices.size());
            keptVertices.push_back(i);
        } else {
            ++removed;
        }
    }
    if (removed > 0) {
        if (!access.installVertices(keptVertices))
            return;
        int* corners = access.indices();
        for (int i = 0; i < access.indexCount(); ++i)
            corners[i] = renumbered[size_t(corners[i])];
    }
    if (report)
        std::cout << "Number of isolate vertex removed : " << removed << std::endl;
}

void oxMeshRepair::RemoveDuplicatedVertices(oxTriMesh* mesh, bool report)
{
    detail::oxRepairAccess access(mesh, "RemoveDuplicatedVertices");
    if (!access.usable())
        return;
    const int vertexCount = access.vertexCount();
    // The key is built from the position alone, so vertices that differ only in their other
    // attributes fall into one group, and the first of them represents it.
    std::map<std::array<uint32_t, 3>, int> groupOf;
    std::vector<int> group(static_cast<size_t>(vertexCount));
    std::vector<int> firstOfGroup;
    for (int i = 0; i < vertexCount; ++i) {
        // The group number doubles as the new vertex index. Positions A, B, A, C give the groups
        // 0, 1, 0, 2 and firstOfGroup 0, 1, 3, so one vertex is removed.
        auto [it, inserted] = groupOf.emplace(detail::positionKey(access.position(i)), int(firstOfGroup.size()));
        if (inserted)
            firstOfGroup.push_back(i);
        group[size_t(i)] = it->second;
    }
    const int removed = vertexCount - int(firstOfGroup.size());
    if (removed > 0) {
        if (!access.installVertices(firstOfGroup))
            return;
        int* corners = access.indices();
        for (int i = 0; i < access.indexCount(); ++i)
            corners[i] = group[size_t(corners[i])];
    }
    if (report)
        std::cout << "Number of duplicated vertex removed : " << removed << std::endl;
}

// Replaces each normal by the normalised mean of its neighbours' normals; the vertex's own normal
// does not count unless a face repeats that vertex. A vertex without faces ends with a zero
// normal.
void oxMeshRepair::NormalSmoothing(oxTriMesh* mesh)
{
    detail::oxRepairAccess access(mesh, "NormalSmoothing");
    if (!access.usable() || !access.hasNormals())
        return;
    const int vertexCount = access.vertexCount();
    const std::vector<std::set<int>> neighbours = vertexNeighbours(access);
    // Results are collected apart from the mesh so that each mean is taken from the old normals,
    // whatever the vertex order.
    std::vector<Vec3> smoothed(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        const std::set<int>& around = neighbours[size_t(i)];
        Vec3 sum(0.0f, 0.0f, 0.0f);
        for (int k : around)
            sum += access.normal(k);
        smoothed[size_t(i)] =
            around.empty() ? Vec3(0.0f, 0.0f, 0.0f) : detail::normalisedOrZero(sum / float(around.size()));
    }
    // The identity list keeps count and numbering, so the indices need no rewrite. The new normals
    // are written only if the install succeeds.
    std::vector<int> all(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
        all[size_t(i)] = i;
    if (!access.installVertices(all))
        return;
    for (int i = 0; i < vertexCount; ++i)
        access.setNormal(i, smoothed[size_t(i)]);
}

} // namespace ox
