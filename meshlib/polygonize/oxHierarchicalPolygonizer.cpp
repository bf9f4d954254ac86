/*
 * Builds a triangle mesh from the signs of a surface's potential on an adaptive octree. A run
 * voxelises first, then records for each voxel corner its nearest neighbours along the axes, and
 * then cuts each leaf into tetrahedra whose sign changes yield triangles. The neighbour records
 * must be complete before the first leaf is cut, because they reveal where finer leaves have put
 * points on its edges. All steps share one work object, which exists only during a run and whose
 * results are copied into the returned buffers.
 */
#include "meshlib/polygonize/oxHierarchicalPolygonizer.h"

#include "meshlib/pointset/oxPointSetSurface.h"
#include "meshlib/polygonize/oxHierarchicalVoxelizer.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4Vector3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using tPolyNode = oxHierarchicalVoxelizer::tNode;

// Also compared with the neighbour entries of voxeliser nodes, so it has to stay equal to
// tNode::kNone.
constexpr std::int32_t kNoVertex = -1;

// Per face of a leaf: its corners in order, each with the direction towards
// the next one (0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z), and whether its fan
// is turned over so that every tetrahedron keeps one orientation.
struct tFaceWalk {
    int corners[4];
    int directions[4];
    bool flip;
};

// Corners and directions must agree: on the -z face the walk 0, 1, 3, 2 steps along +x, +y, -x and
// -y, which are directions 1, 3, 0, 2.
constexpr tFaceWalk kFaceWalks[6] = {
    {{0, 1, 3, 2}, {1, 3, 0, 2}, true},  // -z
    {{4, 5, 7, 6}, {1, 3, 0, 2}, false}, // +z
    {{4, 0, 2, 6}, {4, 3, 5, 2}, true},  // -x
    {{5, 1, 3, 7}, {4, 3, 5, 2}, false}, // +x
    {{1, 0, 4, 5}, {0, 5, 1, 4}, true},  // -y
    {{3, 2, 6, 7}, {0, 5, 1, 4}, false}, // +y
};

// The face neighbour to look across for each walk above, and the child and
// corner of that neighbour at the shared face's centre when it is finer.
constexpr int kWalkNeighbour[6] = {4, 5, 0, 1, 2, 3};
// For the -z face, child 4 of the voxel below touches the shared face, and its corner 7 lies
// halfway along x and y there, which is the face's centre.
constexpr int kFinerCentre[6][2] = {{4, 7}, {0, 3}, {1, 7}, {0, 6}, {2, 7}, {0, 5}};

// Tetrahedron edges by number, as the tetrahedron table counts them.
constexpr int kTetraEdges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};

struct tOutputVertex {
    Vec3 position;
    Vec3 normal;
};

} // namespace

// A tetrahedron corner: a voxeliser vertex or a voxel centre.
struct oxHierarchicalPolygonizer::tCorner {
    // Unique over vertices and centres together, since pairs of these numbers identify tetrahedron
    // edges.
    std::int32_t index;
    Vec3 position;
    float potential;
};

struct oxHierarchicalPolygonizer::tWork {
    explicit tWork(const oxPointSetSurface* surface) : voxelizer(surface) {}

    std::uint32_t nextVertex = 0;
    std::uint32_t nextCentre = 0;
    oxHierarchicalVoxelizer voxelizer;
    // Keyed by the two corner indices of a tetrahedron edge, smaller first; the value is the
    // output vertex on that edge.
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> edgeVertices;
    std::vector<std::uint32_t> indices;
    std::vector<tOutputVertex> vertices;
    // Per voxeliser vertex: the nearest vertex along -x, +x, -y, +y, -z, +z,
    // then the level of the leaf that recorded each (0: none).
    std::vector<std::array<std::int32_t, 12>> neighbours;
};

oxHierarchicalPolygonizer::oxHierarchicalPolygonizer(const oxPointSetSurface* surface)
    : oxHierarchicalPolygonizerPublicInterface(surface), mPointSetSurface(surface)
{}

// A copy shares the surface, never a running computation.
oxHierarchicalPolygonizer::oxHierarchicalPolygonizer(const oxHierarchicalPolygonizer& other)
    : oxHierarchicalPolygonizerPublicInterface(other),
      oxProgressMonitorable(other),
      mPointSetSurface(other.mPointSetSurface),
      mMaxLevel(other.mMaxLevel)
{}

// A work object of the target is left alone, just as a copy never receives one.
oxHierarchicalPolygonizer& oxHierarchicalPolygonizer::operator=(const oxHierarchicalPolygonizer& other)
{
    oxHierarchicalPolygonizerPublicInterface::operator=(other);
    oxProgressMonitorable::operator=(other);
    mPointSetSurface = other.mPointSetSurface;
    mMaxLevel = other.mMaxLevel;
    return *this;
}

oxHierarchicalPolygonizer::~oxHierarchicalPolygonizer()
{
    delete mWork;
}

oxGeometry* oxHierarchicalPolygonizer::computeMeshImplemented()
{
    // A completed run leaves null here; only a run left early, by an exception for instance,
    // leaves something to delete.
    delete mWork;
    mWork = new tWork(mPointSetSurface);
    tWork& work = *mWork;
    work.voxelizer.setProgressNotifier(getProgressNotifier());
    work.voxelizer.setMaxLevel(mMaxLevel);
    work.voxelizer.computeVoxelization();
    work.nextVertex = 0;
    // Centres are numbered on from the voxeliser's vertices: with 1000 vertices the first centre
    // is 1000, so the two kinds never clash in an edge key.
    work.nextCentre = work.voxelizer.getNoVertices();

    std::cout << "compute vertex neighbours" << std::endl;
    computeVertexNeighbours();

    std::cout << "tetrahedrize voxels" << std::endl;
    resetProgressValue();
    const unsigned nodes = work.voxelizer.getNoNodes();
    for (unsigned i = 0; i < nodes; ++i) {
        setProgressValue(float(i) / float(nodes));
        // Inner nodes are skipped: their space is covered by their descendants, and their entries
        // are children, not corners.
        if (work.voxelizer.getNode(i).isLeaf())
            tetrahedrizeVoxel(i);
    }
    std::cout << "done" << std::endl;

    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto* vertices = new oxVertexBuffer(layout, int(work.vertices.size()));
    for (size_t i = 0; i < work.vertices.size(); ++i) {
        vertices->Position3(int(i)) = work.vertices[i].position;
        vertices->Normal3(int(i)) = work.vertices[i].normal;
    }
    auto* indices = new oxIndexBuffer(int(work.indices.size()), oxIndexBuffer::IBT_32);
    std::copy(work.indices.begin(), work.indices.end(), indices->getData());
    delete mWork;
    mWork = nullptr;
    return new oxGeometry(vertices, indices, true, -2);
}

// Lets each leaf enter its own edges at its eight corners, where the finest leaf wins. A corner
// whose coarse edge is split by a finer leaf therefore points to the edge's midpoint instead of
// its far end.
void oxHierarchicalPolygonizer::computeVertexNeighbours()
{
    tWork& work = *mWork;
    const oxHierarchicalVoxelizer& voxels = work.voxelizer;
    std::array<std::int32_t, 12> none;
    std::fill(none.begin(), none.begin() + 6, kNoVertex);
    std::fill(none.begin() + 6, none.end(), 0);
    work.neighbours.assign(voxels.getNoVertices(), none);
    std::vector<unsigned> leavesPerLevel(size_t(mMaxLevel) + 1, 0u);

    for (unsigned n = 0; n < voxels.getNoNodes(); ++n) {
        const tPolyNode& node = voxels.getNode(n);
        if (!node.isLeaf())
            continue;
        const std::int32_t level = std::int32_t(node.level());
        if (size_t(level) < leavesPerLevel.size())
            ++leavesPerLevel[size_t(level)];
        for (int k = 0; k < 8; ++k) {
            auto& record = work.neighbours[size_t(node.entries[k])];
            for (int axis = 0; axis < 3; ++axis) {
                const int bit = 1 << axis;
                // A corner on the upper side looks down the axis, one on the lower side looks up.
                // Corner 5 has the x and z bits set, so it records corner 4 along -x, corner 7
                // along +y and corner 1 along -z.
                const int direction = 2 * axis + ((k & bit) ? 0 : 1);
                // Leaves of equal level sharing the edge would record the same vertex, so the
                // first one stands.
                if (record[size_t(6 + direction)] < level) {
                    record[size_t(direction)] = node.entries[k ^ bit];
                    record[size_t(6 + direction)] = level;
                }
            }
        }
    }
    for (size_t i = 0; i < leavesPerLevel.size(); ++i)
        std::cout << "level " << i << " no. leaves: " << leavesPerLevel[i] << std::endl;
}

// Evaluates the leaf's centre once and uses it as the common apex of the tetrahedra over all six
// faces.
void oxHierarchicalPolygonizer::tetrahedrizeVoxel(unsigned leaf)
{
    tWork& work = *mWork;
    const oxHierarchicalVoxelizer& voxels = work.voxelizer;
    const tPolyNode& node = voxels.getNode(leaf);
    auto positionOf = [&](std::int32_t v) {
        const auto& data = voxels.getVertex(unsigned(v));
        return Vec3(data.position[0], data.position[1], data.position[2]);
    };

    tCorner centre;
    centre.index = std::int32_t(work.nextCentre++);
    centre.position = (positionOf(node.entries[0]) + positionOf(node.entries[7])) * 0.5f;
    centre.potential = mPointSetSurface->computePotential(centre.position);

    for (int f = 0; f < 6; ++f) {
        const tFaceWalk& walk = kFaceWalks[f];
        // Even slots hold the corners, odd slots the point following each corner along the edge,
        // and slot 8 the face centre. One slot per edge is enough because leaves sharing an edge
        // differ by one level at most.
        std::int32_t face[9];
        for (int i = 0; i < 4; ++i) {
            const std::int32_t corner = node.entries[walk.corners[i]];
            const std::int32_t following = node.entries[walk.corners[(i + 1) % 4]];
            const std::int32_t next = work.neighbours[size_t(corner)][size_t(walk.directions[i])];
            face[2 * i] = corner;
            // No leaf recorded a neighbour along this edge (a lone root
            // voxel): the edge carries no finer point.
            face[2 * i + 1] = next == kNoVertex ? following : next;
        }
        const std::int32_t across = node.neighbours[kWalkNeighbour[f]];
        face[8] = kNoVertex;
        if (across != kNoVertex && !voxels.getNode(unsigned(across)).isLeaf()) {
            const tPolyNode& finer =
                voxels.getNode(unsigned(voxels.getNode(unsigned(across)).entries[kFinerCentre[f][0]]));
            // The child on the shared face is a leaf, again because of the one-level limit, so its
            // entries are vertices and not children.
            face[8] = finer.entries[kFinerCentre[f][1]];
        }
        tetrahedrizeFace(face, centre, walk.flip);
    }
}

void oxHierarchicalPolygonizer::tetrahedrizeFace(const std::int32_t* face, const tCorner& centre, bool flip)
{
    tWork& work = *mWork;
    // Each edge with a midpoint sets one bit, so midpoints on the first and third edges give 1 + 4
    // = 5. An edge without one has its odd slot equal to the next corner. Configuration 16 is the
    // face that also has a centre point.
    unsigned config = 16;
    if (face[8] == kNoVertex)
        config = unsigned(face[1] != face[2]) | unsigned(face[3] != face[4]) << 1 | unsigned(face[5] != face[6]) << 2 |
                 unsigned(face[7] != face[0]) << 3;
    unsigned triangles = 0;
    const unsigned* square = GetSquarePolygonConfiguration(config, triangles);

    auto cornerOf = [&](std::int32_t v) {
        const auto& data = work.voxelizer.getVertex(unsigned(v));
        return tCorner{v, Vec3(data.position[0], data.position[1], data.position[2]), data.potential};
    };

    for (unsigned t = 0; t < triangles; ++t) {
        const unsigned* s = square + 3 * t;
        // The table's triples index the nine face slots. Swapping the last two turns the triangle
        // over, which gives opposite faces the same orientation as seen from the centre.
        const tCorner tetra[4] = {cornerOf(face[s[0]]), cornerOf(face[flip ? s[2] : s[1]]),
                                  cornerOf(face[flip ? s[1] : s[2]]), centre};
        // Bit k marks a corner inside the surface; corners 0 and 3 inside give 1 + 8 = 9. A
        // potential of exactly zero counts as outside.
        unsigned config4 = 0;
        for (unsigned k = 0; k < 4; ++k)
            if (tetra[k].potential < 0.0f)
                config4 |= 1u << k;
        unsigned surfaceTriangles = 0;
        const unsigned* rows = GetTetrahedronPolygonConfiguration(config4, surfaceTriangles);
        // Each entry is an edge number, three to a triangle; edge 4, for example, joins
        // tetrahedron corners 1 and 3.
        for (unsigned e = 0; e < 3 * surfaceTriangles; ++e) {
            const tCorner& a = tetra[kTetraEdges[rows[e]][0]];
            const tCorner& b = tetra[kTetraEdges[rows[e]][1]];
            // Ordering the pair lets tetrahedra that meet the edge from opposite ends find the
            // same vertex: 12 to 7 and 7 to 12 both become (7, 12).
            const auto key = std::make_pair(std::min(a.index, b.index), std::max(a.index, b.index));
            auto found = work.edgeVertices.find(key);
            std::uint32_t vertex;
            if (found == work.edgeVertices.end()) {
                // This number must equal the position at which pushVertex appends, so the counter
                // and the vertex list have to advance together.
                vertex = work.nextVertex++;
                pushVertex(a, b);
                work.edgeVertices.emplace(key, vertex);
            } else {
                vertex = found->second;
            }
            work.indices.push_back(vertex);
        }
    }
}

// Places the surface point between two corners of differing sign and takes the surface's gradient
// there as its normal.
void oxHierarchicalPolygonizer::pushVertex(const tCorner& a, const tCorner& b)
{
    const float ta = a.potential, tb = b.potential;
    Vec3 position;
    // Testing the squares rejects infinities and NaN, and also finite values so large that their
    // square overflows.
    if (std::isfinite(ta * ta) && std::isfinite(tb * tb)) {
        // The zero of the linear interpolation: potentials -1 and 3 give s = -1 / -4 = 0.25. The
        // divisor is not zero, as just one of the two is negative.
        const float s = ta / (ta - tb);
        position = a.position + (b.position - a.position) * s;
    } else {
        // A side the surface cannot evaluate says nothing about where the
        // crossing is: halve the edge towards it instead.
        Vec3 hi = tb > 0.0f ? b.position : a.position;
        Vec3 lo = tb > 0.0f ? a.position : b.position;
        // Ten halvings shrink the bracket to 1/1024 of the edge. Only the sign of the potential is
        // used, so infinite values at the midpoints do no harm.
        for (int i = 0; i < 10; ++i) {
            const Vec3 m = lo + (hi - lo) * 0.5f;
            if (mPointSetSurface->computePotential(m) > 0.0f)
                hi = m;
            else
                lo = m;
        }
        position = lo + (hi - lo) * 0.5f;
    }
    mWork->vertices.push_back({position, mPointSetSurface->computeGradient(position)});
}

} // namespace ox
