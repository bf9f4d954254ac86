// A mesh from outside may name a vertex its buffer does not hold, or hold
// vertices without positions. Each public entry point of the library checks
// once, in every build, and refuses such a mesh with a WARNING record instead
// of sizing tables by the vertex count and writing past them, or reading
// positions before the vertex block.
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/debug/oxDataToGeometry.h"
#include "meshlib/debug/oxDelaunayTetrahedralization.h"
#include "meshlib/debug/oxStitchArtifactRemover.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/pointset/oxIsotropicSurfaceSampler.h"
#include "meshlib/pointset/oxPointSetProcessing.h"
#include "meshlib/pointset/oxPointSetQuery.h"
#include "meshlib/pointset/oxRIMLSSurface.h"
#include "meshlib/simplification/oxBalancedQuadricErrorMetric.h"
#include "meshlib/simplification/oxQuadricErrorMetric.h"
#include "meshlib/simplification/oxSimplificationGeometry.h"
#include "meshlib/tests/oxPointSetSurfaceSamples.h"
#include "meshlib/texturebake/oxTextureBaker.h"
#include "meshlib/quadremesh/oxCrossField.h"
#include "meshlib/quadremesh/oxTriMeshQuadrangulizer.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace ox {
namespace {

using test::Vec3;

// An icosphere whose last corner names the vertex one past its buffer; its
// normals are set by hand, nothing computed over the bad corner.
oxPointer<oxGeometry> meshWithACornerPastItsVertices()
{
    test::MeshData data = test::icosphere(1);
    // With n vertices the valid indices are 0 to n - 1, so n is the smallest one that is out of
    // range; all other corners stay valid.
    data.indices.back() = uint32_t(data.positions.size());
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    for (size_t i = 0; i < data.positions.size(); ++i) {
        // Positions are filled in properly, so the bad corner is the one reason to refuse this
        // mesh.
        vertices->Position3(int(i)) = data.positions[i];
        vertices->Normal3(int(i)) = Vec3(1.0f, 0.0f, 0.0f);
    }
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    return oxPointer<oxGeometry>(new oxGeometry(vertices, indices, false, -2));
}

// The same icosphere, sound in its indices, whose vertices hold normals and
// colours but no position.
oxPointer<oxGeometry> meshWithoutPositions()
{
    const test::MeshData data = test::icosphere(1);
    oxAttributes layout;
    // The buffer has a vertex count and data but no position block. Code that looks at the count
    // alone would take the mesh for a usable one.
    layout.SetNormalChannels(3);
    layout.SetColorChannels(0, 4);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    for (size_t i = 0; i < data.positions.size(); ++i)
        vertices->Normal3(int(i)) = Vec3(1.0f, 0.0f, 0.0f);
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    // These indices are copied unchanged, so a check of the corners alone lets this mesh through
    // and the position check has to catch it.
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    return oxPointer<oxGeometry>(new oxGeometry(vertices, indices, false, -2));
}

// Copies the corners as plain numbers and never looks a vertex up, so it also works on the mesh
// with the bad corner.
std::vector<int> indicesOf(const oxTriMesh& mesh)
{
    std::vector<int> out;
    const oxIndexBuffer& indices = *mesh.getIndexBuffer();
    for (int i = 0; i < indices.GetIndexQuantity(); ++i)
        out.push_back(indices[i]);
    return out;
}

// Copies the whole vertex block with an explicit length, so zero bytes do not cut it short.
// Comparing two copies shows a change in any channel, normals and colours included.
std::string bytesOf(const oxTriMesh& mesh)
{
    const oxVertexBuffer& vertices = *mesh.getVertexBuffer();
    return std::string(vertices.getDataByte(), size_t(vertices.GetChannelQuantityByte()));
}

TEST(IndicesPastVertices, EveryEntryPointRefusesTheMeshWithARecord)
{
    using Processing = oxMeshProcessing;
    // One entry point under test. The name appears only in failure messages; refused gets a fresh
    // mesh for every run.
    struct Case {
        const char* name;
        // Runs the entry point on the mesh; true when its result says it
        // refused it (the mesh's buffers are checked unchanged besides).
        std::function<bool(oxGeometry&)> refused;
        // Takes the vertices alone, as a point set: their indices are not its.
        bool pointsOnly = false;
    };
    // One of the lambdas below holds this string by reference, so it has to outlive the table of
    // cases.
    const std::string costFile = (std::filesystem::path(testing::TempDir()) / "refused-costs.bin").string();
    // Where a call has no result to judge, the lambda runs it and returns true through the comma
    // operator. Such a case is decided by the log record and the unchanged buffers, which the loop
    // at the end checks for every case.
    const Case cases[] = {
        {"edge table",
         [](oxGeometry& mesh) {
             // The table must be marked as built even though it is empty: a refusal counts as a
             // finished build, and callers find no edges instead of a half-filled table.
             oxMeshProperties properties(&mesh);
             const tEdgeProperty& table = properties.edges();
             return table.built && table.edges.empty() && table.triangleEdges.empty() && table.vertexEdges.empty();
         }},
        {"vertex valency",
         [](oxGeometry& mesh) {
             // A table sized by the vertex count would not be empty even if all its values were
             // zero, so emptiness shows that the check came before the allocation.
             oxMeshProperties properties(&mesh);
             return properties.vertexValency().values.empty();
         }},
        {"triangle normals",
         [](oxGeometry& mesh) {
             oxMeshProperties properties(&mesh);
             return properties.triangleNormals().values.empty();
         }},
        {"vertex normals",
         [](oxGeometry& mesh) {
             oxMeshProperties properties(&mesh);
             return properties.vertexNormals().values.empty();
         }},
        {"curvature",
         [](oxGeometry& mesh) {
             oxMeshProperties properties(&mesh);
             return properties.curvature().values.empty();
         }},
        {"normal recomputation", [](oxGeometry& mesh) { return Processing::RecomputeNormals(mesh), true; }},
        {"generic edge collapse",
         [](oxGeometry& mesh) {
             oxQuadricErrorMetric metric;
             return Processing::GenericEdgeCollapse(mesh, metric, 10, 1e9f, nullptr, nullptr), true;
         }},
        {"non-manifold edge collapse",
         [](oxGeometry& mesh) {
             oxBalancedQuadricErrorMetric<double> metric;
             return Processing::NonManifoldEdgeCollapse(mesh, metric, 0.0f, 10, 1e9f, nullptr, nullptr), true;
         }},
        {"non-manifold edge collapse with a record",
         [](oxGeometry& mesh) {
             oxBalancedQuadricErrorMetric<double> metric;
             // The record starts out empty, so this shows that a refused collapse writes nothing
             // into it, not even a first entry.
             Processing::CollapseRecord record;
             Processing::NonManifoldEdgeCollapse(mesh, metric, 0.0f, 10, 1e9f, &record, nullptr);
             return record.first.empty() && record.second.empty();
         }},
        {"non-manifold edge collapse in steps",
         [](oxGeometry& mesh) {
             return Processing::MultipleIterationsNonManifoldEdgeCollapse(mesh, 3, 0.0f, 10, 1e9f, nullptr), true;
         }},
        {"non-manifold edge collapse to levels",
         [](oxGeometry& mesh) {
             oxBalancedQuadricErrorMetric<double> metric;
             // Both levels start with a null mesh, and a refusal has to leave them so; a caller
             // can tell by the null pointer that a level was not produced.
             Processing::Levels levels{{40, oxPointer<oxTriMesh>()}, {10, oxPointer<oxTriMesh>()}};
             Processing::MultipleOutputNonManifoldEdgeCollapse(mesh, metric, 0.01f, 1e9f, levels, nullptr);
             return !levels.front().second && !levels.back().second;
         }},
        {"edge collapse costs to a file",
         [&costFile](oxGeometry& mesh) {
             // Both fixtures use the same path, and an earlier run may have left a file there.
             // Without this removal the check that no file exists could fail for a reason that has
             // nothing to do with the call.
             std::filesystem::remove(costFile);
             oxBalancedQuadricErrorMetric<double> metric;
             return !Processing::AppendEdgeCollapseCostsToFile(mesh, metric, 0.0f, costFile, nullptr) &&
                    !std::filesystem::exists(costFile);
         }},
        {"high-quality collapse", [](oxGeometry& mesh) { return Processing::HQEdgeCollapse(mesh, nullptr), true; }},
        {"close vertex pairs",
         [](oxGeometry& mesh) {
             std::set<std::pair<uint32_t, uint32_t>> pairs;
             Processing::FindCloseVertexPairs(mesh, pairs, 0.5f, nullptr);
             return pairs.empty();
         }},
        {"dual projection onto planes",
         [](oxGeometry& mesh) {
             // One point per triangle, as many as the mesh has, so the length of the list gives no
             // reason to refuse. The same list serves as both arguments.
             const std::vector<Vec3> points(size_t(mesh.GetTriangleQuantity()), Vec3(0.0f, 0.0f, 0.0f));
             return !Processing::DualProjection(mesh, points, points);
         }},
        {"dual projection onto centroids",
         [](oxGeometry& mesh) {
             const std::vector<Vec3> points(size_t(mesh.GetTriangleQuantity()), Vec3(0.0f, 0.0f, 0.0f));
             return !Processing::DualProjection(mesh, points);
         }},
        {"vertex welding", [](oxGeometry& mesh) { return Processing::WeldSimilarVertices(mesh, 0.5f, true), true; }},
        {"duplicate triangles",
         [](oxGeometry& mesh) { return Processing::RemoveDuplicateTriangles(mesh, false), true; }},
        {"sanity check", [](oxGeometry& mesh) { return !Processing::CheckMeshSanity(mesh); }},
        {"connected components",
         [](oxGeometry& mesh) {
             // The list starts with a value in it on purpose: a call that returned 0 without
             // clearing its output would leave the 7 behind and fail the case.
             std::vector<unsigned> labels{7};
             return Processing::ClusterizeConnectedComponents(mesh, labels) == 0 && labels.empty();
         }},
        {"largest component", [](oxGeometry& mesh) { return Processing::KeepSingleConnectedComponent(mesh), true; }},
        {"inverted components",
         [](oxGeometry& mesh) { return Processing::EraseComponentsWithInvertedNormals(mesh), true; }},
        {"normal optimisation", [](oxGeometry& mesh) { return !Processing::OptimizeMeshNormals(mesh); }},
        {"crease smoothing", [](oxGeometry& mesh) { return Processing::SmoothenNormals(mesh, 0.5f), true; }},
        {"planar normals", [](oxGeometry& mesh) { return Processing::MakePlanarNormalsUniform(mesh, 10.0f), true; }},
        {"thin triangles", [](oxGeometry& mesh) { return Processing::CollapseThinTriangles(mesh), true; }},
        {"edge flips", [](oxGeometry& mesh) { return Processing::FlipEdges(&mesh), true; }},
        {"laplacian smoothing",
         [](oxGeometry& mesh) { return Processing::SafeLaplacianSmoothing(mesh, 3, 0.5f, nullptr), true; }},
        {"filter", [](oxGeometry& mesh) { return Processing::Filter(mesh, true, 1), true; }},
        {"wrap remeshing",
         [](oxGeometry& mesh) { return !Processing::WrapRemesh(mesh, 0.1f, true, false, 0, 1e-4f, 5, 5, nullptr); }},
        {"merged wrap remeshing",
         [](oxGeometry& mesh) {
             // The overload for a node reaches the mesh through its children, so the mesh is
             // attached for the call. It is detached again before the node goes away, because the
             // loop still inspects the mesh afterwards; the result is kept in a variable until
             // then.
             oxPointer<oxNode> root(new oxNode());
             root->attachChild(&mesh);
             const bool refused = !Processing::WrapRemesh(*root, 0.1f, true, true, 0, 1e-4f, 5, 5, nullptr);
             root->removeChild(&mesh);
             return refused;
         }},
        {"medial axis", [](oxGeometry& mesh) { return Processing::ComputeMedialAxis(mesh, 1.0f, nullptr), true; }},
        {"partial subdivision",
         [](oxGeometry& mesh) {
             // Every triangle is selected and the list has the right length, so neither an empty
             // nor a short selection can explain the null result.
             const std::vector<bool> selected(size_t(mesh.GetTriangleQuantity()), true);
             return !Processing::PartialMeshSubdivision(mesh, selected, nullptr, nullptr);
         }},
        {"surface distance field",
         [](oxGeometry& mesh) {
             // Infinity stands for nothing found: a field over a refused mesh holds no triangle to
             // measure to. The nearest point and the triangle number are left unchecked, as they
             // mean nothing then.
             oxSurfacicDistanceField field(&mesh);
             Vec3 nearest;
             unsigned triangle = 0;
             const float distance = field.findNearest(Vec3(0.0f, 0.0f, 0.0f), nearest, triangle);
             return distance == std::numeric_limits<float>::infinity();
         }},
        {"cross field",
         [](oxGeometry& mesh) {
             oxCrossField field(&mesh);
             // compute() is still called on the refused mesh: it has to return normally and leave
             // failed() true, so a caller may ask afterwards instead of testing the mesh first.
             field.compute();
             return field.failed();
         }},
        {"cross-field drawing",
         [](oxGeometry& mesh) {
             // compute() is not called here, so the drawing gets a field without results. It must
             // still return a geometry, one with no vertices, and not null.
             const oxCrossField field(&mesh);
             const oxPointer<oxGenericGeometry> drawing(oxDataToGeometry::CrossFieldToGeometry(field));
             return drawing && drawing->getVertexBuffer()->GetVertexQuantity() == 0;
         }},
        {"quad remeshing",
         [](oxGeometry& mesh) {
             // Unlike the drawings, which return an empty geometry, the remesher answers a refused
             // mesh with null.
             oxTriMeshQuadrangulizer quadrangulizer(&mesh);
             return !oxPointer<oxGenericGeometry>(quadrangulizer.compute());
         }},
        {"surface sampling",
         [](oxGeometry& mesh) {
             oxIsotropicSurfaceSampler sampler(&mesh);
             sampler.setDensityOnMeshExtent(100.0f);
             // Read before setDensity() below, which sets a density directly. On a refused mesh
             // the extent gives no density, so the value must still be unset at this point.
             const bool noDensity = !sampler.getDensity();
             sampler.setDensity(100.0f);
             oxAttributes layout;
             layout.SetPositionChannels(3);
             // Even with a density set, sampling has to return a buffer, and that buffer has to
             // hold no vertices; a null result fails the case.
             const oxPointer<oxVertexBuffer> samples(sampler.sample(layout));
             return noDensity && samples && samples->GetVertexQuantity() == 0;
         }},
        {"stitch artifacts",
         [](oxGeometry& mesh) {
             oxStitchArtifactRemover remover(mesh, testing::TempDir());
             remover.removeArtifacts();
             // An empty file name means that no image was written for the refused mesh.
             return remover.getImageFile().empty();
         }},
        {"texture baking",
         [](oxGeometry& mesh) {
             oxTextureBaker baker(1, 1, 3, 0, &oxTextureBaker::RGBTextureShader, "refused");
             // The mesh is passed for both halves of the pair. After the bake the single weight
             // must still be 0, which shows that nothing was accumulated.
             baker.setCurrentMeshPair(mesh, mesh);
             baker.bakeCurrentMesh();
             return baker.getWeights().size() == 1 && baker.getWeights()[0] == 0.0f;
         }},
        {"graph drawing",
         [](oxGeometry& mesh) {
             // This call gets the vertex buffer and not the mesh's indices, so the graph has to
             // carry the bad index itself: node 1 is linked to vertexCount, one past the last
             // vertex. On the mesh without positions the missing channel is reported instead.
             const std::vector<std::set<size_t>> graph{{1}, {0, size_t(detail::vertexCount(mesh))}};
             const oxPointer<oxGenericGeometry> drawing(
                 oxDataToGeometry::GraphToGeometry(mesh.getVertexBuffer(), graph));
             return drawing && drawing->getVertexBuffer()->GetVertexQuantity() == 0;
         }},
        {"point drawing",
         [](oxGeometry& mesh) {
             // The corners never reach this call, so the mesh with the bad corner would be a sound
             // point set here. The trailing true restricts the case to the mesh without positions,
             // and so it does for the other cases that take vertices alone.
             const oxPointer<oxGenericGeometry> drawing(
                 oxDataToGeometry::VertexBufferToGeometry(mesh.getVertexBuffer(), true));
             return drawing && drawing->getVertexBuffer()->GetVertexQuantity() == 0;
         },
         true},
        {"triangle per point drawing",
         [](oxGeometry& mesh) {
             const oxPointer<oxGenericGeometry> drawing(
                 oxDataToGeometry::VertexBufferToGeometry2(mesh.getVertexBuffer()));
             return drawing && drawing->getVertexBuffer()->GetVertexQuantity() == 0;
         },
         true},
        {"splat drawing",
         [](oxGeometry& mesh) {
             const oxPointer<oxGenericGeometry> drawing(
                 oxDataToGeometry::VertexBufferToSplatGeometry(mesh.getVertexBuffer(), 1.0f, 6));
             return drawing && drawing->getVertexBuffer()->GetVertexQuantity() == 0;
         },
         true},
        {"neighbour mesh",
         [](oxGeometry& mesh) {
             // The neighbour graph is empty, but the refusal must still be logged, so a null
             // result without a record does not pass.
             return !oxPointSetProcessing::KNNToMesh(oxPointSetProcessing::KNN{}, mesh.getVertexBuffer());
         },
         true},
        {"delaunay tetrahedralisation",
         [](oxGeometry& mesh) { return ComputeDelaunayTetrahedralization(*mesh.getVertexBuffer()), true; }, true},
        {"point-set query",
         [](oxGeometry& mesh) {
             // A refused query keeps no vertices. The radii are requested all the same, to show
             // that the method copes with a query that has none.
             oxPointSetQuery query(mesh.getVertexBuffer());
             query.computePointRadii();
             return query.getVertices() == nullptr;
         },
         true},
        {"progressive simplification",
         [](oxGeometry& mesh) {
             // The new geometry works on the mesh's own buffers, so the comparison in the loop
             // also shows whether the simplification has written to them.
             const oxPointer<oxSimplificationGeometry> simplification(
                 new oxSimplificationGeometry(mesh.getVertexBuffer(), mesh.getIndexBuffer(), false, -2));
             simplification->initializeSimplification(0.0f, nullptr);
             return simplification->getCollapseRecords().empty();
         }},
        {"point-set fit of a dual mesh",
         [](oxGeometry& mesh) {
             // The point set is a sound plane, so the dual mesh is the only input that can be
             // refused. The set is declared first because the surface keeps using its query.
             test::PreparedSet plane(test::planeGrid(20));
             const oxRIMLSSurface rimls(plane.query.get());
             return rimls.dualMeshOptimizeFit(&mesh, true), true;
         }},
    };
    // A mesh to refuse and a piece of the text its record must contain. Each mesh has one defect,
    // so the text shows that the matching check spoke up and not some other one.
    struct Fixture {
        const char* name;
        oxPointer<oxGeometry> (*make)();
        const char* record;
    };
    const Fixture fixtures[] = {
        {"a corner past the vertices", &meshWithACornerPastItsVertices, "vertex past the"},
        {"no position channel", &meshWithoutPositions, "no three position channels"},
    };
    for (const Fixture& fixture : fixtures) {
        for (const Case& c : cases) {
            // A case that sees only the vertices has nothing to refuse in the mesh with the bad
            // corner, whose positions are complete.
            if (c.pointsOnly && fixture.make != &meshWithoutPositions)
                continue;
            // Every case gets its own mesh, so one that damaged its input could not change the
            // outcome of the next.
            oxPointer<oxGeometry> mesh = fixture.make();
            const oxVertexBuffer* vertices = mesh->getVertexBuffer();
            const oxIndexBuffer* indices = mesh->getIndexBuffer();
            // The contents are copied out before the call. The pointers above reveal a swapped
            // buffer, and these copies reveal a buffer changed in place.
            const std::string bytes = bytesOf(*mesh);
            const std::vector<int> corners = indicesOf(*mesh);
            // The capture starts after the mesh is made and ends with this round, so it counts the
            // records of this one case.
            test::oxTestLogCapture log;
            EXPECT_TRUE(c.refused(*mesh)) << fixture.name << ": " << c.name;
            // At least one and not exactly one, since an entry point may pass through others that
            // report the same mesh again.
            EXPECT_GE(log.count(fixture.record), 1) << fixture.name << ": " << c.name;
            for (const auto& record : log.records())
                EXPECT_EQ(record.type, oxLogType::WARNING) << fixture.name << ": " << c.name << ": " << record.text;
            // A swapped buffer ends the whole test, whereas the other checks let the remaining
            // cases run and report.
            ASSERT_EQ(mesh->getVertexBuffer(), vertices) << fixture.name << ": " << c.name;
            ASSERT_EQ(mesh->getIndexBuffer(), indices) << fixture.name << ": " << c.name;
            // Compared inside EXPECT_TRUE so that a failure prints the case and not two long
            // strings of raw bytes.
            EXPECT_TRUE(bytesOf(*mesh) == bytes) << fixture.name << ": " << c.name;
            EXPECT_EQ(indicesOf(*mesh), corners) << fixture.name << ": " << c.name;
        }
    }
}

// The counterpart to the test above, which would also pass if every mesh were refused: the
// unaltered icosphere must give edges and a cross field, with no record about its corners.
TEST(IndicesPastVertices, TheSameMeshWithinItsVerticesIsAccepted)
{
    oxPointer<oxGeometry> mesh = test::makeGeometry(test::icosphere(1));
    test::oxTestLogCapture log;
    oxMeshProperties properties(mesh.get());
    EXPECT_FALSE(properties.edges().edges.empty());
    oxCrossField field(mesh.get());
    field.compute();
    EXPECT_FALSE(field.failed());
    EXPECT_EQ(log.count("past the mesh's"), 0);
}

} // namespace
} // namespace ox
