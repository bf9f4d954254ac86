/*
 * Gathers structural counts of a polygon mesh in two passes: the first classifies the faces and
 * files each directed edge under the faces that use it, the second pairs every directed edge with
 * its reverse to count undirected, boundary and overfull edges. A separate function computes the
 * Euler characteristic straight from a triangle list, without that edge map.
 */
#include "oxPolygonMeshChecker.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace ox::test {

PolygonMeshReport checkPolygonMesh(const std::vector<Wm4::Vector3<float>>& positions,
                                   const std::vector<std::vector<uint32_t>>& faces)
{
    PolygonMeshReport report;
    std::ostringstream problems;
    // Directed edge (from, to) -> the faces that use it.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> halfEdges;
    std::set<uint32_t> used;
    for (size_t f = 0; f < faces.size(); ++f) {
        const std::vector<uint32_t>& face = faces[f];
        if (face.size() == 3)
            ++report.triangles;
        else if (face.size() == 4)
            ++report.quads;
        else
            ++report.otherFaces;
        // A set drops repeats, so the quad 0, 1, 2, 1 gives 3 against 4 and counts as degenerate.
        bool degenerate = std::set<uint32_t>(face.begin(), face.end()).size() != face.size();
        Wm4::Vector3<float> area(0.0f, 0.0f, 0.0f);
        for (size_t k = 0; k < face.size(); ++k) {
            const uint32_t a = face[k], b = face[(k + 1) % face.size()];
            used.insert(a);
            // An edge with an index out of range never enters the map, so the second pass can read
            // positions for every key without checking again.
            if (a >= positions.size() || b >= positions.size()) {
                degenerate = true;
                continue;
            }
            // The cross products around a closed polygon add up to twice its area vector: (0,0,0),
            // (1,0,0), (0,1,0) gives length 1 for area 0.5.
            area += positions[a].Cross(positions[b]);
            halfEdges[{a, b}].push_back(f);
        }
        if (area.Length() <= 1e-12f)
            degenerate = true;
        // The counter rises for every degenerate face, but only the first five write a line.
        if (degenerate && report.degenerateFaces++ < 5)
            problems << "degenerate face " << f << "\n";
    }
    report.usedVertices = used.size();

    double lengthSum = 0.0;
    for (const auto& [edge, users] : halfEdges) {
        const auto [a, b] = edge;
        if (users.size() > 1 && report.repeatedHalfEdges++ < 5)
            problems << "directed edge " << a << "->" << b << " in " << users.size() << " faces\n";
        const auto twin = halfEdges.find({b, a});
        const size_t twins = twin == halfEdges.end() ? 0 : twin->second.size();
        // Each undirected edge once, from its smaller end (or from the only
        // direction present).
        if (a > b && twins > 0)
            continue;
        ++report.edges;
        lengthSum += double((positions[a] - positions[b]).Length());
        // An edge from a vertex to itself finds itself as its twin, so the twins are left out to
        // avoid counting its faces twice.
        const size_t total = users.size() + (a == b ? 0 : twins);
        if (total == 1)
            ++report.boundaryEdges;
        if (total > 2 && report.overfullEdges++ < 5)
            problems << "edge " << a << "-" << b << " in " << total << " faces\n";
    }
    report.meanEdgeLength = report.edges ? lengthSum / double(report.edges) : 0.0;
    report.problems = problems.str();
    return report;
}

long triangleListEuler(const std::vector<uint32_t>& indices)
{
    std::set<uint32_t> used(indices.begin(), indices.end());
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = indices[t + size_t(k)], b = indices[t + size_t((k + 1) % 3)];
            // Ordering the ends makes both directions one edge. A tetrahedron then gives 4 - 6 + 4
            // = 2.
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    return long(used.size()) - long(edges.size()) + long(indices.size() / 3);
}

} // namespace ox::test
