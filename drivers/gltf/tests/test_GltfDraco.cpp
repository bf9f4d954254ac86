/*
 * Checks meshes compressed with Draco from end to end: the tests encode triangles themselves, load
 * them through the driver and compare what comes out. grid() makes the source, dracoDoc() wraps
 * its encoded form in a glTF document, trianglesOf() reads the loaded scene back and unmatched()
 * compares the two lists. Spoiled references must leave no geometry. The last two tests look at
 * the decoder library, whose state belongs to the process, so each runs its loads in a child
 * process and reports through the exit code.
 */
#include "drivers/gltf/tests/GltfTestSupport.h"

#include "drivers/gltf/detail/GltfDracoLibrary.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

using namespace ox;
using ox::test::GltfDoc;
using json = nlohmann::json;

namespace {

class GltfDracoTest : public ox::test::GltfDriverTest {};

using DracoCorner = std::tuple<float, float, float>;
using DracoTriangle = std::array<DracoCorner, 3>;

// A bumpy grid of 2 x n x n triangles.
std::vector<DracoTriangle> grid(int n)
{
    // The corner depends on i and j alone, so neighbouring triangles get exactly equal corners.
    // For n = 12, corner (6, 3) is x = 0.5, y = 0.25 and z = 0.1 * sin(12), about -0.054.
    const auto at = [n](int i, int j) {
        return DracoCorner{float(i) / float(n), float(j) / float(n), 0.1f * std::sin(float(i + 2 * j))};
    };
    std::vector<DracoTriangle> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Each cell is cut along the diagonal from (i, j) to (i + 1, j + 1). Both halves run
            // counter-clockwise seen from +z, so normals worked out from the triangles point up.
            out.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            out.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return out;
}

// The triangles as a Draco mesh in the buffer of a glTF document with the
// KHR_draco_mesh_compression extension.
GltfDoc dracoDoc(const std::vector<DracoTriangle>& triangles, bool withNormals)
{
    draco::TriangleSoupMeshBuilder builder;
    // The builder needs the number of faces before attributes are added or values set.
    builder.Start(int(triangles.size()));
    const int positions = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    const int normals = builder.AddAttribute(draco::GeometryAttribute::NORMAL, 3, draco::DT_FLOAT32);
    for (size_t f = 0; f < triangles.size(); ++f) {
        float p[3][3];
        for (int c = 0; c < 3; ++c)
            std::tie(p[c][0], p[c][1], p[c][2]) = triangles[f][size_t(c)];
        // The stored normal is straight up at every corner and ignores the bumps, so a loaded
        // normal shows whether it came from the file.
        const float up[3] = {0, 0, 1};
        builder.SetAttributeValuesForFace(positions, draco::FaceIndex(uint32_t(f)), p[0], p[1], p[2]);
        builder.SetAttributeValuesForFace(normals, draco::FaceIndex(uint32_t(f)), up, up, up);
    }
    // Equal corners can be merged here, so the number of points has to be asked of the mesh and
    // not worked out from the triangles.
    std::unique_ptr<draco::Mesh> mesh = builder.Finalize();
    draco::Encoder encoder;
    // With 14 bits a range of 1 is cut into 16383 steps of about 0.00006, well below the tolerance
    // of 0.0002 that the comparison allows.
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 14);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::NORMAL, 10);
    draco::EncoderBuffer encoded;
    EXPECT_TRUE(encoder.EncodeMeshToBuffer(*mesh, &encoded).ok());

    GltfDoc doc;
    const size_t offset = doc.append(std::vector<char>(encoded.data(), encoded.data() + encoded.size()));
    const int view = doc.view(offset, encoded.size(), 0, 0);
    // The -1 leaves the accessors without a buffer view: they state type and count, while the data
    // lies in the compressed view alone. For grid(2) the indices count 8 * 3 = 24.
    const int p = doc.accessor(-1, 0, 5126, mesh->num_points(), "VEC3");
    const int n = doc.accessor(-1, 0, 5126, mesh->num_points(), "VEC3");
    const int i = doc.accessor(-1, 0, 5125, size_t(mesh->num_faces()) * 3, "SCALAR");
    // The extension refers to attributes by their Draco unique id, not by their position in the
    // mesh.
    json attributes{{"POSITION", mesh->attribute(positions)->unique_id()}};
    // Without normals, both this entry and the primitive's own accessor are left out. The encoded
    // data still holds them, so the reader has to go by the JSON.
    if (withNormals)
        attributes["NORMAL"] = mesh->attribute(normals)->unique_id();
    json primitive = GltfDoc::primitive(p, i, 4, withNormals ? n : -1);
    primitive["extensions"]["KHR_draco_mesh_compression"] = {{"bufferView", view}, {"attributes", attributes}};
    doc.node({{"mesh", doc.mesh(json::array({primitive}))}});
    doc.json["extensionsUsed"] = {"KHR_draco_mesh_compression"};
    // Listed as required because the primitive has no uncompressed data to fall back on.
    doc.json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
    return doc;
}

// How many source triangles have no loaded triangle with the same corners,
// in the same turn, each within tolerance.
size_t unmatched(const std::vector<DracoTriangle>& source, const std::vector<DracoTriangle>& loaded, float tolerance)
{
    // The tolerance holds for each axis on its own. A NaN fails every comparison, so such a corner
    // matches nothing.
    const auto same = [tolerance](const DracoCorner& a, const DracoCorner& b) {
        return std::fabs(std::get<0>(a) - std::get<0>(b)) <= tolerance &&
               std::fabs(std::get<1>(a) - std::get<1>(b)) <= tolerance &&
               std::fabs(std::get<2>(a) - std::get<2>(b)) <= tolerance;
    };
    // A loaded triangle can stand for one source triangle only; otherwise a duplicate could hide a
    // missing one.
    std::vector<bool> used(loaded.size(), false);
    size_t missing = 0;
    for (const DracoTriangle& s : source) {
        bool found = false;
        for (size_t k = 0; k < loaded.size() && !found; ++k) {
            // The encoder may start a triangle at another corner, so all three rotations are
            // tried: with turn 1, the source corners 0, 1, 2 meet the loaded corners 1, 2, 0. A
            // triangle turned over matches in none of them.
            for (int turn = 0; turn < 3 && !found; ++turn) {
                if (!used[k] && same(s[0], loaded[k][size_t(turn)]) && same(s[1], loaded[k][size_t(turn + 1) % 3]) &&
                    same(s[2], loaded[k][size_t(turn + 2) % 3])) {
                    used[k] = true;
                    found = true;
                }
            }
        }
        missing += found ? 0 : 1;
    }
    // Surplus loaded triangles are not counted, so the caller compares the sizes first.
    return missing;
}

std::vector<DracoTriangle> trianglesOf(const oxScene& scene)
{
    std::vector<const oxGeometry*> geometries;
    ox::test::collectGeometries(&scene, geometries);
    std::vector<DracoTriangle> out;
    for (const oxGeometry* g : geometries) {
        const oxVertexBuffer& v = *g->getVertexBuffer();
        const oxIndexBuffer& i = *g->getIndexBuffer();
        // Stops before an incomplete triple, so a buffer of 7 indices gives two triangles.
        for (int k = 0; k + 2 < i.GetIndexQuantity(); k += 3) {
            DracoTriangle t;
            for (int c = 0; c < 3; ++c) {
                // Positions come straight from the vertex buffer, without any node's transform.
                // That suits these documents, whose nodes have none.
                const Wm4::Vector3<float> p = v.Position3(i[k + c]);
                t[size_t(c)] = {p[0], p[1], p[2]};
            }
            out.push_back(t);
        }
    }
    return out;
}

} // namespace

TEST_F(GltfDracoTest, ADracoMeshLoadsToTheSameTrianglesWithinQuantisation)
{
    // 2 * 12 * 12 = 288 triangles.
    const std::vector<DracoTriangle> source = grid(12);
    for (const bool withNormals : {true, false}) {
        const GltfDoc doc = dracoDoc(source, withNormals);
        for (const bool binary : {false, true}) {
            const auto result = loadBytes(binary ? doc.glb() : doc.text());
            ASSERT_TRUE(result.ok) << (result.messages.empty() ? "" : result.messages[0].text);
            ASSERT_TRUE(result.scene());
            const std::vector<DracoTriangle> loaded = trianglesOf(*result.scene());
            // Equal sizes together with no unmatched triangle mean a one-to-one match, in whatever
            // order the triangles arrive.
            ASSERT_EQ(loaded.size(), source.size());
            // 14 bits over a range of about 1.
            EXPECT_EQ(unmatched(source, loaded, 2e-4f), 0u);
            std::vector<const oxGeometry*> geometries;
            ox::test::collectGeometries(result.scene(), geometries);
            const Wm4::Vector3<float> n = geometries[0]->getVertexBuffer()->Normal3(0);
            EXPECT_NEAR(n.Length(), 1.0f, 0.01f);
            // Stored normals come back as straight up, within their quantisation. Without them the
            // normal must still have unit length but follows the bumps, so it only has to point
            // clearly upwards.
            if (withNormals)
                EXPECT_NEAR(n[2], 1.0f, 0.01f);
            else
                EXPECT_GT(n[2], 0.5f);
        }
    }
}

TEST_F(GltfDracoTest, SpoiledDracoReferencesAreSkipped)
{
    const std::vector<DracoTriangle> source = grid(2);
    const std::vector<std::pair<const char*, std::function<void(GltfDoc&)>>> cases = {
        {"a missing view",
         [](GltfDoc& doc) {
             // The document has a single view, so index 40 leads nowhere.
             doc.json["meshes"][0]["primitives"][0]["extensions"]["KHR_draco_mesh_compression"]["bufferView"] = 40;
         }},
        {"a view past its buffer", [](GltfDoc& doc) { doc.json["bufferViews"][0]["byteLength"] = 100000; }},
        {"a missing attribute id",
         [](GltfDoc& doc) {
             doc.json["meshes"][0]["primitives"][0]["extensions"]["KHR_draco_mesh_compression"]["attributes"]
                     ["POSITION"] = 77;
         }},
        {"garbage data", [](GltfDoc& doc) { std::fill(doc.bin.begin(), doc.bin.end(), 0x5a); }},
        {"truncated data", [](GltfDoc& doc) { doc.json["bufferViews"][0]["byteLength"] = 12; }},
    };
    for (const auto& [name, spoil] : cases) {
        // Each case starts from a fresh document, so no damage carries over to the next.
        GltfDoc doc = dracoDoc(source, true);
        spoil(doc);
        const auto result = loadBytes(doc.glb());
        std::vector<const oxGeometry*> geometries;
        // Refusing the file and loading it without the primitive are both accepted here; what
        // counts is that no geometry comes out of the damaged data.
        if (result.scene())
            ox::test::collectGeometries(result.scene(), geometries);
        EXPECT_TRUE(geometries.empty()) << "case " << name;
    }
}

// In a process of its own: a library once mapped stays, and is opened or
// found missing once a process. The decoder is mapped at the first
// compressed primitive, not with the driver or a plain file; without it a
// compressed primitive is skipped with the reason.
TEST_F(GltfDracoTest, OnlyACompressedPrimitiveMapsTheDecoder)
{
    // In this style the child runs the test program anew instead of carrying on from a fork, so
    // libraries that earlier tests mapped are not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Linux lists the files mapped into the process here, so finding the library's name in the
    // text shows that it is loaded.
    const auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        return text.find(gltf::kDracoLibraryFile) != std::string::npos;
    };
    GltfDoc plainDoc;
    const int p = plainDoc.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const int i = plainDoc.indices({0, 1, 2});
    plainDoc.node({{"mesh", plainDoc.mesh(json::array({GltfDoc::primitive(p, i)}))}});
    // Eight triangles, the number the child expects back.
    const GltfDoc compressed = dracoDoc(grid(2), true);
    // The parent sees only how the child ends, so the exit code tells what went wrong: 2 when the
    // plain load failed or the decoder was mapped too early, 3 when the compressed load failed,
    // gave another number of triangles or left the decoder unmapped. _Exit leaves at once, without
    // running destructors or exit handlers.
    EXPECT_EXIT(
        {
            const auto plain = loadBytes(plainDoc.glb());
            if (!plain.ok || mapped())
                std::_Exit(2);
            const auto result = loadBytes(compressed.glb());
            if (!result.ok || trianglesOf(*result.scene()).size() != 8 || !mapped())
                std::_Exit(3);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(GltfDracoTest, AMissingDecoderSkipsTheCompressedPrimitiveWithItsReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const GltfDoc compressed = dracoDoc(grid(2), true);
    // The library's name has to be replaced before the child's first compressed load, since the
    // outcome of opening it holds for the rest of the process. The child then wants no geometry
    // and the reason logged exactly once; what the system adds after the last colon is left open.
    EXPECT_EXIT(
        {
            gltf::setDracoLibraryFile("liboxGltfDracoAbsent.so");
            ox::test::oxTestLogCapture log;
            const auto result = loadBytes(compressed.glb());
            std::vector<const oxGeometry*> geometries;
            if (result.scene())
                ox::test::collectGeometries(result.scene(), geometries);
            if (!geometries.empty() || log.count("skipped: cannot open liboxGltfDracoAbsent.so: ") != 1)
                std::_Exit(2);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}
