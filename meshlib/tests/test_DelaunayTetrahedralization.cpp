// The incremental tetrahedralisation checked by brute force and against
// CGAL's Delaunay triangulation of the same jittered points. Every insertion
// checks the whole pool, so the point sets stay small.
#include "meshlib/core/oxMeshRandom.h"
#include "meshlib/debug/detail/oxDelaunayRun.h"
#include "meshlib/debug/oxDelaunayTetrahedralization.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "system/testsupport/oxTestTempDir.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ox {
namespace {

using KernelDT = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBaseDT = CGAL::Triangulation_vertex_base_with_info_3<int, KernelDT>;
using DataStructureDT = CGAL::Triangulation_data_structure_3<VertexBaseDT>;
using DelaunayDT = CGAL::Delaunay_triangulation_3<KernelDT, DataStructureDT>;
using Tet = std::array<int32_t, 4>;

// Coordinates are held in double so that the volume, circumsphere and distance checks add almost
// no rounding of their own to the float positions a run works with.
struct PointDT {
    double x, y, z;
};

// Builds a positions-only buffer of three channels. Each coordinate is narrowed to float here, so
// the run sees rounded points: even points computed to lie on one sphere are slightly off it.
oxPointer<oxVertexBuffer> delaunayBuffer(const std::vector<PointDT>& points)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxPointer<oxVertexBuffer> buffer(new oxVertexBuffer(layout, int(points.size())));
    for (size_t i = 0; i < points.size(); ++i) {
        float* p = buffer->PositionTuple(int(i));
        p[0] = float(points[i].x), p[1] = float(points[i].y), p[2] = float(points[i].z);
    }
    return buffer;
}

// Runs the tetrahedralisation and answers its standard output.
std::string delaunayRun(const std::vector<PointDT>& points, detail::DelaunayRun& run,
                        const std::string& folder = std::string(), uint32_t maxDumps = kDelaunayMaxDumps)
{
    const oxPointer<oxVertexBuffer> buffer = delaunayBuffer(points);
    // gtest allows one stdout capture at a time, so each CaptureStdout needs its GetCapturedStdout
    // before the next run starts.
    testing::internal::CaptureStdout();
    detail::computeDelaunayTetrahedralization(*buffer, folder, maxDumps, &run);
    return testing::internal::GetCapturedStdout();
}

// Reads the flat x, y, z array of a run. Indices 0 to 7 are the cube corners and input point i
// sits at 8 + i, an offset the tests below rely on.
PointDT delaunayPoint(const detail::DelaunayRun& run, int32_t i)
{
    const float* p = &run.points[size_t(i) * 3];
    return {p[0], p[1], p[2]};
}

// Six times the signed volume of the tetrahedron, as (b - a) x (c - a) . (d - a). For the origin
// and the unit points on x, y and z it gives 1, a volume of 1/6. Swapping two vertices flips the
// sign, and a flat tetrahedron gives 0.
double delaunayOrientation(const PointDT& a, const PointDT& b, const PointDT& c, const PointDT& d)
{
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double wx = d.x - a.x, wy = d.y - a.y, wz = d.z - a.z;
    return (uy * vz - uz * vy) * wx + (uz * vx - ux * vz) * wy + (ux * vy - uy * vx) * wz;
}

// Circumcentre by Cramer's rule on the three bisector planes through a.
PointDT delaunayCircumcentre(const PointDT& a, const PointDT& b, const PointDT& c, const PointDT& d)
{
    // With a as origin, a centre x equally far from a and from a + e satisfies e . x = |e|^2 / 2.
    // The rows of m are the three edges e and r holds the right-hand sides. For the unit
    // tetrahedron each r is 0.5, so the centre is (0.5, 0.5, 0.5).
    const double m[3][3] = {
        {b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z}, {d.x - a.x, d.y - a.y, d.z - a.z}};
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = 0.5 * (m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    const auto det = [](const double(&k)[3][3]) {
        return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1]) - k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0]) +
               k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
    };
    // This is the same determinant as in delaunayOrientation, so it vanishes for a flat
    // tetrahedron and the centre is then not finite. Callers should look at the orientation too,
    // as the cube test does.
    const double d0 = det(m);
    double out[3];
    for (int col = 0; col < 3; ++col) {
        double k[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                k[i][j] = j == col ? r[i] : m[i][j];
        out[col] = det(k) / d0;
    }
    return {a.x + out[0], a.y + out[1], a.z + out[2]};
}

double delaunaySquaredDistance(const PointDT& a, const PointDT& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

std::vector<PointDT> delaunayUniform(int count, unsigned seed)
{
    // A fixed seed repeats the same set on every run. The standard fixes the output of mt19937 but
    // not that of the distributions, so another standard library may give other points.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-3.0, 5.0);
    std::vector<PointDT> points;
    for (int i = 0; i < count; ++i)
        points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    return points;
}

std::vector<PointDT> delaunaySphere(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss;
    std::vector<PointDT> points;
    for (int i = 0; i < count; ++i) {
        // Three independent normal draws divided by their length give a direction spread evenly
        // over the sphere. Scaled to radius 10, all the points are nearly cospherical, which is
        // hard on the sphere tests.
        const double x = gauss(random), y = gauss(random), z = gauss(random);
        const double n = std::sqrt(x * x + y * y + z * z);
        points.push_back({10.0 * x / n, 10.0 * y / n, 10.0 * z / n});
    }
    return points;
}

// Every cell's eight corners lie on one sphere: only the jitter breaks the
// ties.
std::vector<PointDT> delaunayGrid(int side)
{
    // Yields side cubed points with x running fastest, so a side of 7 gives 343 points.
    std::vector<PointDT> points;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                points.push_back({double(x), double(y), double(z)});
    return points;
}

// The OBJ driver in the mesh manager, for the time of one test.
class DelaunayDumpTest : public testing::Test {
protected:
    void SetUp() override
    {
        // An instance left by earlier code is reused. mOwnsManager records whether this fixture
        // made it, so that TearDown destroys only its own.
        if (!oxIoManager::msInstance) {
            oxIoManager::createInstance();
            mOwnsManager = true;
        }
        oxIoManager::edit().editMeshManager().registerDriver(&mObj, true);
    }
    void TearDown() override
    {
        // The manager was given the address of mObj, a member of this fixture, so the driver has
        // to be taken out before the fixture dies and while the manager still exists.
        oxIoManager::edit().editMeshManager().unregisterDriver(&mObj);
        if (mOwnsManager)
            oxIoManager::destroyInstance();
    }

    oxObjMeshDriver mObj;
    bool mOwnsManager = false;
    test::oxTestTempDir mDir{"delaunay"};
};

// Checks three properties of each set: the cells tile the cube with positive volume, no
// circumsphere holds another point, and the cells clear of the cube corners also occur in CGAL's
// result.
TEST(Delaunay, PointSetsGiveAValidDelaunayTetrahedralisationOfTheCube)
{
    struct Row {
        const char* name;
        std::vector<PointDT> points;
    };
    const std::vector<Row> rows = {{"uniform", delaunayUniform(500, 140)},
                                   {"on a sphere", delaunaySphere(400, 141)},
                                   {"grid with ties", delaunayGrid(7)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The jitter comes from the library's one generator: the same draws
        // whichever tests ran before in this process.
        oxMeshRandom::reseed();
        detail::DelaunayRun run;
        const std::string output = delaunayRun(row.points, run);
        EXPECT_EQ(output.find("error"), std::string::npos) << output.substr(0, 2000);
        // The eight cube corners come on top of the input: 500 points give 508 triples. The loops
        // below index by this layout, hence the ASSERT.
        ASSERT_EQ(run.points.size(), (row.points.size() + 8) * 3);
        ASSERT_FALSE(run.tetrahedra.empty());

        double volume = 0.0;
        int negative = 0;
        for (const Tet& t : run.tetrahedra) {
            const double v = delaunayOrientation(delaunayPoint(run, t[0]), delaunayPoint(run, t[1]),
                                                 delaunayPoint(run, t[2]), delaunayPoint(run, t[3]));
            // Zero counts as a failure too: a flat cell has no usable circumsphere.
            negative += v <= 0.0 ? 1 : 0;
            volume += v / 6.0;
        }
        EXPECT_EQ(negative, 0);
        // 2.01 cubed is about 8.1206. With every volume positive, a gap lowers the sum and an
        // overlap raises it.
        EXPECT_NEAR(volume, 2.01 * 2.01 * 2.01, 1e-6) << "the tetrahedra tile the cube";

        // Brute force: no point inside a circumsphere, up to the rounding of
        // the float positions.
        const int32_t total = int32_t(run.points.size() / 3);
        int violations = 0;
        for (const Tet& t : run.tetrahedra) {
            const PointDT centre = delaunayCircumcentre(delaunayPoint(run, t[0]), delaunayPoint(run, t[1]),
                                                        delaunayPoint(run, t[2]), delaunayPoint(run, t[3]));
            const double r2 = delaunaySquaredDistance(centre, delaunayPoint(run, t[0]));
            for (int32_t q = 0; q < total; ++q) {
                // The cell's own vertices lie on the sphere, where rounding could put them just
                // inside.
                if (q == t[0] || q == t[1] || q == t[2] || q == t[3])
                    continue;
                // The margin is relative to the squared radius, so it fits small and huge spheres
                // alike. A point must be inside by about 5e-10 of the radius to count.
                if (delaunaySquaredDistance(centre, delaunayPoint(run, q)) < r2 * (1.0 - 1e-9))
                    ++violations;
            }
        }
        EXPECT_EQ(violations, 0);

        // Away from the cube corners, the cells are CGAL's.
        std::vector<std::pair<KernelDT::Point_3, int>> inputs;
        for (int32_t q = 8; q < total; ++q) {
            const PointDT p = delaunayPoint(run, q);
            // The run's index travels as the vertex info, because CGAL may insert the points in
            // another order. Cells can then be compared by index.
            inputs.push_back({KernelDT::Point_3(p.x, p.y, p.z), q});
        }
        DelaunayDT reference(inputs.begin(), inputs.end());
        std::set<Tet> cells;
        for (auto cell = reference.finite_cells_begin(); cell != reference.finite_cells_end(); ++cell) {
            Tet t = {cell->vertex(0)->info(), cell->vertex(1)->info(), cell->vertex(2)->info(),
                     cell->vertex(3)->info()};
            // Both sides list a cell's vertices in their own order; sorting makes equal cells
            // compare equal.
            std::sort(t.begin(), t.end());
            cells.insert(t);
        }
        int inner = 0, missing = 0;
        for (Tet t : run.tetrahedra) {
            std::sort(t.begin(), t.end());
            // After the sort t[0] is the smallest index, so a value below 8 means the cell touches
            // a cube corner, which CGAL was never given. The reverse comparison would not hold: a
            // CGAL cell near the hull may have a cube corner inside its sphere.
            if (t[0] < 8)
                continue;
            ++inner;
            missing += cells.count(t) ? 0 : 1;
        }
        // Without enough inner cells the missing count would be 0 for want of anything to compare.
        EXPECT_GT(inner, int(row.points.size()));
        EXPECT_EQ(missing, 0);
    }
}

TEST_F(DelaunayDumpTest, FirstPointSplitsTheCubeIntoTwelveAndItsCavityIsDumped)
{
    detail::DelaunayRun run;
    const std::string output = delaunayRun({{2.0, 3.0, 4.0}}, run, mDir.path());

    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    ASSERT_EQ(run.tetrahedra.size(), 12u) << "indices 0 to 11 after the compaction";
    for (const Tet& t : run.tetrahedra)
        EXPECT_EQ(std::count(t.begin(), t.end(), 8), 1) << "every tetrahedron holds the point";
    // The inserted point has index 8, the highest, so after sorting it comes last and the first
    // three indices are the face opposite it. Twelve distinct faces are two triangles on each side
    // of the cube.
    std::set<std::array<int32_t, 3>> faces;
    for (Tet t : run.tetrahedra) {
        std::sort(t.begin(), t.end());
        faces.insert({t[0], t[1], t[2]});
    }
    EXPECT_EQ(faces.size(), 12u) << "the twelve cube faces";

    ASSERT_EQ(run.dumps.size(), 1u);
    EXPECT_EQ(std::filesystem::path(run.dumps[0]).parent_path(), std::filesystem::path(mDir.path()));
    std::istringstream lines(test::oxTestTempDir::read(run.dumps[0]));
    int vertices = 0, triangles = 0;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests for a prefix. The blank in "v " keeps normal and texture
        // lines, "vn" and "vt", out of the count.
        vertices += line.rfind("v ", 0) == 0 ? 1 : 0;
        triangles += line.rfind("f ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(vertices, 8);
    EXPECT_EQ(triangles, 12);
}

TEST_F(DelaunayDumpTest, DumpsAreOffByDefaultCappedAndNeverOverwrite)
{
    // Six points, more than the cap of 4 used below, so the cap is reached.
    const std::vector<PointDT> points = delaunayUniform(6, 142);
    const auto folderFiles = [](const std::string& folder) {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().filename().string().rfind("delaunay_", 0) == 0 ? 1 : 0;
        return count;
    };
    // The working directory may already hold dumps, so the test compares counts before and after
    // instead of expecting none.
    const size_t here = folderFiles(".");
    {
        detail::DelaunayRun run;
        delaunayRun(points, run);
        EXPECT_TRUE(run.dumps.empty());
        EXPECT_EQ(folderFiles("."), here);
    }

    detail::DelaunayRun capped;
    const std::string output = delaunayRun(points, capped, mDir.path(), 4);
    EXPECT_EQ(capped.dumps.size(), 4u);
    EXPECT_EQ(folderFiles(mDir.path()), 4u);
    EXPECT_NE(output.find("no further dump"), std::string::npos) << output;

    // A name already taken is left as it was; the next number goes on.
    const std::string last = capped.dumps.back();
    // Cuts out the digits between the last underscore and ".obj". For "delaunay_12.obj" the
    // underscore is at 8 and the size is 15, so 15 - 8 - 5 = 2 characters are kept.
    const std::string number = last.substr(last.rfind('_') + 1, last.size() - last.rfind('_') - 5);
    // Numbering is expected to go on from the first run, so the second run's four attempts use
    // number + 1 to + 4 and meet the taken name on the third.
    const std::string taken = mDir.file("delaunay_" + std::to_string(std::stoull(number) + 3) + ".obj");
    mDir.write(std::filesystem::path(taken).filename().string(), "mine");
    detail::DelaunayRun again;
    const std::string second = delaunayRun(points, again, mDir.path(), 4);
    EXPECT_EQ(test::oxTestTempDir::read(taken), "mine");
    EXPECT_NE(second.find("dump not written"), std::string::npos) << second;
    // The refused dump uses up one of the four attempts, which leaves three files although six
    // points were inserted.
    EXPECT_EQ(again.dumps.size(), 3u);
}

TEST(Delaunay, APointNoSphereHoldsIsSkippedWithAMessage)
{
    // A position that is not a number fails every sphere test, so the walk
    // gives up and so does the search behind it; the other points go in.
    std::vector<PointDT> points = delaunayUniform(20, 144);
    // Input position 7 becomes index 8 + 7 = 15, the number expected in the message.
    points.insert(points.begin() + 7, PointDT{std::nan(""), 0.0, 0.0});
    detail::DelaunayRun run;
    const std::string output = delaunayRun(points, run);
    EXPECT_NE(output.find("error: point 15 skipped"), std::string::npos) << output;
    EXPECT_EQ(output.find("error"), output.rfind("error")) << "one message only: " << output;
    double volume = 0.0;
    for (const Tet& t : run.tetrahedra) {
        // The skipped point keeps its index: if later points moved down, 15 would turn up in some
        // cell.
        EXPECT_EQ(std::count(t.begin(), t.end(), 15), 0);
        volume += delaunayOrientation(delaunayPoint(run, t[0]), delaunayPoint(run, t[1]), delaunayPoint(run, t[2]),
                                      delaunayPoint(run, t[3])) /
                  6.0;
    }
    EXPECT_NEAR(volume, 2.01 * 2.01 * 2.01, 1e-6);
}

TEST(Delaunay, EmptyInputReturnsAtOnce)
{
    detail::DelaunayRun run;
    EXPECT_EQ(delaunayRun({}, run), "");
    EXPECT_TRUE(run.tetrahedra.empty());
    // Not even the eight cube corners are stored for an empty input.
    EXPECT_TRUE(run.points.empty());

    // The public entry point runs the same code without keeping anything.
    const oxPointer<oxVertexBuffer> buffer = delaunayBuffer(delaunayUniform(20, 143));
    testing::internal::CaptureStdout();
    ComputeDelaunayTetrahedralization(*buffer);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("error"), std::string::npos);
}

} // namespace
} // namespace ox
