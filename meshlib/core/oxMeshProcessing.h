#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Wm4 {
template <class Real>
class Vector3;
}

namespace ox {

class oxTriMesh;
class oxGeometry;
class oxAttributes;
class oxProgressNotifierInterface;
class oxSpatial;
class oxSurfacicDistanceField;
class oxQuadricErrorMetric;
template <class Real>
class oxBalancedQuadricErrorMetric;
template <class T>
class oxPointer;

// The library's mesh algorithms: static operations over the scene graph's
// meshes, run on the caller's thread.
class OX_MESHLIB_API oxMeshProcessing {
public:
    using oxQuadricErrorMetric = ::ox::oxQuadricErrorMetric;
    template <class Real>
    using oxBalancedQuadricErrorMetric = ::ox::oxBalancedQuadricErrorMetric<Real>;
    // Per collapse: its heap cost and the triangles it removed.
    using CollapseRecord = std::pair<std::vector<float>, std::vector<unsigned>>;
    // Wanted triangle counts, each with the mesh made for it.
    using Levels = std::list<std::pair<unsigned, oxPointer<oxTriMesh>>>;

    // Angle-weighted vertex normals written into the mesh's own vertex
    // buffer; nothing when its layout has no normal channel. The old normals
    // are cleared first, so that a second call recomputes rather than adds.
    static void RecomputeNormals(oxTriMesh& mesh);

    // Every pair of distinct vertices closer than relativeTolerance times the
    // mesh's largest extent (strictly), added to `pairs` as (smaller,
    // larger). Nothing for a tolerance of 0 or less, a mesh whose vertices
    // all share one position, or a grid too fine to hash (more than ten
    // million cells along an axis). progress may be null.
    // Collapses edges of a closed manifold mesh, cheapest first under the
    // metric (fresh; initialised here), keeping it manifold, for a budget of
    // (T - targetTriangles) / 2 candidates or until the cheapest cost reaches
    // maxError squared; then rebuilds the buffers without the removed
    // vertices and triangles (positions, normals and colour set 0 kept;
    // colour set 0 turns red, absorbing vertices blue). A mask restricts the
    // collapses to edges whose two triangles are marked. Open edges are never
    // collapsed. A mesh with a repeated corner or an edge of three triangles
    // is left as it is, with a message.
    static void GenericEdgeCollapse(oxTriMesh& mesh, oxQuadricErrorMetric& metric, unsigned int targetTriangles,
                                    float maxError, const std::vector<bool>* triangleMask,
                                    oxProgressNotifierInterface* progress);

    // Collapses any edge, cheapest first under the balanced metric (re-
    // initialised here), until targetTriangles are left (the last collapse
    // may overshoot), the cheapest cost reaches maxError squared or nothing
    // is left; a collapse that turns a triangle over is never made. Without
    // a record the mesh is then compacted in place (colour set 0 red); with
    // one, the index buffer stays as it is and the record holds one entry
    // per collapse. The float argument is not used.
    static void NonManifoldEdgeCollapse(oxTriMesh& mesh, oxBalancedQuadricErrorMetric<double>& metric, float unused,
                                        unsigned targetTriangles, float maxError, CollapseRecord* record,
                                        oxProgressNotifierInterface* progress);
    // The same target reached in `iterations` steps of equal ratio, each with
    // quadrics rebuilt from the mesh the step before compacted.
    static void MultipleIterationsNonManifoldEdgeCollapse(oxTriMesh& mesh, unsigned iterations, float unused,
                                                          unsigned targetTriangles, float maxError,
                                                          oxProgressNotifierInterface* progress);
    // One collapse run that copies out a mesh each time a wanted count of
    // `levels` is reached (in list order); vertex pairs within pairTolerance
    // of the mesh's size are candidates too, so close pieces weld. The input
    // mesh is left as it was.
    static void MultipleOutputNonManifoldEdgeCollapse(const oxTriMesh& mesh,
                                                      oxBalancedQuadricErrorMetric<double>& metric, float pairTolerance,
                                                      float maxError, Levels& levels,
                                                      oxProgressNotifierInterface* progress);
    // Writes the triangle count, the edge count and every edge's initial
    // collapse cost (float; +infinity and NaN as the largest finite float)
    // to the file, replacing it. False when the file cannot be written.
    static bool AppendEdgeCollapseCostsToFile(oxTriMesh& mesh, oxBalancedQuadricErrorMetric<double>& metric,
                                              float unused, const std::string& fileName,
                                              oxProgressNotifierInterface* progress);

    // Halves a large closed mesh towards 20,000 triangles (max(0, T/2 -
    // 10,000) candidates) with midpoint placement, a small valence penalty,
    // the link condition and a fold-over test against the input normals; no
    // fold-over is made to reach the count. Replaces the buffers (vertices
    // not compacted, duplicate and dangling triangles dropped) and
    // recomputes the normals. Prints its counts to standard output.
    static void HQEdgeCollapse(oxTriMesh& mesh, oxProgressNotifierInterface* progress);

    static void FindCloseVertexPairs(const oxTriMesh& mesh, std::set<std::pair<uint32_t, uint32_t>>& pairs,
                                     float relativeTolerance, oxProgressNotifierInterface* progress);

    // Moves every vertex to the point that best fits the planes (points[t],
    // normals[t]) of its triangles, from the mean of their points; directions
    // under a tenth of the strongest stay at the mean. A vertex without
    // triangles, or whose normals are all zero, stays where it is. False
    // (mesh unchanged) when a vector has fewer entries than triangles.
    static bool DualProjection(oxTriMesh& mesh, const std::vector<Wm4::Vector3<float>>& points,
                               const std::vector<Wm4::Vector3<float>>& normals);
    // Moves the vertices so that every triangle's centroid comes as close as
    // possible to points[t] (one sparse least-squares solve). False, mesh
    // unchanged, when points is shorter than the triangle count or the
    // system is singular (a vertex without triangles, a lone triangle).
    static bool DualProjection(oxTriMesh& mesh, const std::vector<Wm4::Vector3<float>>& points);

    // Merges the vertices that share a cell of a grid over the bounding box
    // (cell side set by the tolerance: a fraction of the largest extent when
    // relative, a length otherwise; at least that extent / 2^21), each merged
    // vertex at the mean of its members; then drops exact repeat triangles.
    // Every triangle comes out rotated to start at its smallest index, in
    // input order; both buffers stay the same objects. A mesh without extent
    // welds into one vertex.
    static void WeldSimilarVertices(oxTriMesh& mesh, float tolerance, bool relative);
    // A new 32-bit index buffer without repeated triangles, ordered by
    // smallest vertex; without keepOpposite, a triangle whose reverse is
    // already kept is dropped too.
    static void RemoveDuplicateTriangles(oxTriMesh& mesh, bool keepOpposite);
    // At least one triangle's worth of indices, all below the vertex count.
    static bool CheckMeshSanity(oxTriMesh& mesh);

    // Labels every triangle with its component (triangles sharing an edge
    // connect), numbered in the order of their lowest triangle; returns the
    // number of components.
    static unsigned ClusterizeConnectedComponents(const oxTriMesh& mesh, std::vector<unsigned>& labels);
    // Keeps the component with the most triangles (the first of equals),
    // compacted: positions and normals kept, colour set 0 white, other
    // channels zero.
    static void KeepSingleConnectedComponent(oxGeometry& geometry);
    // Removes the components turned inside out, judged by the summed normal
    // at each component's leftmost vertex; keeps positions, normals and
    // colour set 0 only.
    static void EraseComponentsWithInvertedNormals(oxTriMesh& mesh);

    // Vertex normals that fit the face normals best in the least-squares
    // sense over the surface (their L2 projection onto the linear hat
    // functions), from one sparse solve; prints its progress. False, normals
    // untouched, on a layout without normals, a mesh without triangles of
    // some area, or a singular system (a vertex without triangles).
    static bool OptimizeMeshNormals(oxTriMesh& mesh);
    // Splits the vertices along creases (face normals further apart than
    // angle radians, or triangles of opposite orientation) and gives each
    // smoothing group the angle-weighted normal of its triangles; vertices no
    // triangle uses are dropped. Nothing on a layout without normals.
    static void SmoothenNormals(oxTriMesh& mesh, float angle);
    // Evens out the normals of nearly flat regions (triangles linked across
    // edges whose normals differ by less than angle degrees): each region of
    // two or more triangles gets the least-squares linear fit of its normals
    // over its plane, not normalised. Nothing on a layout without normals or
    // a mesh without triangles.
    static void MakePlanarNormalsUniform(oxTriMesh& mesh, float angle);

    // One pass over the edges of a closed manifold mesh: an edge that is the
    // strictly shortest of a thin triangle (area / longest edge^2 < 0.3)
    // collapses to its midpoint when the link condition holds and both
    // opposite vertices keep more than three triangles; open edges are left.
    // The buffers are rebuilt compacted, without normals; colour set 0 shows
    // untouched (red), collapsed (blue) and inconsistent (green) vertices.
    static void CollapseThinTriangles(oxTriMesh& mesh);
    // The vertex buffer in another layout: common channels copied, new ones
    // zero. Nothing when the layout already matches in every channel group.
    static void SetMeshVertexAttributes(oxTriMesh& mesh, const oxAttributes& attributes);

    // One pass over the interior edges in table order: an edge flips when a
    // triangle beside it is a sliver (an apex within 5 % of the edge length
    // from its line) or the flip evens out the valences, and the
    // quadrilateral around it is convex enough; both triangles keep their
    // orientation. Colour set 0 shows flipped edges' old (red) and new (green)
    // vertices. Stops at the first sign of an inconsistent edge table.
    static void FlipEdges(oxGeometry* geometry);
    // Moves every vertex used by a triangle towards the mean of its triangle
    // neighbours by lambda, max(1, iterations) times, all of a pass from the
    // same positions; vertices marked in `fixed` (may be null) stay.
    static void SafeLaplacianSmoothing(oxGeometry& geometry, unsigned iterations, float lambda,
                                       const std::vector<bool>* fixed);
    // Keeps the largest component, then `iterations` rounds of optional
    // smoothing and an edge-flip pass, with one high-quality collapse after
    // the first round's flips.
    static void Filter(oxGeometry& geometry, bool smooth, unsigned iterations);
    // Every triangle mesh of the subtree (or, with merge, their merge) as a
    // closed surface at the offset (absolute, or times the mesh's largest
    // extent), remeshed by the distance field's dual-octree remesher; nodes
    // are rebuilt around the new geometries in order, with their transforms.
    // A root that is neither a node nor a mesh comes back as it is; other
    // such leaves are left out. The wrapped meshes' triangles get their
    // corners rotated (orientation kept).
    static oxPointer<oxSpatial> WrapRemesh(oxSpatial& root, float offset, bool absoluteOffset, bool merge,
                                           unsigned projectionPasses, float precision, unsigned maxLevel,
                                           unsigned samplesPerVoxelEdge, oxProgressNotifierInterface* progress);
    // Contracts a closed mesh inwards along its normals in ten shrinking
    // steps, each vertex stopping halfway to the opposite wall (green), or
    // glued onto the reference surface when it comes within 0.75 of a step
    // (red); blue vertices found no wall. Colours only when the layout has
    // colour set 0.
    static void ComputeMedialAxis(oxTriMesh& mesh, float scale, const oxSurfacicDistanceField* reference);
    // Splits the selected triangles one-to-four at their edge midpoints and
    // their neighbours one-to-two or one-to-three, so that no vertex hangs.
    // created (may be null) marks the new triangles; faceIndex (may be null)
    // follows a triangle to its first piece (past the end: the new count).
    // False, mesh unchanged, when the selection is shorter than the triangle
    // count.
    static bool PartialMeshSubdivision(oxTriMesh& mesh, const std::vector<bool>& selected, std::vector<bool>* created,
                                       unsigned* faceIndex);
};

} // namespace ox
