#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxTriMesh;
}

namespace ox::detail {

// What a tree build reads of its mesh, gathered once: the corners of the
// readable triangles, their centroids, and a stamp per vertex so that a node
// collects its distinct vertices in time proportional to its own triangles.
struct oxBVTreeMeshData {
    const char* positions = nullptr;
    int stride = 0;
    int vertexCount = 0;
    std::vector<int> corners;                     // 3 per mesh triangle; -1 for unreadable ones
    std::vector<int> triangles;                   // the readable triangle indices
    std::vector<Wm4::Vector3<float>> centroids;   // per mesh triangle
    std::vector<uint32_t> stamps;                 // per vertex
    uint32_t stamp = 0;
    std::vector<Wm4::Vector3<float>> points;      // scratch of the last gatherPoints

    // Reads the (resident) buffers of the mesh; false when they are unreadable.
    bool read(const oxTriMesh* mesh);
    Wm4::Vector3<float> position(int vertex) const;
    // The distinct vertices of the listed triangles into points.
    void gatherPoints(int i0, int i1, const int* list);
};

} // namespace ox::detail
