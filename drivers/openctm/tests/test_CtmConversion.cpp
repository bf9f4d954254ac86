/*
 * Saves small meshes through the CTM conversion, loads them back and compares the geometry, in
 * memory and through files. Helpers build a four-vertex corner and a 6 x 6 grid, and decode into
 * new buffers. Because the codec may reorder vertices, the round trip first finds the source
 * vertex of each loaded one by position and compares everything else through that map. Further
 * tests cover normals computed on loading, refused indices and the exchange of files with the
 * ctmconv command, which has to be on the path.
 */
#include "drivers/openctm/detail/CtmVezConvert.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace ox {
namespace {

// Every test creates vertex and index buffers, so the scene graph is initialized before its body
// and terminated after it.
class CtmConversion : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override { terminateOxSceneGraph(); }
};

// Two triangles of a corner: one in the XY plane, one in the XZ plane,
// sharing vertices 0 and 1.
void corner(oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices, bool withNormals)
{
    // The optional normals all point along x, while the two triangles face +z and +y. A loaded
    // normal therefore tells whether it was stored in the image or computed from the triangles.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (withNormals)
        layout.SetNormalChannels(3);
    vertices = new oxVertexBuffer(layout, 4);
    const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int v = 0; v < 4; ++v) {
        vertices->Position3(v) = Wm4::Vector3<float>(points[v]);
        if (withNormals)
            vertices->Normal3(v) = Wm4::Vector3<float>(1, 0, 0);
    }
    indices = new oxIndexBuffer(6, oxIndexBuffer::IBT_32);
    // The winding sets the computed normals: 0, 1, 2 gives (0, 0, 1), and 0, 3, 1 gives (0, 1, 0).
    const int corners[6] = {0, 1, 2, 0, 3, 1};
    for (int i = 0; i < 6; ++i)
        indices->getData()[i] = corners[i];
}

bool near(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    return (a - b).Length() < 1e-3f;
}

// A 6 x 6 grid with normals and `sets` texture sets of three components:
// set s of vertex v holds (v + s, v - s, s) / 64.
void grid(oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices, int sets)
{
    // The grid has 36 vertices and 5 x 5 cells of two triangles: 50 triangles, 150 indices.
    constexpr int kSide = 6;
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    for (int s = 0; s < sets; ++s)
        layout.SetTCoordChannels(s, 3);
    vertices = new oxVertexBuffer(layout, kSide * kSide);
    for (int v = 0; v < kSide * kSide; ++v) {
        // Neighbours lie 0.1 apart, far more than the 1e-3 within which sourceOf matches, so a
        // loaded position fits one source vertex only.
        const float x = float(v % kSide) * 0.1f, y = float(v / kSide) * 0.1f;
        vertices->Position3(v) = Wm4::Vector3<float>(x, y, 0.05f * std::sin(x * 7.0f + y));
        // Unit normals chosen by formula, not taken from the surface: a load that recomputed them
        // would not match.
        Wm4::Vector3<float> n(0.1f * x, -0.2f * y, 1.0f);
        n.Normalize();
        vertices->Normal3(v) = n;
        for (int s = 0; s < sets; ++s) {
            float* uv = vertices->TCoordTuple(s, v);
            // Multiples of 1/64 are exact in a float, so any difference after loading comes from
            // the codec. The second component goes negative when v < s: vertex 0 of set 2 holds
            // -2/64 = -0.03125.
            uv[0] = float(v + s) / 64.0f;
            uv[1] = float(v - s) / 64.0f;
            uv[2] = float(s) / 64.0f;
        }
    }
    std::vector<int> corners;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int v = y * kSide + x;
            // Splits the cell along the diagonal from v to v + kSide + 1. The first cell gives 0,
            // 1, 7 and 0, 7, 6.
            corners.insert(corners.end(), {v, v + 1, v + kSide + 1, v, v + kSide + 1, v + kSide});
        }
    indices = new oxIndexBuffer(int(corners.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < corners.size(); ++i)
        indices->getData()[i] = corners[i];
}

// The source vertex at the loaded vertex's place (OpenCTM may reorder them).
int sourceOf(const oxVertexBuffer& source, const Wm4::Vector3<float>& position)
{
    // Takes the first vertex within the tolerance; -1 means that none is near, and callers must
    // check for it before using it as an index.
    for (int v = 0; v < source.GetVertexQuantity(); ++v)
        if ((source.Position3(v) - position).Length() < 1e-3f)
            return v;
    return -1;
}

using Method = oxCtm::CtmVezConvert::CompressionMethod;

// Decodes into new buffers, as a loaded object holds them.
bool decode(oxCtm::CtmBuffer& image, int floats, oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices,
            oxProgressNotifierInterface* notifier = nullptr)
{
    indices = new oxIndexBuffer;
    vertices = new oxVertexBuffer;
    // The record only borrows the image and the notifier, and a null notifier means a load without
    // progress or cancelling.
    oxCtm::CtmVezConvert::LoadGeometryFromCtmBufferCtx record{&image, notifier};
    return oxCtm::CtmVezConvert::LoadGeometryFromCtmBuffer(record, indices.get(), vertices.get(), floats);
}

// Same as decode, but from a file on disk and without a notifier.
bool decodeFile(const std::string& file, int floats, oxPointer<oxIndexBuffer>& indices,
                oxPointer<oxVertexBuffer>& vertices)
{
    indices = new oxIndexBuffer;
    vertices = new oxVertexBuffer;
    return oxCtm::CtmVezConvert::LoadGeometryFromCtmFile(file, indices.get(), vertices.get(), floats);
}

} // namespace

TEST_F(CtmConversion, AnImageWithoutNormalsLoadsWithNormalsFromItsTriangles)
{
    for (const bool withNormals : {false, true}) {
        oxPointer<oxIndexBuffer> indices;
        oxPointer<oxVertexBuffer> vertices;
        corner(indices, vertices, withNormals);
        oxCtm::CtmBuffer image;
        ASSERT_TRUE(
            oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(indices.get(), vertices.get(), image, Method::MG2, 1, 2));
        oxPointer<oxIndexBuffer> loadedIndices;
        oxPointer<oxVertexBuffer> loaded;
        ASSERT_TRUE(decode(image, 2, loadedIndices, loaded));
        ASSERT_EQ(loaded->GetVertexQuantity(), 4);
        ASSERT_EQ(loaded->GetAttributes().GetNormalChannels(), 3) << (withNormals ? "given" : "computed");
        if (withNormals) {
            // Loaded vertices are addressed by their source numbers here, so the test relies on
            // this small mesh keeping its vertex order.
            EXPECT_TRUE(near(loaded->Normal3(3), {1, 0, 0}));
        } else {
            // Vertices 2 and 3 belong to one triangle each and take its normal as it is.
            EXPECT_TRUE(near(loaded->Normal3(2), {0, 0, 1}));
            EXPECT_TRUE(near(loaded->Normal3(3), {0, 1, 0}));
            // Vertex 0 lies in both triangles. They have equal areas and a right angle there, so
            // weighting by either gives the same mean: (0, 1, 1) scaled to length 1, with 0.7071
            // in y and z.
            const float s = std::sqrt(0.5f);
            EXPECT_TRUE(near(loaded->Normal3(0), {0, s, s}));
        }
    }
}

} // namespace ox

namespace ox {

TEST_F(CtmConversion, MeshesRoundTripWithTheirTextureSetsUnderEveryMethod)
{
    // Nine sets go one past the eight that come back, and zero covers a mesh without texture
    // coordinates.
    for (const int sets : {0, 1, 2, 3, 9}) {
        for (const unsigned floats : {1u, 2u}) {
            // The value 7 is cast to the enumeration like the others and must save and load just
            // as well.
            for (const int method : {513, 514, 515, 7}) {
                SCOPED_TRACE("sets " + std::to_string(sets) + ", F " + std::to_string(floats) + ", method " +
                             std::to_string(method));
                oxPointer<oxIndexBuffer> indices;
                oxPointer<oxVertexBuffer> vertices;
                grid(indices, vertices, sets);
                oxCtm::CtmBuffer image;
                // The source sets have three components, but only the first F of each are stored.
                ASSERT_TRUE(oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(indices.get(), vertices.get(), image,
                                                                          Method(method), 1, int(floats)));
                oxPointer<oxIndexBuffer> loadedIndices;
                oxPointer<oxVertexBuffer> loaded;
                ASSERT_TRUE(decode(image, int(floats), loadedIndices, loaded));
                ASSERT_EQ(loaded->GetVertexQuantity(), vertices->GetVertexQuantity());
                ASSERT_EQ(loadedIndices->GetIndexQuantity(), indices->GetIndexQuantity());
                // With 9 sets in the source this gives 8: the surplus set is dropped and the save
                // still succeeds.
                const int expectedSets = std::min(sets, 8);
                ASSERT_EQ(loaded->GetAttributes().GetMaxTCoords(), expectedSets);
                // Maps each loaded vertex to its source vertex; the normals, texture sets and
                // triangles are compared through it.
                std::vector<int> map(size_t(loaded->GetVertexQuantity()));
                for (int v = 0; v < loaded->GetVertexQuantity(); ++v) {
                    const int s = sourceOf(*vertices, loaded->Position3(v));
                    // Must stop the test here: -1 converted to size_t below would index far
                    // outside the source.
                    ASSERT_GE(s, 0) << "vertex " << v;
                    map[size_t(v)] = s;
                    // MG2 keeps normals to its normal precision (0.001 in angle terms).
                    EXPECT_LT((loaded->Normal3(v) - vertices->Normal3(s)).Length(), 1e-2f) << "vertex " << v;
                    for (int set = 0; set < expectedSets; ++set) {
                        ASSERT_EQ(loaded->GetAttributes().GetTCoordChannels(set), int(floats));
                        for (unsigned c = 0; c < floats; ++c)
                            EXPECT_NEAR(loaded->TCoordTuple(set, v)[c], vertices->TCoordTuple(set, s)[c], 2e-4f);
                    }
                }
                // The same triangles, each in its own turn.
                std::multiset<std::array<int, 3>> expected, got;
                // Rotates the smallest corner to the front, which keeps the winding: {7, 0, 1}
                // becomes {0, 1, 7}, while the flipped {1, 0, 7} becomes {0, 7, 1} and stays
                // different. The loop needs a single smallest corner to stop at, which the grid's
                // triangles have.
                const auto canonical = [](std::array<int, 3> t) {
                    while (!(t[0] < t[1] && t[0] < t[2]))
                        std::rotate(t.begin(), t.begin() + 1, t.end());
                    return t;
                };
                for (int t = 0; t < indices->GetIndexQuantity(); t += 3) {
                    expected.insert(canonical({(*indices)[t], (*indices)[t + 1], (*indices)[t + 2]}));
                    // Loaded indices are turned into source numbers first; otherwise reordered
                    // vertices would look like other triangles.
                    got.insert(canonical({map[size_t((*loadedIndices)[t])], map[size_t((*loadedIndices)[t + 1])],
                                          map[size_t((*loadedIndices)[t + 2])]}));
                }
                // Multisets ignore the order of the triangles but still notice one that is lost or
                // doubled.
                EXPECT_EQ(got, expected);
            }
        }
    }
}

} // namespace ox

namespace ox {

namespace {

// Vertices and triangles of an OBJ text: "v" and "f" lines.
std::pair<int, int> objCounts(const std::string& path)
{
    // The space in "v " keeps texture and normal lines ("vt", "vn") out of the count. A file that
    // can't be opened counts as 0 and 0, which fails the comparison in the caller.
    std::ifstream in(path);
    std::string line;
    int vertices = 0, faces = 0;
    while (std::getline(in, line)) {
        if (line.rfind("v ", 0) == 0)
            ++vertices;
        else if (line.rfind("f ", 0) == 0)
            ++faces;
    }
    return {vertices, faces};
}

} // namespace

TEST_F(CtmConversion, SavesRefuseIndicesOutsideTheVertices)
{
    // 32-bit indices go to OpenCTM as they are: nothing but the range check
    // stands between a bad index and OpenCTM reading past the positions.
    struct Row {
        const char* name;
        oxIndexBuffer::IndexBufferType type;
        // Value put in place of the fifth index. The corner mesh has 3 there already, so the rows
        // with 3 save it unchanged; with four vertices, 4 is the first index out of range.
        int last;
        bool saved;
    };
    const Row rows[] = {{"32-bit, last vertex", oxIndexBuffer::IBT_32, 3, true},
                        {"32-bit, the vertex count", oxIndexBuffer::IBT_32, 4, false},
                        {"32-bit, negative", oxIndexBuffer::IBT_32, -1, false},
                        {"16-bit, last vertex", oxIndexBuffer::IBT_16, 3, true},
                        {"16-bit, the vertex count", oxIndexBuffer::IBT_16, 4, false}};
    for (const Row& row : rows) {
        oxPointer<oxIndexBuffer> wide;
        oxPointer<oxVertexBuffer> vertices;
        corner(wide, vertices, true);
        oxPointer<oxIndexBuffer> indices(new oxIndexBuffer(6, row.type));
        for (int i = 0; i < 6; ++i) {
            const int index = i == 4 ? row.last : wide->getData()[i];
            // The two index widths have separate accessors, and the buffer must be filled through
            // the one that matches its type.
            if (row.type == oxIndexBuffer::IBT_32)
                indices->getData()[i] = index;
            else
                indices->GetShortData()[i] = uint16_t(index);
        }
        oxCtm::CtmBuffer image;
        EXPECT_EQ(
            oxCtm::CtmVezConvert::SaveGeometryToCtmBuffer(indices.get(), vertices.get(), image, Method::MG1, 1, 2),
            row.saved)
            << "case " << row.name;
        const std::string file = ::testing::TempDir() + "ctm-range.ctm";
        // The file path is checked like the memory path, with another method, so both entry points
        // must refuse the same rows. Every row writes to the same file name.
        EXPECT_EQ(oxCtm::CtmVezConvert::SaveGeometryToCtmFile(indices.get(), vertices.get(), file, Method::RAW, 1, 2),
                  row.saved)
            << "case " << row.name;
        if (!row.saved)
            continue;
        oxPointer<oxIndexBuffer> loaded;
        oxPointer<oxVertexBuffer> loadedVertices;
        ASSERT_TRUE(decode(image, 2, loaded, loadedVertices)) << "case " << row.name;
        // The loaded indices are read as 32-bit values, also when the source held 16-bit ones.
        EXPECT_EQ(loaded->getData()[4], row.last) << "case " << row.name;
    }
}

TEST_F(CtmConversion, CtmconvReadsOurFilesAndWeReadItsFiles)
{
    // The process number keeps test processes running side by side out of each other's files.
    const std::string folder = ::testing::TempDir() + "ctmconv-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    oxPointer<oxIndexBuffer> indices;
    oxPointer<oxVertexBuffer> vertices;
    grid(indices, vertices, 1);
    for (const int method : {513, 514, 515}) {
        const std::string ctm = folder + "/ours-" + std::to_string(method) + ".ctm";
        const std::string obj = folder + "/ours-" + std::to_string(method) + ".obj";
        ASSERT_TRUE(
            oxCtm::CtmVezConvert::SaveGeometryToCtmFile(indices.get(), vertices.get(), ctm, Method(method), 1, 2));
        // The quotes let the paths contain spaces, and the tool's own output is discarded: only
        // its exit status counts.
        ASSERT_EQ(std::system(("ctmconv '" + ctm + "' '" + obj + "' > /dev/null 2>&1").c_str()), 0) << method;
        // Expects 36 vertices and 150 / 3 = 50 faces.
        EXPECT_EQ(objCounts(obj), std::make_pair(vertices->GetVertexQuantity(), indices->GetIndexQuantity() / 3))
            << method;
    }

    // ctmconv's own file from an OBJ of the grid.
    const std::string source = folder + "/grid.obj";
    {
        // The surrounding block closes the stream, so the whole text is on disk before ctmconv
        // reads it.
        std::ofstream out(source);
        for (int v = 0; v < vertices->GetVertexQuantity(); ++v)
            out << "v " << vertices->Position3(v)[0] << ' ' << vertices->Position3(v)[1] << ' '
                << vertices->Position3(v)[2] << '\n';
        // OBJ counts vertices from 1: the triangle 0, 1, 7 is written as "f 1 2 8".
        for (int t = 0; t < indices->GetIndexQuantity(); t += 3)
            out << "f " << (*indices)[t] + 1 << ' ' << (*indices)[t + 1] + 1 << ' ' << (*indices)[t + 2] + 1 << '\n';
    }
    for (const char* method : {"RAW", "MG1", "MG2"}) {
        const std::string ctm = folder + "/theirs-" + method + ".ctm";
        ASSERT_EQ(
            std::system(("ctmconv '" + source + "' '" + ctm + "' --method " + method + " > /dev/null 2>&1").c_str()),
            0);
        oxPointer<oxIndexBuffer> loadedIndices;
        oxPointer<oxVertexBuffer> loaded;
        ASSERT_TRUE(decodeFile(ctm, 2, loadedIndices, loaded)) << method;
        ASSERT_EQ(loaded->GetVertexQuantity(), vertices->GetVertexQuantity()) << method;
        EXPECT_EQ(loadedIndices->GetIndexQuantity(), indices->GetIndexQuantity()) << method;
        // Positions have passed through decimal text and the codec, so they are matched by
        // distance and not for equality.
        for (int v = 0; v < loaded->GetVertexQuantity(); ++v)
            EXPECT_GE(sourceOf(*vertices, loaded->Position3(v)), 0) << method << " vertex " << v;
        // Without normals in the OBJ, the loaded mesh has them from its triangles.
        EXPECT_NEAR(loaded->Normal3(0).Length(), 1.0f, 1e-3f) << method;
    }

    // A 10-byte file comes back as a buffer of its 10 bytes.
    const std::string ten = folder + "/ten.bin";
    // The temporary stream is closed at the end of this statement, before the file is loaded.
    std::ofstream(ten, std::ios::binary) << "0123456789";
    oxCtm::CtmBuffer buffer;
    ASSERT_TRUE(oxCtm::CtmVezConvert::LoadBufferFromFile(ten, buffer));
    ASSERT_EQ(buffer.getBufferSizeInBytes(), 10u);
    // The buffer holds raw bytes without a terminating zero, so the length is given.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.getData()), 10), "0123456789");
    // Opening works only on a closed buffer, so this also shows that the load from the file left
    // it closed.
    EXPECT_TRUE(buffer.openBuffer(oxCtm::CtmBuffer::OpenForReading, 10));
    buffer.closeBuffer();
    EXPECT_FALSE(oxCtm::CtmVezConvert::LoadBufferFromFile(folder + "/none.bin", buffer));
    // Saving does not create missing folders; it reports failure.
    EXPECT_FALSE(oxCtm::CtmVezConvert::SaveBufferToFile(buffer, folder + "/no/such/folder.bin"));
    std::filesystem::remove_all(folder);
}

} // namespace ox
