#pragma once

// The three stages of the quad extraction, apart so that each can be run on
// hand-built inputs: tracing the integer grid over the parameterized mesh,
// cleaning its points up into a graph of grid nodes, and turning the graph's
// triangles and chordless quadrilaterals into a geometry.

#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/oxMeshLibApi.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ox {

class oxGenericGeometry;
class oxProgressNotifierInterface;
class oxTriMesh;

namespace detail {

using tQuadIdPair = std::pair<uint32_t, uint32_t>;
// Cycle node set -> the same ids in cycle order.
using tQuadCycleMap = std::map<std::set<uint32_t>, std::vector<uint32_t>>;

// Crossings are points where an integer line meets a mesh edge; nodes are
// points where an integer u-line meets an integer v-line. Each kind has its
// own numbering, the index into its position array.
struct oxQuadExtractionGraph {
    std::vector<Wm4::Vector3<float>> crossingPositions;
    std::vector<Wm4::Vector3<float>> nodePositions;
    std::vector<Wm4::Vector3<float>> nodeNormals;
    std::set<tQuadIdPair> crossingSegments;     // (crossing, crossing)
    std::set<tQuadIdPair> nodeCrossingSegments; // (node, crossing)
    std::set<tQuadIdPair> nodeSegments;         // (node, node)
    // Filled by the clean-up: symmetric, no node its own neighbour.
    std::vector<std::set<uint32_t>> nodeAdjacency;
};

// Grid lines over a parameterized mesh: the (u, v) of corner k of triangle t
// is that of instance cornerInstances[3t + k]. The cut bits follow the edge
// table; across a cut edge the second triangle's chart gives its own
// crossings, matched to the first chart's within a tenth of the edge length.
OX_MESHLIB_API void traceIntegerGrid(const oxTriMesh& mesh, const std::vector<uint32_t>& cornerInstances,
                                     const std::vector<float>& instanceUV, const tEdgeProperty& edges,
                                     const std::vector<Wm4::Vector3<float>>& triangleNormals,
                                     const std::vector<bool>& cutGraph, float snapDistance,
                                     oxQuadExtractionGraph& graph);

// Snaps crossings onto nodes, merges points closer than snapDistance,
// replaces chains of crossings by direct node links and prunes dangling
// chains. boxMin and boxMax bound every mesh vertex (the search grid's box).
OX_MESHLIB_API void collapseQuadGraph(const Wm4::Vector3<float>& boxMin, const Wm4::Vector3<float>& boxMax,
                                      float snapDistance, oxQuadExtractionGraph& graph);

// The triangles and chordless 4-cycles of the graph, each once, in the
// orientation of its first discovery.
OX_MESHLIB_API void computeCycles(const std::vector<std::set<uint32_t>>& adjacency, tQuadCycleMap& cycles,
                                  oxProgressNotifierInterface* notifier);

// The faces of the node graph as a new geometry, oriented along the node
// normals; null when the graph has no face.
OX_MESHLIB_API oxGenericGeometry* buildQuadGeometry(const oxQuadExtractionGraph& graph,
                                                    oxProgressNotifierInterface* notifier);

} // namespace detail
} // namespace ox
