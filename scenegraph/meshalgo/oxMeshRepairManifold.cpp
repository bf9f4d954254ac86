#include "scenegraph/meshalgo/oxMeshRepair.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/detail/oxRepairAccess.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace ox {

namespace {

int findRoot(std::vector<int>& parent, int x)
{
    while (parent[size_t(x)] != x) {
        parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
        x = parent[size_t(x)];
    }
    return x;
}

} // namespace

void oxMeshRepair::RemoveNonManifoldVertices(oxTriMesh* mesh, bool report)
{
    detail::oxRepairAccess access(mesh, "RemoveNonManifoldVertices");
    if (!access.usable())
        return;
    access.vertices()->release();
    const int n = access.vertexCount();
    std::vector<std::vector<int>> facesOf(static_cast<size_t>(n));
    const int* f = access.indices();
    for (int i = 0; i < access.faceCount(); ++i, f += 3) {
        // A degenerate face has no fan edge: it stays where it is.
        if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2])
            continue;
        for (int k = 0; k < 3; ++k)
            facesOf[size_t(f[k])].push_back(i);
    }

    int* corners = access.indices();
    std::vector<int> appended; // the vertex each new vertex copies
    std::vector<int> parent(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The faces around i join into fans through the neighbours they share;
        // a fan is a connected piece of the ring of neighbours.
        std::vector<int> ring;
        std::vector<int> aroundFaces;
        for (int face : facesOf[size_t(i)]) {
            const int* c = corners + face * 3;
            aroundFaces.push_back(face);
            for (int k = 0; k < 3; ++k) {
                if (c[k] != i)
                    ring.push_back(c[k]);
            }
        }
        if (aroundFaces.empty())
            continue;
        // Corners already handed to a copy of an earlier vertex are in the ring too.
        parent.resize(static_cast<size_t>(n) + appended.size());
        for (int x : ring)
            parent[size_t(x)] = x;
        for (int face : aroundFaces) {
            const int* c = corners + face * 3;
            int others[2];
            int m = 0;
            for (int k = 0; k < 3; ++k) {
                if (c[k] != i)
                    others[m++] = c[k];
            }
            const int a = findRoot(parent, others[0]);
            const int b = findRoot(parent, others[1]);
            if (a != b)
                parent[size_t(std::max(a, b))] = std::min(a, b);
        }
        // The fan of the smallest neighbour keeps i; every other fan, whole,
        // gets its own copy of i.
        const int keptRoot = findRoot(parent, *std::min_element(ring.begin(), ring.end()));
        std::map<int, int> copyOfRoot;
        for (int face : aroundFaces) {
            int* c = corners + face * 3;
            const int other = c[0] != i ? c[0] : c[1];
            const int root = findRoot(parent, other);
            if (root == keptRoot)
                continue;
            auto it = copyOfRoot.find(root);
            if (it == copyOfRoot.end()) {
                it = copyOfRoot.emplace(root, n + int(appended.size())).first;
                appended.push_back(i);
            }
            for (int k = 0; k < 3; ++k) {
                if (c[k] == i)
                    c[k] = it->second;
            }
        }
        if (!copyOfRoot.empty() && report)
            std::cout << "Vertex non manifold found : " << i << std::endl;
    }
    if (appended.empty())
        return;
    (void)access.appendVertexCopies(appended);
}

void oxMeshRepair::RemoveNonManifoldEdges(oxTriMesh* mesh, bool report)
{
    detail::oxRepairAccess access(mesh, "RemoveNonManifoldEdges");
    if (!access.usable())
        return;
    const int n = access.vertexCount();
    std::map<std::pair<int, int>, int> edgeFaces;
    std::vector<int> appended;
    int split = 0;
    int* corners = access.indices();
    for (int i = 0; i < access.faceCount(); ++i) {
        int* c = corners + i * 3;
        // The face's edges are counted once its corners are final, so that a
        // corner handed over to a copy does not count for the old vertex.
        for (int k = 0; k < 3; ++k) {
            const int e = c[k];
            const int f = c[(k + 1) % 3];
            if (e == f)
                continue;
            const auto it = edgeFaces.find(std::minmax(e, f));
            if (it == edgeFaces.end() || it->second < 2)
                continue;
            // Two faces already hold the edge: this one gets its own copy of it.
            const int next = n + int(appended.size());
            appended.push_back(e);
            appended.push_back(f);
            c[k] = next;
            c[(k + 1) % 3] = next + 1;
            ++split;
        }
        for (int k = 0; k < 3; ++k) {
            if (c[k] != c[(k + 1) % 3])
                ++edgeFaces[std::minmax(c[k], c[(k + 1) % 3])];
        }
    }
    if (!access.appendVertexCopies(appended))
        return;
    if (report)
        std::cout << "Number of nonManifold edge detected : " << split;
}

} // namespace ox
