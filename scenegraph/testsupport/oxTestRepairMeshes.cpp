/*
 * Builds small triangle meshes for repair tests and measures properties that a repair may change.
 * The checks copy indices and positions out of the mesh and read the indices as a flat list of
 * triples, leaving the mesh untouched. Run the range check before the volume, which looks up
 * positions by index without testing it. The edge and fan checks compare index values alone, so
 * vertices at equal positions but with different indices count as different.
 */
#include "scenegraph/testsupport/oxTestRepairMeshes.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace ox::test {

using Vec3 = Wm4::Vector3<float>;

oxPointer<oxGeometry> makeRepairMesh(const std::vector<Vec3>& positions, const std::vector<int>& indices,
                                     const oxTestMeshLayout& layout)
{
    oxPointer<oxVertexBuffer> vertices = makeTestVertices(positions, layout);
    oxPointer<oxIndexBuffer> triangles = makeTestIndices(indices);
    oxPointer<oxGeometry> mesh = new oxGeometry(vertices.get(), triangles.get(), false, -2);
    // The bound is derived from the vertices, so later edits to the positions need it computed
    // again.
    mesh->editModelBound().computeFromData(vertices.get());
    return mesh;
}

std::vector<int> repairMeshIndices(const oxTriMesh& mesh)
{
    const oxIndexBuffer* buffer = mesh.getIndexBuffer();
    if (!buffer || buffer->GetIndexQuantity() == 0)
        return {};
    return std::vector<int>(buffer->getData(), buffer->getData() + buffer->GetIndexQuantity());
}

std::vector<Vec3> repairMeshPositions(const oxTriMesh& mesh)
{
    std::vector<Vec3> positions;
    const oxVertexBuffer* buffer = mesh.getVertexBuffer();
    // The buffer test in the loop condition makes a mesh without vertices give an empty list.
    for (int i = 0; buffer && i < buffer->GetVertexQuantity(); ++i)
        positions.push_back(buffer->Position3(i));
    return positions;
}

std::vector<Vec3> repairCubePositions(const Vec3& offset)
{
    std::vector<Vec3> corners;
    // The bits of i choose the corner: 5 is binary 101, which gives (1, 0, 1) before the offset.
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vec3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)) + offset);
    return corners;
}

std::vector<int> repairCubeFaces(int firstVertex)
{
    // Corner i has x = bit 0, y = bit 1, z = bit 2.
    std::vector<int> faces = {
        0, 2, 3, 0, 3, 1, // z = 0, seen from -z
        4, 5, 7, 4, 7, 6, // z = 1
        0, 1, 5, 0, 5, 4, // y = 0
        2, 6, 7, 2, 7, 3, // y = 1
        0, 4, 6, 0, 6, 2, // x = 0
        1, 3, 7, 1, 7, 5, // x = 1
    };
    // Shifts the faces so that several cubes can share one vertex list: a second cube starts at 8
    // and uses indices 8 to 15.
    for (int& f : faces)
        f += firstVertex;
    return faces;
}

double repairSignedVolume(const oxTriMesh& mesh)
{
    const std::vector<int> f = repairMeshIndices(mesh);
    const std::vector<Vec3> p = repairMeshPositions(mesh);
    double volume = 0.0;
    for (size_t i = 0; i + 2 < f.size(); i += 3) {
        const Vec3& a = p[size_t(f[i])];
        const Vec3& b = p[size_t(f[i + 1])];
        const Vec3& c = p[size_t(f[i + 2])];
        // Each term is six times the signed volume of the tetrahedron from the origin, and the sum
        // is not divided. The unit cube above gives 6, and -6 with its faces turned inward. The
        // result is independent of position only for a closed mesh.
        volume += double(a.Dot(b.Cross(c)));
    }
    return volume;
}

bool repairIndicesInRange(const oxTriMesh& mesh)
{
    const int count = mesh.getVertexBuffer() ? mesh.getVertexBuffer()->GetVertexQuantity() : 0;
    const std::vector<int> f = repairMeshIndices(mesh);
    // An incomplete last triangle fails. A mesh without indices passes, and without a vertex
    // buffer the count is 0, so any index fails.
    return f.size() % 3 == 0 && std::all_of(f.begin(), f.end(), [count](int i) { return i >= 0 && i < count; });
}

namespace {

bool repairDegenerate(const int* f)
{
    return f[0] == f[1] || f[1] == f[2] || f[0] == f[2];
}

// Follows parents to the root, shortening the path on the way. x must already be a key, since
// operator[] would otherwise insert it with parent 0.
int repairFindRoot(std::map<int, int>& parent, int x)
{
    while (parent[x] != x)
        x = parent[x] = parent[parent[x]];
    return x;
}

} // namespace

int repairOverusedEdges(const oxTriMesh& mesh)
{
    const std::vector<int> f = repairMeshIndices(mesh);
    std::map<std::pair<int, int>, int> uses;
    for (size_t i = 0; i + 2 < f.size(); i += 3) {
        // A collapsed triangle such as (5, 5, 7) would count edge 5-7 twice.
        if (repairDegenerate(&f[i]))
            continue;
        // The smaller index goes first, so both directions of an edge share one counter. Two uses
        // are normal for a closed surface; a third makes the edge count once in the result,
        // however many more follow.
        for (size_t k = 0; k < 3; ++k)
            ++uses[std::minmax(f[i + k], f[i + (k + 1) % 3])];
    }
    return int(std::count_if(uses.begin(), uses.end(), [](const auto& entry) { return entry.second > 2; }));
}

int repairSplitFanVertices(const oxTriMesh& mesh)
{
    const std::vector<int> f = repairMeshIndices(mesh);
    std::map<int, std::map<int, int>> linkParent; // per vertex: union-find over its neighbours
    for (size_t i = 0; i + 2 < f.size(); i += 3) {
        if (repairDegenerate(&f[i]))
            continue;
        for (size_t k = 0; k < 3; ++k) {
            // Around each corner, the triangle joins the two other vertices into one set.
            // Triangles (0, 1, 2) and (0, 2, 3) leave one set around vertex 0; (0, 1, 2) and (0,
            // 3, 4) leave two, so vertex 0 is split.
            std::map<int, int>& parent = linkParent[f[i + k]];
            const int a = f[i + (k + 1) % 3];
            const int b = f[i + (k + 2) % 3];
            parent.emplace(a, a);
            parent.emplace(b, b);
            const int ra = repairFindRoot(parent, a);
            const int rb = repairFindRoot(parent, b);
            if (ra != rb)
                parent[ra] = rb;
        }
    }
    int split = 0;
    for (auto& [vertex, parent] : linkParent) {
        int roots = 0;
        // Each set has exactly one root, so counting roots counts fans. The lookup may rewrite
        // parents but adds no keys, which keeps this iteration valid.
        for (auto& [x, p] : parent)
            roots += repairFindRoot(parent, x) == x ? 1 : 0;
        split += roots > 1 ? 1 : 0;
    }
    return split;
}

bool repairConsistentlyWound(const oxTriMesh& mesh)
{
    const std::vector<int> f = repairMeshIndices(mesh);
    std::map<std::pair<int, int>, int> directed;
    for (size_t i = 0; i + 2 < f.size(); i += 3) {
        for (size_t k = 0; k < 3; ++k)
            ++directed[std::make_pair(f[i + k], f[i + (k + 1) % 3])];
    }
    // Neighbours must cross a shared edge in opposite directions: (0, 1, 2) with (2, 1, 3) passes,
    // while (0, 1, 2) with (1, 2, 3) repeats 1 to 2 and fails. Open borders pass, and an edge with
    // three triangles must fail, having only two directions. Collapsed triangles are not skipped
    // here.
    return std::all_of(directed.begin(), directed.end(), [](const auto& entry) { return entry.second == 1; });
}

} // namespace ox::test
