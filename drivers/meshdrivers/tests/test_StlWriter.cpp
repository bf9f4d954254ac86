/*
 * Saves small hand-built scenes through the STL driver and checks the outcome: the exact header,
 * count and records, the inputs and devices that must make a save fail, and a read back through
 * Assimp and admesh. Scenes come from mesh() or tetrahedron() and are saved to a memory device or
 * a file. The bytes then go through parseStl(), whose records the tests compare with worked values
 * or with what the other readers found.
 */
#include "drivers/meshdrivers/StlMeshDriver.h"
#include "drivers/meshdrivers/detail/StlFunctor.h"
#include "drivers/meshdrivers/tests/MeshDriversTestFixture.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/oxProgressNotifier.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/testsupport/oxTestTempDir.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <array>
#include <cmath>
#include <cstring>
#include <sstream>

namespace ox::test {
namespace {

using Vec = Wm4::Vector3<float>;

// A record takes 12 + 36 + 2 = 50 bytes on disk, but the struct is padded to the alignment of its
// floats and is larger. It therefore has to be filled field by field, not with one copy of 50
// bytes.
struct StlRecord {
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 3> vertices;
    uint16_t attribute;
};

// The count is what the file claims, while the records are what its length holds. Parsing does not
// reconcile them, so a test has to check both.
struct StlFile {
    std::string header;
    uint32_t count = 0;
    std::vector<StlRecord> records;
};

StlFile parseStl(const std::string& bytes)
{
    StlFile file;
    // Anything shorter than the 80-byte header plus the 4-byte count yields an empty header, a
    // count of 0 and no records.
    if (bytes.size() < 84)
        return file;
    file.header = bytes.substr(0, 80);
    std::memcpy(&file.count, bytes.data() + 80, 4);
    // The length drives the loop, not the stored count, so a wrong count cannot cause a read past
    // the end. With 234 bytes the records start at 84, 134 and 184; a tail shorter than 50 bytes
    // is dropped.
    for (size_t at = 84; at + 50 <= bytes.size(); at += 50) {
        StlRecord record;
        // Records start at offsets such as 134 that are not multiples of 4, so the floats are
        // copied out rather than read through a cast pointer. The bytes are taken in the host's
        // order.
        std::memcpy(record.normal.data(), bytes.data() + at, 12);
        for (int k = 0; k < 3; ++k)
            std::memcpy(record.vertices[size_t(k)].data(), bytes.data() + at + 12 + 12 * k, 12);
        std::memcpy(&record.attribute, bytes.data() + at + 48, 2);
        file.records.push_back(record);
    }
    return file;
}

oxGeometry* mesh(const std::vector<Vec>& points, const std::vector<int>& indices)
{
    // The caller gets a raw pointer and must put it in an oxPointer or attach it to a node. The
    // temporaries that hold the two buffers end with this statement.
    return new oxGeometry(makeTestVertices(points, oxTestMeshLayout{}).get(), makeTestIndices(indices).get(), false,
                          -2);
}

std::string saveStl(oxObject* root, bool* ok = nullptr)
{
    StlMeshDriver driver;
    oxTestMemoryDevice device;
    // The bytes are returned even if the save failed, so a caller that cares has to pass ok.
    const bool saved = driver.saveMeshes(objectList(root), device, nullptr, {}, false);
    if (ok)
        *ok = saved;
    return std::string(device.bytes().begin(), device.bytes().end());
}

TEST_F(MeshDriversTest, StlFramingAndRecordsAreExact)
{
    // Two meshes under one node: one count, one corner for both.
    oxPointer<oxNode> root = new oxNode;
    // This mesh supplies the lowest y and z (2 and 3) and the next one the lowest x (-1), so the
    // expected origin comes out only if the corner is taken over both.
    oxGeometry* a = mesh({{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}, {0, 1, 2});
    oxGeometry* b = mesh({{-1, 5, 4}, {0, 5, 4}, {-1, 6, 9}, {0, 6, 9}}, {0, 1, 2, 1, 3, 2});
    oxMaterialState* orange = new oxMaterialState;
    orange->setDiffuse(Wm4::ColorRGB(1.0f, 0.5f, 0.0f));
    b->setMaterialState(orange, false);
    root->attachChild(a);
    root->attachChild(b);

    bool ok = false;
    const std::string bytes = saveStl(root.get(), &ok);
    ASSERT_TRUE(ok);
    // Asserted, not just expected, because the lines below index three records: one triangle from
    // the first mesh and two from the second.
    ASSERT_EQ(bytes.size(), 84u + 50u * 3u);
    const StlFile file = parseStl(bytes);
    EXPECT_EQ(file.header, std::string("Stl binary file, Korvane exporter") + std::string(80 - 33, ' '));
    EXPECT_EQ(file.count, 3u);

    // The lowest corner (-1, 2, 3) becomes the origin.
    const StlRecord& first = file.records[0];
    // (1, 2, 3) less the corner (-1, 2, 3) is (2, 0, 0).
    EXPECT_EQ(first.vertices[0], (std::array<float, 3>{2, 0, 0}));
    EXPECT_EQ(first.vertices[1], (std::array<float, 3>{3, 0, 0}));
    EXPECT_EQ(first.vertices[2], (std::array<float, 3>{2, 1, 0}));
    // The edges from the first vertex are (1, 0, 0) and (0, 1, 0), whose cross product is (0, 0,
    // 1).
    EXPECT_EQ(first.normal, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(first.attribute, 0) << "no material";
    float lowest[3] = {1e9f, 1e9f, 1e9f};
    for (const StlRecord& r : file.records)
        for (const auto& v : r.vertices)
            for (int c = 0; c < 3; ++c)
                lowest[c] = std::min(lowest[c], v[size_t(c)]);
    EXPECT_EQ(lowest[0], 0.0f);
    EXPECT_EQ(lowest[1], 0.0f);
    EXPECT_EQ(lowest[2], 0.0f);
    // Red 31 in bits 0 to 4, green trunc(15.5) in bits 5 to 9, blue 0.
    EXPECT_EQ(file.records[1].attribute, 31 | (15 << 5));
    EXPECT_EQ(file.records[2].attribute, 31 | (15 << 5));
}

TEST_F(MeshDriversTest, StlEdgeCases)
{
    // Nothing to write: the header and a count of 0.
    oxPointer<oxNode> empty = new oxNode;
    // The four zero bytes need the count-and-character constructor, since a plain literal would
    // end at its first zero. In total 33 + 47 + 4 = 84 bytes.
    EXPECT_EQ(saveStl(empty.get()), std::string("Stl binary file, Korvane exporter") + std::string(47, ' ') +
                                        std::string(4, '\0'));

    // A degenerate triangle has the normal (0, 0, 0).
    oxPointer<oxGeometry> degenerate = mesh({{0, 0, 0}, {1, 1, 1}, {0, 0, 0}}, {0, 1, 2});
    const StlFile flat = parseStl(saveStl(degenerate.get()));
    ASSERT_EQ(flat.records.size(), 1u);
    EXPECT_EQ(flat.records[0].normal, (std::array<float, 3>{0, 0, 0}));

    // A translation is absorbed by the corner.
    oxPointer<oxGeometry> plain = mesh({{0, 0, 0}, {1, 0, 0}, {0, 2, 1}}, {0, 1, 2});
    oxPointer<oxGeometry> moved = mesh({{0, 0, 0}, {1, 0, 0}, {0, 2, 1}}, {0, 1, 2});
    moved->editLocalTransform(true).SetTranslate(Vec(10, 0, 0));
    // The lowest corners are (0, 0, 0) and (10, 0, 0); with each subtracted the vertices match, so
    // whole files can be compared.
    EXPECT_EQ(saveStl(plain.get()), saveStl(moved.get()));

    // Attribute words channel by channel.
    EXPECT_EQ(meshdrivers::StlFunctor::attributeWord(1, 0.5f, 0), 31 | (15 << 5));
    // Half of 31 is 15.5, cut to 15 in the low bits; blue's 31 is shifted up by 10.
    EXPECT_EQ(meshdrivers::StlFunctor::attributeWord(0.5f, 0, 1), 15 | (31 << 10));
    EXPECT_EQ(meshdrivers::StlFunctor::attributeWord(0, 0, 0), 0);
    // Without the clamp, red would be 62 and spill into bit 5, which belongs to green.
    EXPECT_EQ(meshdrivers::StlFunctor::attributeWord(2, -1, 0), 31) << "out-of-range colours saturate";
}

TEST_F(MeshDriversTest, StlRefusesWhatItCannotWriteWhole)
{
    StlMeshDriver driver;
    // Three triangles over the same three vertices, so a complete file has 84 + 150 bytes.
    oxPointer<oxGeometry> triangle = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 1, 1, 2, 0});
    oxPointer<oxMaterialState> notSpatial = new oxMaterialState;
    // One device serves the three refusals, so the single emptiness check after them shows that
    // none wrote a byte before giving up.
    oxTestMemoryDevice device;
    EXPECT_FALSE(driver.saveMeshes({}, device, nullptr, {}, false));
    EXPECT_FALSE(driver.saveMeshes(objectList(notSpatial.get()), device, nullptr, {}, false));
    EXPECT_FALSE(driver.saveMeshes({oxPointer<oxObject>(triangle.get()), oxPointer<oxObject>(triangle.get())}, device,
                                   nullptr, {}, false));
    EXPECT_TRUE(device.bytes().empty());

    // A device that fails half-way.
    oxTestMemoryDevice full;
    // The limit lies beyond the 84 bytes of header and count but inside the first record.
    full.setWriteLimit(100);
    EXPECT_FALSE(driver.saveMeshes(objectList(triangle.get()), full, nullptr, {}, false));

    // A cancelled save.
    oxProgressNotifier notifier;
    // The notifier stays cancelled and is used again for the save by file name further down.
    notifier.cancelJob();
    oxTestMemoryDevice cancelled;
    EXPECT_FALSE(driver.saveMeshes(objectList(triangle.get()), cancelled, &notifier, {}, false));

    // Indices beyond the vertices.
    oxPointer<oxGeometry> broken = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7});
    oxTestMemoryDevice brokenDevice;
    EXPECT_FALSE(driver.saveMeshes(objectList(broken.get()), brokenDevice, nullptr, {}, false));

    // By file name, a failure leaves the old file; success replaces it.
    oxTestTempDir dir("stl");
    const std::string target = dir.write("part.stl", "old");
    EXPECT_FALSE(driver.saveMeshes(objectList(triangle.get()), target, &notifier, {}, false));
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_TRUE(driver.saveMeshes(objectList(triangle.get()), target, nullptr, {}, false));
    EXPECT_EQ(readBytes(target).size(), 84u + 150u);
}

// Four triangles of a tetrahedron, none degenerate, moved off the origin.
oxPointer<oxNode> tetrahedron()
{
    oxPointer<oxNode> root = new oxNode;
    // The faces are wound outwards and neighbours run along their shared edge in opposite
    // directions, so the surface is closed. For example, 0 2 1 has its normal along -z.
    oxGeometry* g = mesh({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    g->editLocalTransform(true).SetTranslate(Vec(5, 6, 7));
    root->attachChild(g);
    return root;
}

std::vector<std::array<float, 9>> triangles(const StlFile& file)
{
    // Each triangle becomes nine floats with coordinate c of vertex k at 3k + c; normals and
    // attributes are left out.
    std::vector<std::array<float, 9>> out;
    for (const StlRecord& r : file.records) {
        std::array<float, 9> t;
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                t[size_t(3 * k + c)] = r.vertices[size_t(k)][size_t(c)];
        out.push_back(t);
    }
    return out;
}

TEST_F(MeshDriversTest, StlFilesReadBackWithAssimpAndAdmesh)
{
    oxTestTempDir dir("stl");
    const std::string path = dir.file("tetra.stl");
    StlMeshDriver driver;
    oxPointer<oxNode> root = tetrahedron();
    ASSERT_TRUE(driver.saveMeshes(objectList(root.get()), path, nullptr, {}, false));
    // The expected values come from the written file, so the comparisons below test how other
    // readers understand these bytes, not the driver's arithmetic.
    const std::vector<std::array<float, 9>> expected = triangles(parseStl(readBytes(path)));
    ASSERT_EQ(expected.size(), 4u);

    Assimp::Importer importer;
    // With no post-processing flags Assimp is not asked to join or reorder anything, so face f can
    // be compared with record f.
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_TRUE(scene && scene->mNumMeshes == 1) << importer.GetErrorString();
    const aiMesh* m = scene->mMeshes[0];
    ASSERT_EQ(m->mNumFaces, 4u);
    for (unsigned f = 0; f < m->mNumFaces; ++f)
        for (unsigned k = 0; k < 3; ++k) {
            const aiVector3D& v = m->mVertices[m->mFaces[f].mIndices[k]];
            EXPECT_NEAR(v.x, expected[f][3 * k], 1e-6);
            EXPECT_NEAR(v.y, expected[f][3 * k + 1], 1e-6);
            EXPECT_NEAR(v.z, expected[f][3 * k + 2], 1e-6);
        }

    // admesh checks the topology only (--exact) and writes what it read as text.
    const std::string ascii = dir.file("tetra-ascii.stl");
    ASSERT_EQ(runCommand("admesh --exact --write-ascii-stl=" + ascii + " " + path + " > /dev/null 2>&1"), 0);
    std::istringstream text(readBytes(ascii));
    std::vector<float> values;
    std::string word;
    // Skipping to each "vertex" keyword passes over the facet normals, which are numbers too.
    while (text >> word)
        if (word == "vertex")
            for (int c = 0; c < 3; ++c) {
                float value = 0;
                text >> value;
                values.push_back(value);
            }
    ASSERT_EQ(values.size(), 36u);
    // Four triangles of nine floats: value 22 is float 4 of triangle 2, the y of its second
    // vertex.
    for (size_t i = 0; i < 36; ++i)
        EXPECT_NEAR(values[i], expected[i / 9][i % 9], 1e-6) << "value " << i;
}

} // namespace
} // namespace ox::test
