/*
 * Loads OBJ text written to a temporary folder and compares the geometries, the vertex and index
 * counts, the corner values and the messages with what is expected. The driver pages to a folder
 * of its own, which the tests inspect afterwards: a load has to leave it empty whether it
 * succeeds, fails or is cancelled. The larger models are loaded twice, in memory and with one page
 * per store, and both results must agree corner by corner. Further cases cover parallel loads on
 * one driver and the merging of repeated messages. Message lines count from 0, and -1 stands for a
 * message about the file as a whole.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestObjFiles.h"
#include "system/oxProgressNotifier.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>
#include <utility>

using namespace ox;
using ox::test::loadObjFile;
using ox::test::objTriangleCorners;
using ox::test::oxTestObjLoad;

namespace {

// Unless a test says otherwise, the driver keeps its default of out-of-core loading, so the small
// files go through the paging code too.
class ObjReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeOxSceneGraph();
        // The folder is separate from the one the models are written to. Otherwise pagesLeft would
        // find the OBJ files and could not tell them from forgotten pages.
        pages = dir.file("pages");
        std::filesystem::create_directory(pages);
        driver.setUtf8TempFolder(pages);
    }
    void TearDown() override { terminateOxSceneGraph(); }

    oxTestObjLoad load(const std::string& text, const std::string& name = "model.obj")
    {
        return loadObjFile(driver, dir.write(name, text));
    }
    bool pagesLeft() const { return !std::filesystem::is_empty(pages); }
    // The same file loaded in memory, then out of core with one page of each
    // store in memory, so that every page is written out and read back.
    std::pair<oxTestObjLoad, oxTestObjLoad> loadInMemoryAndPaged(const std::string& path)
    {
        // The order matters to the caller: the first result is the in-memory one. Afterwards the
        // driver stays out of core with a limit of one page per store, which also applies to later
        // loads in the same test.
        driver.setUseOutOfCore(false);
        oxTestObjLoad inMemory = loadObjFile(driver, path);
        driver.setUseOutOfCore(true);
        driver.setNbMaxPagesInMemory(1, 1);
        return {std::move(inMemory), loadObjFile(driver, path)};
    }

    ox::test::oxTestTempDir dir;
    std::string pages;
    oxObjMeshDriver driver;
};

// Expected name and sizes of one geometry. The vertices are counted after equal corners have been
// merged, the indices before: three for each triangle.
struct ObjGroupShape {
    std::string name;
    int vertices;
    int indices;
};

// One small file and its full outcome. When loads is false, groups must be empty, since a failed
// load hands out no objects.
struct ObjReadCase {
    const char* name;
    std::string obj;
    bool loads;
    std::vector<std::pair<int64_t, int64_t>> messages; // code, line
    std::vector<ObjGroupShape> groups;
};

const std::string kObjCubePositions = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
// The normals stand in the order of the faces in objCubeFaces: normal 1 points to -z like the
// first quad, normal 6 to +x like the last.
const std::string kObjCubeNormals = "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n";

// Writes the cube as 12 triangles. With normals a position gets a different normal on each of its
// three sides, so 6 x 4 = 24 vertices remain; without them the 8 positions are enough. Both forms
// have 36 indices.
std::string objCubeFaces(bool withNormals)
{
    const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
    std::string text;
    for (int f = 0; f < 6; ++f) {
        // Cuts the quad along the diagonal from its first corner. The first one, 1 4 3 2, gives "f
        // 1//1 4//1 3//1" and "f 1//1 3//1 2//1".
        const int tri[2][3] = {{quads[f][0], quads[f][1], quads[f][2]}, {quads[f][0], quads[f][2], quads[f][3]}};
        for (const auto& t : tri) {
            text += "f";
            for (int v : t)
                text += " " + std::to_string(v) + (withNormals ? "//" + std::to_string(f + 1) : "");
            text += "\n";
        }
    }
    return text;
}

const std::string kObjTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

} // namespace

TEST_F(ObjReadingTest, TableOfSmallFiles)
{
    // The longest line that is still accepted. The row "over-long line fails the load" has one
    // more x, which makes 2046 characters and stops the load with code 1.
    const std::string longLine = "# " + std::string(2043, 'x') + "\n"; // 2045 characters before the line feed
    const std::vector<ObjReadCase> cases = {
        {"cube v//vn", kObjCubePositions + kObjCubeNormals + objCubeFaces(true), true, {}, {{"Unnamed", 24, 36}}},
        {"cube v", kObjCubePositions + objCubeFaces(false), true, {}, {{"Unnamed", 8, 36}}},
        {"quad", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", true, {}, {{"Unnamed", 4, 6}}},
        {"negative indices", kObjTriangle + "f -3 -2 -1\n", true, {}, {{"Unnamed", 3, 3}}},
        {"crlf", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", true, {}, {{"Unnamed", 3, 3}}},
        {"groups in two places form one geometry",
         kObjTriangle + "g a\nf 1 2 3\ng b\nf 1 2 3\ng a\nf 3 2 1\n",
         true,
         {},
         {{"a", 3, 6}, {"b", 3, 3}}},
        {"groups keep the file's order, not the order of their names",
         kObjTriangle + "g part_2\nf 1 2 3\ng part_10\nf 1 2 3\ng part_1\nf 1 2 3\n",
         true,
         {},
         {{"part_2", 3, 3}, {"part_10", 3, 3}, {"part_1", 3, 3}}},
        {"a group's later material stays beside its first",
         kObjTriangle + "g b\nusemtl m2\nf 1 2 3\ng a\nf 1 2 3\ng b\nusemtl m1\nf 3 2 1\n",
         true,
         {},
         {{"b", 3, 3}, {"b", 3, 3}, {"a", 3, 3}}},
        {"faces before any g go to Unnamed",
         kObjTriangle + "f 1 2 3\ng a\nf 1 2 3\n",
         true,
         {},
         {{"Unnamed", 3, 3}, {"a", 3, 3}}},
        {"empty file", "", false, {{13, -1}}, {}},
        {"vertices without faces", kObjTriangle, false, {{13, -1}}, {}},
        {"object and unknown statements",
         "o thing\nV 1 2 3\n" + kObjTriangle + "f 1 2 3\n",
         true,
         {{2, 0}, {2, 1}},
         {{"Unnamed", 3, 3}}},
        {"blank and comment lines count",
         "\n \t\n# note\n" + kObjTriangle + "f 1 2 3\nvn a b c\n",
         true,
         {{4, 7}},
         {{"Unnamed", 3, 3}}},
        {"bad position still counts", "v 1 2\n" + kObjTriangle + "f 2 3 4\n", true, {{3, 0}}, {{"Unnamed", 3, 3}}},
        {"two corners add nothing, one corner is an error",
         kObjTriangle + "f 1 2\nf 1\nf 1 2 3\n",
         true,
         {{9, 4}},
         {{"Unnamed", 3, 3}}},
        {"mixed corner forms",
         kObjTriangle + "vt 0 0\nf 1/1 2/1 3\nf 1/1 2/1 3/1\n",
         true,
         {{9, 4}},
         {{"Unnamed", 3, 3}}},
        {"face form differs from the group's",
         kObjTriangle + "vt 0 0\nf 1/1 2/1 3/1\nf 1 2 3 2\n",
         true,
         {{0, 5}},
         {{"Unnamed", 3, 3}}},
        {"a rejected face does not fix the group's form",
         kObjTriangle + "vt 0 0\nf -9/1 1/1 2/1\nf 1 2 3\n",
         true,
         {{9, 4}},
         {{"Unnamed", 3, 3}}},
        {"index 0 names nothing", kObjTriangle + "f 0 1 2\nf 1 2 3\n", true, {{9, 3}}, {{"Unnamed", 3, 3}}},
        {"index past the positions read", kObjTriangle + "f 1 2 12\nf 1 2 3\n", true, {{9, 3}}, {{"Unnamed", 3, 3}}},
        {"index past the normals read",
         kObjTriangle + "vn 0 0 1\nf 1//1 2//1 3//2\nf 1//1 2//1 3//1\n",
         true,
         {{9, 4}},
         {{"Unnamed", 3, 3}}},
        {"texture index 0", kObjTriangle + "vt 0 0\nf 1/0 2/1 3/1\n", false, {{9, 4}, {13, -1}}, {}},
        {"corner without a position", kObjTriangle + "vt 0 0\nf /1 2/1 3/1\n", false, {{9, 4}, {13, -1}}, {}},
        {"byte-order mark before the first line",
         "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         true,
         {},
         {{"Unnamed", 3, 3}}},
        {"comment after a face", kObjTriangle + "f 1 2 3 # done\n", false, {{9, 3}, {13, -1}}, {}},
        {"hexadecimal index", kObjTriangle + "f 0x1 2 3\nf 1 2 3\n", true, {{9, 3}}, {{"Unnamed", 3, 3}}},
        {"index before the first element", kObjTriangle + "f -4 2 3\nf 1 2 3\n", true, {{9, 3}}, {{"Unnamed", 3, 3}}},
        {"mtllib with a tab", "mtllib\tx.mtl\n" + kObjTriangle + "f 1 2 3\n", true, {{6, 0}}, {{"Unnamed", 3, 3}}},
        {"usemtl and g without names",
         "usemtl\ng\n" + kObjTriangle + "f 1 2 3\n",
         true,
         {{7, 0}, {8, 1}},
         {{"Unnamed", 3, 3}}},
        {"longest line", longLine + kObjTriangle + "f 1 2 3\n", true, {}, {{"Unnamed", 3, 3}}},
        {"over-long line fails the load",
         "# " + std::string(2044, 'x') + "\n" + kObjTriangle + "f 1 2 3\n",
         false,
         {{1, 0}},
         {}},
        {"last line without line feed", kObjTriangle + "f 1 2 3", true, {}, {{"Unnamed", 3, 3}}},
        {"smoothing groups are accepted", kObjTriangle + "s 1\nf 1 2 3\ns off\n", true, {}, {{"Unnamed", 3, 3}}},
        {"a position not a number is a bad line", kObjTriangle + "v 1 0 nan\nf 1 2 3\n", true, {{3, 3}}, {{"Unnamed", 3, 3}}},
        {"an infinite position is a bad line", kObjTriangle + "v -inf 0 0\nf 1 2 3\n", true, {{3, 3}}, {{"Unnamed", 3, 3}}},
        {"a position past any model's range is a bad line",
         kObjTriangle + "v 0 2e30 0\nf 1 2 3\n",
         true,
         {{3, 3}},
         {{"Unnamed", 3, 3}}},
        {"a normal not a number is a bad line", kObjTriangle + "vn 0 0 nan\nf 1 2 3\n", true, {{4, 3}}, {{"Unnamed", 3, 3}}},
        {"bytes of another kind of file", kObjTriangle + "f 1 2 3\n\x89PNG\x01\x02\n", false, {{39, -1}}, {}},
        {"a zero byte", kObjTriangle + std::string("f 1 2 3\n\0\n", 10), false, {{39, -1}}, {}},
        {"names past ASCII are text", kObjTriangle + "g pi\xC3\xA8" "ce\nf 1 2 3\n", true, {}, {{"pi\xC3\xA8" "ce", 3, 3}}},
    };
    for (const ObjReadCase& row : cases) {
        const oxTestObjLoad result = load(row.obj);
        EXPECT_EQ(result.ok, row.loads) << "case " << row.name;
        std::vector<std::pair<int64_t, int64_t>> messages;
        for (const auto& message : result.messages)
            messages.emplace_back(message.code, message.line);
        EXPECT_EQ(messages, row.messages) << "case " << row.name;
        // A file that loads gives one root object, however many groups it has.
        EXPECT_EQ(result.objects.size(), row.loads ? 1u : 0u) << "case " << row.name;
        const auto geometries = result.geometries();
        // Stops here when the counts differ, since the loop below uses one index for both lists.
        ASSERT_EQ(geometries.size(), row.groups.size()) << "case " << row.name;
        for (size_t g = 0; g < geometries.size(); ++g) {
            EXPECT_EQ(geometries[g]->GetName(), row.groups[g].name) << "case " << row.name;
            EXPECT_EQ(geometries[g]->getVertexBuffer()->GetVertexQuantity(), row.groups[g].vertices)
                << "case " << row.name;
            EXPECT_EQ(geometries[g]->getIndexBuffer()->GetIndexQuantity(), row.groups[g].indices)
                << "case " << row.name;
        }
        EXPECT_FALSE(pagesLeft()) << "case " << row.name;
    }
}

TEST_F(ObjReadingTest, ValuesAndDecimalIndices)
{
    // The first vt has one number and its second coordinate becomes 0. The second has a comment
    // behind it, which is accepted on this line although the same thing after a face is an error.
    std::string obj = "vt 0.5\nvt 0.1 0.2 # uv\nvn 0 0 1\n";
    for (int i = 1; i <= 10; ++i)
        obj += "v " + std::to_string(i) + " 0 0\n";
    // "010" is the tenth position.
    obj += "f 1/1/1 010/2/1 3/2/1\n";
    const oxTestObjLoad result = load(obj, "values.obj");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.objects[0]->GetName(), "values");
    ASSERT_EQ(result.geometries().size(), 1u);
    // Each corner is eight floats: three for the position, three for the normal and two for the
    // texture coordinates. Going through the indices makes the check independent of how the
    // vertices are numbered.
    const auto corners = objTriangleCorners(*result.geometries()[0]);
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_EQ(corners[0], (std::array<float, 8>{1, 0, 0, 0, 0, 1, 0.5f, 0}));
    EXPECT_EQ(corners[1], (std::array<float, 8>{10, 0, 0, 0, 0, 1, 0.1f, 0.2f}));
    EXPECT_EQ(corners[2], (std::array<float, 8>{3, 0, 0, 0, 0, 1, 0.1f, 0.2f}));
}

TEST_F(ObjReadingTest, BadIndexCannotShiftLaterPolygons)
{
    // A pentagon, a face rejected for its index, then a quad: each polygon
    // keeps its own corners.
    const std::string obj = "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\n"
                            "f 1 2 3 4 5\nf -9 1 2 3\nf 1 2 3 4\n";
    // There are five positions, so -9 reaches back before the first one and the whole face is
    // dropped. Corners of it left behind in the store would move every corner of the quad that
    // follows.
    const oxTestObjLoad result = load(obj);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.codes(), std::vector<int64_t>{9});
    const oxGeometry* geometry = result.geometries().at(0);
    ASSERT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 3 * (3 + 2));
    std::set<int> pentagon, quad;
    // The pentagon becomes three triangles and fills indices 0 to 8; the quad becomes two and
    // fills 9 to 14.
    for (int i = 0; i < 9; ++i)
        pentagon.insert((*geometry->getIndexBuffer())[i]);
    for (int i = 9; i < 15; ++i)
        quad.insert((*geometry->getIndexBuffer())[i]);
    EXPECT_EQ(pentagon.size(), 5u);
    // The quad uses the first four corners of the pentagon again, so it has to point to vertices 0
    // to 3 and not to new ones.
    EXPECT_EQ(quad, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(ObjReadingTest, MissingFileAndNodeInBetween)
{
    const oxTestObjLoad missing = loadObjFile(driver, dir.file("absent.obj"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.codes(), std::vector<int64_t>{12});
    EXPECT_FALSE(pagesLeft());

    driver.addNodeInBetween(true);
    const oxTestObjLoad result = load(kObjTriangle + "g part one\nf 1 2 3\n");
    ASSERT_TRUE(result.ok);
    auto* root = static_cast<oxNode*>(result.objects[0].get());
    ASSERT_EQ(root->getNbChildren(), 1);
    // A group name ends at the first blank: "part one" gives "part". Material names differ in this
    // and keep their blanks.
    EXPECT_EQ(root->getChild(0)->GetName(), "part");
    EXPECT_EQ(result.geometries().at(0)->GetName(), "part");
    EXPECT_EQ(result.geometries().at(0)->getMaterialState()->GetName(), "default_obj_material");
    // The geometry gets its own copy of the default material, so editing a loaded model does not
    // change the driver.
    EXPECT_NE(result.geometries().at(0)->getMaterialState(), driver.getDefaultMaterial());
}

TEST_F(ObjReadingTest, OnePageOutOfCoreLoadEqualsTheInMemoryLoad)
{
    // 190^2 quads over 191^2 > 32768 vertices in four groups: several pages
    // per store, read back one at a time.
    const std::string path = dir.write("grid.obj", ox::test::makeObjGrid(190, 4));
    const auto [inMemory, paged] = loadInMemoryAndPaged(path);
    ASSERT_TRUE(inMemory.ok);
    ASSERT_TRUE(paged.ok);
    EXPECT_FALSE(pagesLeft());
    // The lists hold plain pointers into the two load results, which therefore have to stay alive
    // until the comparison is over.
    const auto a = inMemory.geometries(), b = paged.geometries();
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    for (size_t g = 0; g < a.size(); ++g) {
        EXPECT_EQ(a[g]->GetName(), b[g]->GetName());
        EXPECT_EQ(a[g]->getVertexBuffer()->GetVertexQuantity(), b[g]->getVertexBuffer()->GetVertexQuantity());
        // Comparing inside EXPECT_TRUE prints the group name on failure and not the many thousands
        // of corner values.
        EXPECT_TRUE(objTriangleCorners(*a[g]) == objTriangleCorners(*b[g])) << a[g]->GetName();
    }
}

TEST_F(ObjReadingTest, PageFolderGoesAwayWhenTheLoadFails)
{
    std::string obj = ox::test::makeObjGrid(120, 2);
    // The line that fails the load comes last, after the whole grid has been read. The failure
    // therefore strikes while the stores are full and pages may already be on disk.
    obj += "# " + std::string(3000, 'x') + "\n";
    driver.setNbMaxPagesInMemory(1, 1);
    const oxTestObjLoad result = load(obj);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.codes(), std::vector<int64_t>{1});
    EXPECT_FALSE(pagesLeft());
}

TEST_F(ObjReadingTest, CancelledLoadAppendsNothing)
{
    class CancelAtOnce : public oxProgressNotifier {
    public:
        bool shouldCancel() const override { return true; }
    } notifier;
    // A direct call to loadMeshes, as a notifier has to be passed in. The file itself is valid, so
    // the false result comes from the cancelling alone.
    std::vector<oxPointer<oxObject>> out;
    oxCatalog<oxImage> images("images");
    const std::string path = dir.write("c.obj", kObjTriangle + "f 1 2 3\n");
    EXPECT_FALSE(driver.loadMeshes(out, path, &notifier, oxVariantMapImpl(), images));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(pagesLeft());
}

using ObjConcurrentLoads = ObjReadingTest;

// The fixture is the same under another name, which gives this test a suite of its own that can be
// selected separately. All loads share the driver and its page folder, so their pages must not
// collide, and the settings are not touched while the threads run.
TEST_F(ObjConcurrentLoads, OneDriverServesLoadsOnSeveralThreads)
{
    const std::string grid = dir.write("grid.obj", ox::test::makeObjGrid(60, 3));
    const std::string cube = dir.write("cube.obj", kObjCubePositions + kObjCubeNormals + objCubeFaces(true));
    driver.setNbMaxPagesInMemory(1, 1);
    // A load on one thread, with the same page limit, gives the reference that the parallel grids
    // are compared with.
    const oxTestObjLoad gridAlone = loadObjFile(driver, grid);
    ASSERT_TRUE(gridAlone.ok);
    // Sized before the threads start, so that each thread writes to its own element and the vector
    // never moves.
    std::vector<oxTestObjLoad> results(4);
    // Objects take their ids from one counter: guard it as the application does.
    oxObject::setMutexLockFunctions();
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = loadObjFile(driver, t % 2 ? cube : grid); });
    // Every thread is joined before the results are read and before the lock functions are put
    // back. Nothing between start and join may leave the test early, because destroying a running
    // std::thread ends the program.
    for (auto& thread : threads)
        thread.join();
    oxObject::setDefaultLockFunctions();
    for (size_t t = 0; t < results.size(); ++t) {
        ASSERT_TRUE(results[t].ok) << t;
        const auto geometries = results[t].geometries();
        if (t % 2) {
            ASSERT_EQ(geometries.size(), 1u);
            // Odd numbers load the cube, whose 24 vertices are known from the table of small
            // files; even ones load the grid.
            EXPECT_EQ(geometries[0]->getVertexBuffer()->GetVertexQuantity(), 24);
        } else {
            const auto alone = gridAlone.geometries();
            ASSERT_EQ(geometries.size(), alone.size());
            for (size_t g = 0; g < alone.size(); ++g)
                EXPECT_TRUE(objTriangleCorners(*geometries[g]) == objTriangleCorners(*alone[g]));
        }
    }
    EXPECT_FALSE(pagesLeft());
}

TEST_F(ObjReadingTest, GroupReenteredOnAPageBoundaryContinuesWhereItStopped)
{
    // Group "a" ends exactly on a page boundary (32768 triangles are 98304
    // corners, three pages), is left, and gets more faces later.
    std::string obj;
    for (int i = 1; i <= 100; ++i)
        obj += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    // The remainder by 98 keeps the indices between 1 and 100. For i = 97 the face is 98 99 100,
    // and i = 98 starts again at 1 2 3.
    auto faces = [&obj](int from, int count) {
        for (int i = from; i < from + count; ++i)
            obj += "f " + std::to_string(i % 98 + 1) + " " + std::to_string(i % 98 + 2) + " " +
                   std::to_string(i % 98 + 3) + "\n";
    };
    obj += "g a\n";
    faces(0, 32768);
    obj += "g b\n";
    // Ten faces in another group are enough to leave "a" while its last page is exactly full. The
    // start values 5 and 7 differ from 0, so that faces put in the wrong place change the corners.
    faces(5, 10);
    obj += "g a\n";
    faces(7, 300);
    const std::string path = dir.write("reentry.obj", obj);
    const auto [inMemory, paged] = loadInMemoryAndPaged(path);
    ASSERT_TRUE(inMemory.ok);
    ASSERT_TRUE(paged.ok);
    ASSERT_NE(paged.geometry("a"), nullptr);
    // 33068 triangles give 99204 indices. A page lost or read twice on return to the group would
    // change this number.
    EXPECT_EQ(paged.geometry("a")->getIndexBuffer()->GetIndexQuantity(), 3 * (32768 + 300));
    EXPECT_TRUE(objTriangleCorners(*inMemory.geometry("a")) == objTriangleCorners(*paged.geometry("a")));
    EXPECT_TRUE(objTriangleCorners(*inMemory.geometry("b")) == objTriangleCorners(*paged.geometry("b")));
    EXPECT_FALSE(pagesLeft());
}

TEST_F(ObjReadingTest, MessagesOfOneKindAreCountedNotRepeated)
{
    std::string obj = kObjTriangle;
    for (int i = 0; i < 5000; ++i)
        obj += "l 1 2\n";
    obj += "o thing\nvt 0 0\nf 1/1 2/1 3/1\n";
    for (int i = 0; i < 3; ++i)
        obj += "f 1 2 3\n";
    const oxTestObjLoad result = load(obj);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.messages.size(), 3u);
    EXPECT_EQ(result.messages[0], oxErrorMessage(2, 3, "l (5000 times)"));
    // The keyword belongs to the kind of message, so "l" and "o" are counted apart. A message that
    // occurs once carries no count.
    EXPECT_EQ(result.messages[1], oxErrorMessage(2, 5003, "o")) << "another keyword is another kind";
    EXPECT_EQ(result.messages[2], oxErrorMessage(0, 5006, "(3 times)"));

    // Thousands of different keywords still give a bounded list.
    std::string words = kObjTriangle;
    for (int i = 0; i < 5000; ++i)
        words += "w" + std::to_string(i) + " 1\n";
    words += "f 1 2 3\n";
    const oxTestObjLoad many = load(words);
    ASSERT_TRUE(many.ok);
    ASSERT_EQ(many.messages.size(), 64u);
    // The first 64 keywords, w0 to w63, get an entry each. The other 4936 are added to the first
    // entry with the same code: 1 + 4936 = 4937. It keeps its own keyword and line.
    EXPECT_EQ(many.messages[0], oxErrorMessage(2, 3, "w0 (4937 times)"));
    EXPECT_EQ(many.messages[63], oxErrorMessage(2, 66, "w63"));
}

TEST_F(ObjReadingTest, ManySmallGroupsOutOfCoreEqualTheInMemoryLoad)
{
    // 400 groups of 1 to 400 triangles, some entered again later: with one
    // page per store the small pages of the groups left outgrow what may stay
    // in memory, are written out and read back for the build.
    std::string obj;
    for (int i = 1; i <= 60; ++i)
        obj += "v " + std::to_string(i) + " " + std::to_string(i % 5) + " " + std::to_string(i % 3) + "\n";
    // The first index runs from 1 to 58 and the third is two higher, so the 60 positions are
    // enough for any g and t.
    auto group = [&obj](int g, int triangles) {
        obj += "g part" + std::to_string(g) + "\n";
        for (int t = 0; t < triangles; ++t) {
            const int a = (g + t) % 58 + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 2) + "\n";
        }
    };
    // Multiplication and remainder come before the addition, so the sizes lie between 1 and 400.
    // As 37 and 400 have no common factor, each size occurs once, in a scattered order.
    for (int g = 0; g < 400; ++g)
        group(g, 1 + g * 37 % 400);
    // Comes back to 58 of the groups, 0, 7, 14 and so on up to 399, after all groups have been
    // left once. Their earlier pages may be on disk by then.
    for (int g = 0; g < 400; g += 7)
        group(g, 3);
    const std::string path = dir.write("parts.obj", obj);
    const auto [inMemory, paged] = loadInMemoryAndPaged(path);
    ASSERT_TRUE(inMemory.ok);
    ASSERT_TRUE(paged.ok);
    EXPECT_FALSE(pagesLeft());
    const auto a = inMemory.geometries(), b = paged.geometries();
    ASSERT_EQ(a.size(), 400u);
    ASSERT_EQ(b.size(), 400u);
    for (size_t g = 0; g < a.size(); ++g) {
        // ASSERT is used in the loop so that the first group that differs stops the test; one
        // misplaced page could otherwise report hundreds of groups.
        ASSERT_EQ(a[g]->GetName(), b[g]->GetName());
        ASSERT_TRUE(objTriangleCorners(*a[g]) == objTriangleCorners(*b[g])) << a[g]->GetName();
    }
    // Group 7 starts with 1 + 259 = 260 triangles, as 7 x 37 is below 400, and gets 3 more on the
    // second visit: 263 triangles or 789 indices. This checks the in-memory load against a known
    // number, since two equal results could both be wrong.
    EXPECT_EQ(inMemory.geometry("part7")->getIndexBuffer()->GetIndexQuantity(), 3 * (1 + 7 * 37 + 3));
}
