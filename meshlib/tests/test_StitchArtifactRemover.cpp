/*
 * Runs the stitch artifact remover on small textured meshes and checks its results: the twin
 * table, the seam list and the saved PNG. A vertex has one texture coordinate, so a position that
 * needs several is stored as several vertices, and these are the twins. The fixture registers a
 * PNG driver with the image manager and makes a folder for the test, and its run method captures
 * the progress text. Two tests at the end cover the radix sorts for vector and pair keys.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxRadixSortVector3.h"
#include "meshlib/debug/oxStitchArtifactRemover.h"

#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/testsupport/oxTestPngImageDriver.h"

#include "platform/wm4/Wm4Vector2.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;
using Uv = Wm4::Vector2<float>;
using Rgb = std::array<int, 3>;

static_assert(!std::is_copy_constructible_v<oxStitchArtifactRemover> &&
                  !std::is_copy_assignable_v<oxStitchArtifactRemover>,
              "two copies would share and both free one private state");

// Builds an indexed mesh with positions and one set of two-channel texture coordinates, without
// normals. The coordinates run parallel to the positions and must be at least as many. Empty input
// gives buffers of size zero, which one test below uses.
oxPointer<oxTriMesh> stitchTexturedMesh(const MeshData& data, const std::vector<Uv>& uvs)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetTCoordChannels(0, 2);
    auto* vertices = new oxVertexBuffer(layout, int(data.positions.size()));
    for (size_t i = 0; i < data.positions.size(); ++i) {
        vertices->Position3(int(i)) = data.positions[i];
        vertices->TCoord2(0, int(i)) = uvs[i];
    }
    auto* indices = new oxIndexBuffer(int(data.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < data.indices.size(); ++i)
        (*indices)[int(i)] = int(data.indices[i]);
    return oxPointer<oxTriMesh>(new oxTriMesh(vertices, indices, false, -2));
}

// A cube whose faces carry their own four vertices each, laid out side by
// side in the texture.
MeshData stitchSplitCube(std::vector<Uv>& uvs)
{
    MeshData m;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // Faces are numbered 0 to 5, two for an axis, and their four vertices start at base.
            // The cube ends up with 24 vertices and 36 indices.
            const int face = 2 * axis + side;
            const uint32_t base = uint32_t(m.positions.size());
            for (int corner = 0; corner < 4; ++corner) {
                const float a = float(corner & 1), b = float(corner >> 1);
                float p[3];
                // The face lies at 0 or 1 along its own axis, while a and b run along the next two
                // axes in cyclic order. That way the winding depends on the side alone.
                p[axis] = float(side);
                p[(axis + 1) % 3] = a;
                p[(axis + 2) % 3] = b;
                m.positions.emplace_back(p[0], p[1], p[2]);
                // The texture is cut into three columns and two rows, and a tenth of a cell stays
                // free at the borders so that faces do not touch. Face 4 is column 1, row 1: u
                // runs from 1.1 / 3 = 0.367 to 1.9 / 3 = 0.633 and v from 0.55 to 0.95.
                uvs.emplace_back((float(face % 3) + 0.1f + 0.8f * a) / 3.0f,
                                 (float(face / 3) + 0.1f + 0.8f * b) / 2.0f);
            }
            // Opposite sides wind in opposite directions, so both faces point outwards. Either way
            // the quad is split along the diagonal from corner 0 to corner 3.
            if (side == 1)
                m.indices.insert(m.indices.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
            else
                m.indices.insert(m.indices.end(), {base, base + 3, base + 1, base, base + 2, base + 3});
        }
    return m;
}

// The image I/O manager with a PNG driver, for the time of one test.
class StitchArtifactRemoverTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The manager may exist already; TearDown destroys it only if it was created here.
        if (!oxIoManager::msInstance) {
            oxIoManager::createInstance();
            mOwnsManager = true;
        }
        oxIoManager::edit().editImageIOManager().registerDriver(&mDriver, true);
        // The process id and the test name keep tests running in parallel out of each other's
        // folder.
        mFolder =
            std::filesystem::temp_directory_path() / ("oxStitchTest_" + std::to_string(::getpid()) + "_" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override
    {
        // The driver is a member of the fixture, so it has to leave the manager before the fixture
        // is destroyed.
        oxIoManager::edit().editImageIOManager().unregisterDriver(&mDriver);
        if (mOwnsManager)
            oxIoManager::destroyInstance();
        std::filesystem::remove_all(mFolder);
    }

    std::string run(oxStitchArtifactRemover& remover)
    {
        testing::internal::CaptureStdout();
        remover.removeArtifacts();
        return testing::internal::GetCapturedStdout();
    }

    // The saved image as the file holds it.
    oxPointer<oxImage> saved(const oxStitchArtifactRemover& remover)
    {
        oxPointer<oxImage> image;
        EXPECT_TRUE(mDriver.loadImage(image, remover.getImageFile(), "read back", IT_RGB888));
        return image;
    }

    static Rgb at(const oxImage& image, int x, int y)
    {
        // Three bytes a pixel and rows of 2048 pixels without padding: pixel (1, 2) starts at byte
        // 3 * (2048 * 2 + 1) = 12291. The coordinates are not checked and must lie in 0 to 2047.
        const unsigned char* p = image.GetData() + 3 * (2048 * y + x);
        return {p[0], p[1], p[2]};
    }

    test::oxTestPngImageDriver mDriver;
    std::filesystem::path mFolder;
    bool mOwnsManager = false;
};

TEST_F(StitchArtifactRemoverTest, PlainMeshHasNoTwinsAndNoSeams)
{
    const MeshData grid = test::grid(3);
    std::vector<Uv> uvs;
    // Halving the coordinates keeps the grid in one quarter of the texture. Its far corner at (1,
    // 1) gets 0.5, which is pixel 0.5 * 2048 = 1024 in both directions.
    for (const Vec3& p : grid.positions)
        uvs.emplace_back(p.X() * 0.5f, p.Y() * 0.5f);
    auto mesh = stitchTexturedMesh(grid, uvs);
    oxStitchArtifactRemover remover(*mesh, mFolder.string());
    EXPECT_EQ(run(remover), "begin fill\ndone?\ndone\nok\n");
    for (size_t v = 0; v < remover.getTwins().size(); ++v)
        EXPECT_EQ(remover.getTwins()[v], v);
    EXPECT_TRUE(remover.getSeams().empty());
    ASSERT_EQ(remover.getImageFile(), (mFolder / "stitchArtifacts.png").string());

    // Only green triangle edges: nothing red, blue or white.
    const oxPointer<oxImage> image = saved(remover);
    ASSERT_TRUE(image);
    size_t green = 0;
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x) {
            const Rgb c = at(*image, x, y);
            ASSERT_EQ(c[0], 0) << x << ", " << y;
            ASSERT_EQ(c[2], 0) << x << ", " << y;
            green += c[1] == 255;
        }
    EXPECT_GT(green, 3000u);
    EXPECT_EQ(at(*image, 1024, 1024)[1], 255) << "the grid's far corner";
}

TEST_F(StitchArtifactRemoverTest, SplitCubeTwinsItsCornersAndFindsTwelveSeams)
{
    std::vector<Uv> uvs;
    const MeshData cube = stitchSplitCube(uvs);
    auto mesh = stitchTexturedMesh(cube, uvs);
    oxStitchArtifactRemover remover(*mesh, mFolder.string());
    run(remover);

    const auto& twins = remover.getTwins();
    ASSERT_EQ(twins.size(), 24u);
    // Works out the expected table by brute force: a vertex maps to the lowest index with the same
    // position, possibly its own. Three faces meet at a cube corner, so the 24 vertices form 8
    // groups of three.
    for (size_t v = 0; v < 24; ++v) {
        size_t lowest = v;
        for (size_t w = 0; w < 24; ++w)
            if (cube.positions[w] == cube.positions[v])
                lowest = std::min(lowest, w);
        EXPECT_EQ(twins[v], lowest) << "vertex " << v;
    }

    const auto& seams = remover.getSeams();
    // A seam takes four entries: start and end on one side, then start and end on the other. The
    // cube's 12 edges therefore give 48.
    ASSERT_EQ(seams.size(), 4u * 12u);
    std::set<std::pair<uint64_t, uint64_t>> cubeEdges;
    for (size_t s = 0; s < seams.size(); s += 4) {
        const Vec3 a = cube.positions[seams[s]], b = cube.positions[seams[s + 1]];
        EXPECT_EQ(a, cube.positions[seams[s + 2]]) << "both sides start at the same corner";
        EXPECT_EQ(b, cube.positions[seams[s + 3]]);
        EXPECT_NE(seams[s], seams[s + 2]) << "the sides run between different vertices";
        // A cube edge changes one coordinate and a face diagonal two. The two triangles at a
        // diagonal use the same vertices, so it is not a seam.
        const Vec3 d = b - a;
        EXPECT_EQ(int(d.X() != 0) + int(d.Y() != 0) + int(d.Z() != 0), 1) << "a cube edge, not a face diagonal";
        // The twin table gives a corner one number whichever face it came from, and min and max
        // remove the direction. Twelve different pairs then show that no edge was listed twice.
        cubeEdges.insert(
            {std::min(twins[seams[s]], twins[seams[s + 1]]), std::max(twins[seams[s]], twins[seams[s + 1]])});
    }
    EXPECT_EQ(cubeEdges.size(), 12u);
}

TEST_F(StitchArtifactRemoverTest, SavedImageShowsSidesTwinsAndTheFarEdge)
{
    // Two triangles split along their shared edge, each side laid out on its
    // own in the texture; vertex 5 sits on the texture's far side.
    MeshData m;
    m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(1, 1, 0)};
    m.indices = {0, 1, 2, 3, 4, 5};
    const std::vector<Uv> uvs = {Uv(0.125f, 0.25f), Uv(0.25f, 0.125f), Uv(0.25f, 0.375f),
                                 Uv(0.75f, 0.875f), Uv(0.75f, 0.625f), Uv(1.0f, 0.625f)};
    auto mesh = stitchTexturedMesh(m, uvs);
    oxStitchArtifactRemover remover(*mesh, mFolder.string());
    run(remover);
    // Vertices 1 and 4 share a position, as do 2 and 3, so the sides 1 to 2 and 4 to 3 are listed
    // in the same direction.
    EXPECT_EQ(remover.getSeams(), (std::vector<uint64_t>{1, 2, 4, 3}));
    const oxPointer<oxImage> image = saved(remover);
    ASSERT_TRUE(image);
    struct Row {
        const char* name;
        int x, y;
        Rgb colour;
    };
    // Pixels are texture coordinates times 2048. The first side runs from (512, 256) to (512, 768)
    // and the second from (1536, 1280) to (1536, 1792), so the red and blue samples are their
    // middles. The ends must be white, so twin marks win over the lines that meet there. Vertex 5
    // would fall on column 2048, one past the last, and is held at 2047.
    const std::vector<Row> rows = {
        {"first side red", 512, 512, {255, 0, 0}},
        {"second side blue", 1536, 1536, {0, 0, 255}},
        {"a twinned vertex white", 512, 256, {255, 255, 255}},
        {"its twin white", 1536, 1280, {255, 255, 255}},
        {"a plain corner green", 256, 512, {0, 255, 0}},
        {"UV 1.0 lands on pixel 2047", 2047, 1280, {0, 255, 0}},
        {"the other twinned copy white", 1536, 1792, {255, 255, 255}},
        {"nothing drawn", 1000, 100, {0, 0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(at(*image, row.x, row.y), row.colour) << row.name;
}

TEST_F(StitchArtifactRemoverTest, CoordinatesOutsideTheTextureStayInTheImage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    MeshData m;
    m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0), Vec3(0, 2, 0)};
    m.indices = {0, 1, 2, 1, 3, 2, 4, 3, 1};
    // Converting NaN, an infinity or a value like -1e30 to int is undefined in C++, so limiting
    // has to come before the conversion. Vertex 0 belongs at (0, 0), vertex 1 at (2047, 0) and
    // vertex 3 at (0, 2047). For the NaN no pixel is checked, just that the run completes.
    const std::vector<Uv> uvs = {Uv(-0.5f, -3.0f), Uv(2.0f, 0.0f), Uv(nan, 0.2f), Uv(-inf, inf), Uv(0.5f, -1e30f)};
    auto mesh = stitchTexturedMesh(m, uvs);
    oxStitchArtifactRemover remover(*mesh, mFolder.string());
    EXPECT_EQ(run(remover), "begin fill\ndone?\ndone\nok\n");
    const oxPointer<oxImage> image = saved(remover);
    ASSERT_TRUE(image);
    EXPECT_EQ(at(*image, 0, 0)[1], 255) << "negative coordinates clamp to the first pixel";
    EXPECT_EQ(at(*image, 2047, 0)[1], 255) << "coordinates past 1 clamp to the last";
    EXPECT_EQ(at(*image, 0, 2047)[1], 255) << "infinities clamp too";
}

TEST_F(StitchArtifactRemoverTest, NothingToDrawAndPrivateFolders)
{
    // Without vertices, or without texture coordinates, the call prints nothing and names no image
    // file.
    MeshData empty;
    auto noVertices = stitchTexturedMesh(empty, {});
    oxStitchArtifactRemover nothing(*noVertices);
    EXPECT_EQ(run(nothing), "");
    EXPECT_EQ(nothing.getImageFile(), "");

    auto noTexture = test::makeGeometry(test::grid(2));
    oxStitchArtifactRemover untextured(*noTexture, mFolder.string());
    EXPECT_EQ(run(untextured), "");
    EXPECT_EQ(untextured.getImageFile(), "");

    // Without a folder the image goes into a new folder only its owner can
    // enter, one per remover.
    const MeshData grid = test::grid(1);
    auto mesh = stitchTexturedMesh(grid, {Uv(0, 0), Uv(1, 0), Uv(0, 1), Uv(1, 1)});
    oxStitchArtifactRemover first(*mesh), second(*mesh);
    run(first);
    run(second);
    const std::filesystem::path a = std::filesystem::path(first.getImageFile()).parent_path();
    const std::filesystem::path b = std::filesystem::path(second.getImageFile()).parent_path();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::filesystem::exists(first.getImageFile()));
    struct stat info {};
    ASSERT_EQ(::stat(a.c_str(), &info), 0);
    // The mask drops the file type bits. What is left, 0700, lets the owner read, write and enter,
    // and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    run(first);
    EXPECT_EQ(std::filesystem::path(first.getImageFile()).parent_path(), a) << "a second call reuses the folder";
    // These two folders lie outside mFolder, so TearDown would leave them behind.
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);

    // Without a registered PNG driver nothing is saved, and the remover says so.
    oxIoManager::edit().editImageIOManager().unregisterDriver(&mDriver);
    oxStitchArtifactRemover unsaved(*mesh, mFolder.string());
    EXPECT_EQ(run(unsaved), "begin fill\ndone?\ndone\nimage not saved\n");
    EXPECT_EQ(unsaved.getImageFile(), "");
    // Registered again so that the unregistering in TearDown finds the driver.
    oxIoManager::edit().editImageIOManager().registerDriver(&mDriver, true);
}

TEST(RadixSortVector3Keys, OrdersByRawBytesAndKeepsEqualKeysInOrder)
{
    // Three vectors, (1, 0, 0), (0, 0, 0) and (1, 0, 0): the zero vector comes first and the equal
    // keys 0 and 2 keep their order. The index arrays go in as zeros, so the sort has to fill in
    // the indices itself.
    const std::vector<float> small = {1, 0, 0, 0, 0, 0, 1, 0, 0};
    std::vector<uint64_t> order(3), scratch(3);
    uint64_t* permutation = order.data();
    uint64_t* spare = scratch.data();
    radixSortVector3Keys(small.data(), permutation, spare, 3);
    EXPECT_EQ(permutation, order.data()) << "the result ends in the caller's array";
    EXPECT_EQ(order, (std::vector<uint64_t>{1, 0, 2}));

    // Against a stable sort of the same 96-bit keys, with many repeats.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, 40);
    std::vector<std::array<float, 3>> keys(2000);
    // The components have 7, 5 and 41 possible values, at most 1435 different keys, so 2000
    // vectors are certain to contain repeats.
    for (auto& k : keys)
        k = {float(pick(random) % 7) - 3.0f, float(pick(random) % 5) * 0.5f, float(pick(random)) * -1.25f};
    // Reversing the 12 bytes puts the most significant one first on a little-endian machine, so z
    // decides, then y, then x. The order follows the bits and not the numeric values, which puts
    // negative numbers after positive ones: 1.0 is 3F800000 and -1.25 is BFA00000.
    auto bytesOf = [&](uint64_t i) {
        std::array<unsigned char, 12> b;
        std::memcpy(b.data(), keys[i].data(), 12);
        return std::vector<unsigned char>(b.rbegin(), b.rend());
    };
    std::vector<uint64_t> expected(keys.size());
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](uint64_t a, uint64_t b) { return bytesOf(a) < bytesOf(b); });
    order.assign(keys.size(), 0);
    scratch.assign(keys.size(), 0);
    permutation = order.data();
    spare = scratch.data();
    radixSortVector3Keys(keys.data(), permutation, spare, keys.size());
    EXPECT_EQ(order, expected);
}

TEST(RadixSortPairKeys, OrdersBySecondThenFirstValue)
{
    // The pairs are (5, 1), (2, 1), (0, 2^40), (2, 1) and (9, 0). The second value puts record 4
    // first and record 2 last; among the ones, the 2s of records 1 and 3 keep their order ahead of
    // the 5. The low 32 bits of 2^40 are zero, so record 2 would come first if the upper half were
    // ignored.
    const std::vector<uint64_t> records = {5, 1, 2, 1, 0, 1ull << 40, 2, 1, 9, 0};
    std::vector<uint64_t> permutation(5), scratch(5);
    radixSortPairKeys(records.data(), permutation.data(), scratch.data(), 5);
    EXPECT_EQ(permutation, (std::vector<uint64_t>{4, 1, 3, 0, 2}));
}

} // namespace
} // namespace ox
