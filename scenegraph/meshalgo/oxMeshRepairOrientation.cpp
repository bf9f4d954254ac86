/*
 * Gives the faces of a triangle mesh a consistent winding and unfolds faces that lie over a
 * neighbour. For the winding, faces that share an edge are linked and split into connected parts;
 * in each part one face seen from outside is set to face the viewer, and a breadth-first walk
 * carries its winding to the rest. The links are face numbers that index the adjacency vector
 * directly, and the walk's visited flags live in that vector, not in the copies held by the parts.
 * Overlap removal is independent of this: it pairs faces by vertex position and mirrors a vertex
 * across the shared edge.
 */
#include "scenegraph/meshalgo/oxMeshRepair.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/detail/oxRepairAccess.h"
#include "scenegraph/meshalgo/detail/oxRepairGeometry.h"

#include "platform/wm4/Wm4IntrLine3Triangle3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace ox {

using Vec3 = Wm4::Vector3<float>;

namespace {

// Looks at indices only: a triangle without area but with three different corners passes as a
// proper face.
bool degenerate(const int* f)
{
    return f[0] == f[1] || f[1] == f[2] || f[0] == f[2];
}

// Faces sharing exactly two corners with each face. Degenerate faces have no
// side to share: they get no neighbours and are nobody's neighbour.
std::vector<oxMeshRepair::_FaceStruct> faceAdjacency(const detail::oxRepairAccess& access)
{
    const int faceCount = access.faceCount();
    const int* corners = access.indices();
    // The smaller index comes first in the key, so sides 5-2 and 2-5 meet in one entry whatever
    // the winding of their faces.
    std::map<std::pair<int, int>, std::vector<int>> facesOnEdge;
    for (int i = 0; i < faceCount; ++i) {
        const int* f = corners + i * 3;
        if (degenerate(f))
            continue;
        for (int k = 0; k < 3; ++k)
            facesOnEdge[std::minmax(f[k], f[(k + 1) % 3])].push_back(i);
    }
    std::vector<oxMeshRepair::_FaceStruct> faces(static_cast<size_t>(faceCount));
    for (int i = 0; i < faceCount; ++i) {
        oxMeshRepair::_FaceStruct& entry = faces[size_t(i)];
        entry.faceIndex = i;
        const int* f = corners + i * 3;
        if (degenerate(f))
            continue;
        for (int k = 0; k < 3; ++k) {
            for (int j : facesOnEdge[std::minmax(f[k], f[(k + 1) % 3])]) {
                const int* g = corners + j * 3;
                int shared = 0;
                for (int m = 0; m < 3; ++m)
                    shared += (f[m] == g[0] || f[m] == g[1] || f[m] == g[2]) ? 1 : 0;
                // Faces (0, 1, 2) and (2, 1, 3) share two corners and are linked. (0, 1, 2) and
                // (2, 1, 0) share three, so two faces lying on the same corners are not linked to
                // each other. An edge with more than two faces links its faces pairwise under the
                // same test.
                if (j != i && shared == 2)
                    entry.neighbours.push_back(j);
            }
        }
        std::sort(entry.neighbours.begin(), entry.neighbours.end());
        entry.neighbours.erase(std::unique(entry.neighbours.begin(), entry.neighbours.end()), entry.neighbours.end());
    }
    return faces;
}

// Neighbours with matching winding run through their common edge in opposite directions. (0, 1, 2)
// and (0, 1, 3) both go from 0 to 1, so one of them has to be turned; (0, 1, 2) and (1, 0, 3)
// agree.
bool hasSameDirectedEdge(const int* e, const int* h)
{
    for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < 3; ++m) {
            if (e[k] == h[m] && e[(k + 1) % 3] == h[(m + 1) % 3])
                return true;
        }
    }
    return false;
}

} // namespace

// Collects connected faces by breadth-first search. The neighbour lists must hold positions in the
// faces vector; values out of range are skipped. Parts are appended, so whatever the caller
// already has in the list stays. With links 0-2 and 1-3 and a lone face 4, the parts are {0, 2},
// {1, 3} and {4}.
void oxMeshRepair::DetectConnexPart(const std::vector<_FaceStruct>& faces, std::vector<std::vector<_FaceStruct>>& parts,
                                    bool report)
{
    if (faces.empty())
        return;
    std::vector<char> marked(faces.size(), 0);
    std::vector<int> queue;
    std::vector<_FaceStruct> current;
    int partCount = 0;
    // Neither head nor lowestUnmarked is reset between parts: the queue keeps its processed
    // entries, and marks are not taken back, so no face is expanded twice.
    size_t head = 0;
    size_t lowestUnmarked = 0;
    for (;;) {
        while (lowestUnmarked < faces.size() && marked[lowestUnmarked])
            ++lowestUnmarked;
        if (lowestUnmarked == faces.size())
            break;
        // The part finished in the previous round is stored here; the last one is stored after the
        // loop.
        if (!current.empty())
            parts.push_back(std::move(current));
        current.clear();
        marked[lowestUnmarked] = 1;
        queue.push_back(int(lowestUnmarked));
        current.push_back(faces[lowestUnmarked]);
        ++partCount;
        for (; head < queue.size(); ++head) {
            for (int n : faces[size_t(queue[head])].neighbours) {
                if (n < 0 || size_t(n) >= faces.size() || marked[size_t(n)])
                    continue;
                marked[size_t(n)] = 1;
                queue.push_back(n);
                current.push_back(faces[size_t(n)]);
            }
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    if (report)
        std::cout << "Number of unconnex part :" << partCount << std::endl;
}

// Swapping two corners reverses a face without changing which corners it has, so the adjacency
// built at the start stays valid while faces are turned.
void oxMeshRepair::RemoveFlipFace(oxTriMesh* mesh, bool report)
{
    detail::oxRepairAccess access(mesh, "RemoveFlipFace");
    if (!access.usable())
        return;
    if (report)
        std::cout << " Remove Flip face algorithm :\n";
    std::vector<_FaceStruct> adjacency = faceAdjacency(access);
    std::vector<std::vector<_FaceStruct>> parts;
    DetectConnexPart(adjacency, parts, report);

    int* corners = access.indices();
    auto position = [&access, corners](int face, int k) { return access.position(corners[face * 3 + k]); };
    int total = 0;
    for (const std::vector<_FaceStruct>& part : parts) {
        // The view point is placed for this part alone, outside its own box,
        // along the normal of its first face that has an area: a view point
        // inside the part (from a face without normal, or from the bound of
        // the whole mesh) could see the part's inner side first.
        Vec3 viewNormal(0.0f, 0.0f, 0.0f);
        int aimFace = -1;
        Vec3 low(detail::kUnmeasured, detail::kUnmeasured, detail::kUnmeasured);
        Vec3 high = -low;
        for (const _FaceStruct& entry : part) {
            for (int k = 0; k < 3; ++k) {
                const Vec3 p = position(entry.faceIndex, k);
                for (int c = 0; c < 3; ++c) {
                    low[c] = std::min(low[c], p[c]);
                    high[c] = std::max(high[c], p[c]);
                }
            }
            if (aimFace < 0) {
                const Vec3 n = ComputeNormal(corners + entry.faceIndex * 3, mesh);
                if (n != Vec3(0.0f, 0.0f, 0.0f)) {
                    viewNormal = n;
                    aimFace = entry.faceIndex;
                }
            }
        }
        if (aimFace < 0)
            continue; // nothing in this part has a side to see
        // The radius is half the diagonal of the part's box. With a half diagonal of 5 and a
        // normal of length 1, the view point lies 10 away from the centre.
        const Vec3 centre = (low + high) * 0.5f;
        const float radius = ((high - low) * 0.5f).Length();
        const Vec3 origin = centre + viewNormal * radius * 2.0f;
        const Vec3 aim = (position(aimFace, 0) + position(aimFace, 1) + position(aimFace, 2)) * 0.33333334f;
        const Wm4::Line3<float> line(origin, aim - origin);

        // The seed is the face that the line meets first, which need not be the one aimed at. The
        // parameters compared belong to one line, so the smallest marks the nearest hit.
        int seed = -1;
        float nearest = 0.0f;
        for (const _FaceStruct& entry : part) {
            const Wm4::Triangle3<float> triangle(position(entry.faceIndex, 0), position(entry.faceIndex, 1),
                                                 position(entry.faceIndex, 2));
            Wm4::IntrLine3Triangle3<float> hit(line, triangle);
            if (hit.Find() && (seed < 0 || hit.GetLineT() < nearest)) {
                seed = entry.faceIndex;
                nearest = hit.GetLineT();
            }
        }
        if (seed < 0)
            continue;
        // The line runs from the view point towards the part, so a positive product means the seed
        // faces away and is turned.
        if (ComputeNormal(corners + seed * 3, mesh).Dot(line.Direction) > 0.0f)
            std::swap(corners[seed * 3 + 1], corners[seed * 3 + 2]);

        // Counts the turns made by the walk, without the seed's own turn. The limit below is
        // strict: in a part of 10 faces, 5 turns keep the viewer's side and 6 have the whole part
        // inverted.
        int changed = 0;
        std::deque<int> queue{seed};
        adjacency[size_t(seed)].visited = true;
        while (!queue.empty()) {
            const int e = queue.front();
            queue.pop_front();
            for (int h : adjacency[size_t(e)].neighbours) {
                if (adjacency[size_t(h)].visited)
                    continue;
                if (hasSameDirectedEdge(corners + e * 3, corners + h * 3)) {
                    std::swap(corners[h * 3], corners[h * 3 + 1]);
                    ++changed;
                }
                // Marked when queued, not when taken out, so the first neighbour to reach a face
                // settles its winding and the face is turned at most once here.
                adjacency[size_t(h)].visited = true;
                queue.push_back(h);
            }
        }
        // Turning most of a part means the view disagreed with the part's
        // own majority: the part keeps the side most of its faces had.
        if (double(changed) > double(part.size()) * 0.5)
            InvertNormal(mesh, part);
        total += changed;
    }
    if (report)
        std::cout << " Number of face changed : " << total << std::endl;
}

// Looks for two faces folded onto the same side of their common edge and swings the far corner of
// the second face over to the other side.
void oxMeshRepair::RemoveOverlap(oxTriMesh* mesh, bool report)
{
    detail::oxRepairAccess access(mesh, "RemoveOverlap");
    if (!access.usable())
        return;
    const int vertexCount = access.vertexCount();
    // Each vertex is represented by the first one with the same position key, so faces that meet
    // in space but use separate vertices still share an edge.
    std::map<std::array<uint32_t, 3>, int> firstAt;
    std::vector<int> canonical(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
        canonical[size_t(i)] = firstAt.emplace(detail::positionKey(access.position(i)), i).first->second;

    std::map<std::pair<int, int>, std::vector<int>> opposite;
    const int* f = access.indices();
    for (int i = 0; i < access.faceCount(); ++i, f += 3) {
        for (int k = 0; k < 3; ++k) {
            // Sides that shrink to one position are skipped; the others record the corner across
            // from them.
            const int s = canonical[size_t(f[k])];
            const int u = canonical[size_t(f[(k + 1) % 3])];
            if (s != u)
                opposite[std::minmax(s, u)].push_back(canonical[size_t(f[(k + 2) % 3])]);
        }
    }
    access.vertices()->release();
    int count = 0;
    for (const auto& [edge, facing] : opposite) {
        // Only an edge with exactly two faces gives a clear pair, and equal far corners leave
        // nothing to unfold.
        if (facing.size() != 2 || facing[0] == facing[1])
            continue;
        const int s = edge.first;
        const int u = edge.second;
        const int v = facing[0];
        const int w = facing[1];
        const int face[3] = {s, u, v};
        const Vec3 nv = ComputeNormal(face, mesh);
        // Positions are read afresh for each edge, so a vertex moved for an earlier edge is seen
        // where it now lies.
        const Vec3 ps = access.position(s);
        const Vec3 du = access.position(u) - ps;
        const Vec3 dv = access.position(v) - ps;
        const Vec3 dw = access.position(w) - ps;
        const float denominator = dv.Dot(dv) * du.Dot(du) - dv.Dot(du) * dv.Dot(du);
        // A face without area has no inside for w to lie in.
        if (!(denominator != 0.0f) || !std::isfinite(1.0f / denominator))
            continue;
        // Solves dw = a * du + b * dv for the part of dw in the plane. With s (0,0,0), u (4,0,0),
        // v (0,4,0) and w (1,1,0), the denominator is 256 and a and b are both 0.25.
        const float inverse = 1.0f / denominator;
        const float a = (dv.Dot(dv) * dw.Dot(du) - dw.Dot(dv) * dv.Dot(du)) * inverse;
        const float b = (dw.Dot(dv) * du.Dot(du) - dw.Dot(du) * dv.Dot(du)) * inverse;
        // Positive a and b with a sum below 1 put w strictly inside the triangle, so a corner on
        // its border does not count. The last test also requires w to lie almost in the plane of
        // the face.
        if (a > 0.0f && b > 0.0f && a + b < 1.0f && std::fabs(double(nv.Dot(dw))) < 0.001) {
            const Vec3 pw = access.position(w);
            // Starts at w itself, so a projection that leaves foot untouched makes the mirrored
            // point equal to pw. In the example above the foot is (1,0,0) and w moves to (1,-1,0).
            Vec3 foot = pw;
            detail::projectPointOnLine(ps, access.position(u), pw, foot);
            access.setPosition(w, foot * 2.0f - pw);
            ++count;
        }
    }
    if (report)
        std::cout << "Number of overlap found : " << count << "\n";
}

} // namespace ox
