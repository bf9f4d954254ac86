/*
 * Checks the overlay text and the CSV file of the statistics collector, first by feeding it
 * measures directly and then by running whole frames on a test engine. The level set on the
 * collector decides how much it reports, and recording to CSV raises that level until it stops.
 * Averages and CSV batches depend on how many frames have passed, so the tick counts in the tests
 * are part of what is checked.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace ox;
using namespace ox::test;

namespace {

// A file that cannot be opened gives an empty list, and a final newline adds no extra entry, so
// the size is the number of written rows.
std::vector<std::string> fileLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class StatisticsCollector : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureSceneTestFactories();
        mScene = new oxScene;
        // With this child the scene counts as two nodes, because the scene itself is included.
        mScene->attachChild(new oxNode);
        mEngine.setScene(mScene.get());
        mCollector = mEngine.getStatCollector();
    }
    // One update followed by one restore makes up a frame, so count is the number of frames the
    // collector sees.
    void tick(int count)
    {
        for (int i = 0; i < count; ++i) {
            mEngine.updateEngine();
            mEngine.restorePreviousFrame();
        }
    }

    oxPointer<oxScene> mScene;
    oxTestEngine mEngine;
    // Borrowed from mEngine and not deleted here.
    oxStatisticsCollector* mCollector = nullptr;
};

} // namespace

TEST(StatisticsCollectorLines, MeasureLineForms)
{
    oxStatisticsCollector collector;
    collector.setInfoLevel(oxStatisticsCollector::DETAILED);
    collector.addPassStats("Blur", 12.3456f, "extra");
    // A negative time stands for a disabled entry and prints no number.
    collector.addSceneUpdateStats("Anim", -1.0f, "");
    // An empty first argument drops the prefix and the padding. The time is cut to two decimals,
    // not rounded: 0.5678 gives 0.56.
    collector.addStats("", "Update scene", 0.5678f, "");
    collector.setInfoLevel(oxStatisticsCollector::FULL);
    // The extra text appears only at FULL, on a line of its own. Times keep three significant
    // digits, so 1234.5 turns into 1.23e+03.
    collector.addPassStats("Blur", 1234.5f, "extra");
    const std::vector<std::string> lines(collector.getMeasureLines().begin(), collector.getMeasureLines().end());
    // 33 spaces and a name of four letters fill the 37 characters that names are right-aligned to.
    const std::string pad(33, ' ');
    EXPECT_EQ(lines, (std::vector<std::string>{" #RenderPass: " + pad + "Blur -> 12.3 ms",
                                               " #Controller: " + pad + "Anim -> disabled",
                                               "Update scene run in 0.56 ms",
                                               " #RenderPass: " + pad + "Blur -> 1.23e+03 ms\nextra"}));
}

TEST_F(StatisticsCollector, OverlayLinesByteForByte)
{
    oxPointer<oxCameraNode> node = new oxCameraNode(new oxCamera);
    mEngine.setCameraNode(node.get());
    mEngine.setCameraFrustum(-1.0f, 1.0f, -0.5f, 0.5f, 1.0f, 100.0f, false);
    mCollector->setInfoLevel(oxStatisticsCollector::BASIC);
    tick(1);
    std::vector<std::string> lines(mCollector->getStatsResult().begin(), mCollector->getStatsResult().end());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "oxEngine Version 3.0.0.9799 2020-3");
    EXPECT_EQ(lines[1], "Loaded scene 0 tris, 0 vertices in 2 nodes (0 geodes)");
    // After a single frame the averages are not set yet, which is why the times in this line and
    // the next can be compared as exact zeros.
    EXPECT_EQ(lines[2], "Elapsed time between two frames : 0ms ( 0 fps)");
    EXPECT_EQ(lines[3], "Rendered scene in 0ms ");
    // The update time is really measured, so only the start of the line is fixed.
    EXPECT_EQ(lines[4].rfind("Update scene run in ", 0), 0u);
    const oxCamera& camera = *node->getCamera();
    std::ostringstream expected;
    expected.setf(std::ios::fixed);
    expected.precision(1);
    expected << "Camera:\t L: " << camera.GetLocation()[0] << " " << camera.GetLocation()[1] << " "
             << camera.GetLocation()[2] << " | Perspective\n\t D: ";
    // The location is printed with one decimal and the three axes with three, so the precision has
    // to change between them.
    expected.precision(3);
    for (const auto* v : {&camera.GetDVector(), &camera.GetUVector(), &camera.GetRVector()}) {
        expected << (*v)[0] << " " << (*v)[1] << " " << (*v)[2];
        if (v != &camera.GetRVector())
            expected << "\n\t " << (v == &camera.GetDVector() ? "U: " : "R: ");
    }
    // The frustum values are those set above; the number in brackets is the depth, 100.0 - 1.0 =
    // 99.0.
    expected << "\n\t N: 1.0 -> F: 100.0 (99.0) | U [-0.5, 0.5] | R [-1.0, 1.0]";
    EXPECT_EQ(lines[5], expected.str());

    tick(5);
    EXPECT_GT(mCollector->getLastAverageTimeBetweenFramesMs(), 0.0f) << "the sixth frame sets the averages";

    // At NONE a draw frame must also clear the lines left from before, not just add none.
    mCollector->setInfoLevel(oxStatisticsCollector::NONE);
    mCollector->startDrawFrame();
    mCollector->endDrawFrame(&mEngine);
    EXPECT_TRUE(mCollector->getStatsResult().empty());
    // node is a local and is destroyed before the fixture's engine, so it is detached first.
    mEngine.setCameraNode(nullptr);
}

TEST_F(StatisticsCollector, CsvRecordsFromTheNextFrameAndFlushesWhenStopped)
{
    oxTestTempDir dir;
    const std::string path = dir.path() + "/stats.csv";
    mCollector->setInfoLevel(oxStatisticsCollector::DETAILED);
    mCollector->setCSVOutput(true, path);
    // Recording forces the level to FULL and remembers the one set before, which comes back when
    // recording stops.
    EXPECT_EQ(mCollector->getInfoLevel(), oxStatisticsCollector::FULL);
    tick(1); // the request frame is not recorded
    tick(3);
    std::vector<std::string> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 2u) << "title and header only before a full batch";
    EXPECT_EQ(lines[0], "Korvane, OxCore statistics");
    EXPECT_EQ(lines[1], "Engine scene private update;Update scene;fps");
    mCollector->setCSVOutput(false, path);
    EXPECT_EQ(mCollector->getInfoLevel(), oxStatisticsCollector::DETAILED);
    lines = fileLines(path);
    // Title, header and the three recorded frames make 5 lines; the first of the four ticks is not
    // among them.
    ASSERT_EQ(lines.size(), 5u) << "recorded frames are written when recording stops";
    // The header has two separators for three columns, but a record has three because its last
    // value is followed by one too.
    EXPECT_EQ(std::count(lines[4].begin(), lines[4].end(), ';'), 3);

    mCollector->setCSVOutput(true, path);
    // The first tick is again not recorded, so 26 ticks give exactly the 25 records that trigger a
    // write.
    tick(26);
    EXPECT_EQ(fileLines(path).size(), 2u + 25u) << "a batch of 25 lines";
    mCollector->setCSVOutput(false, path);
}

TEST_F(StatisticsCollector, UnwritableCsvFileKeepsNothingPending)
{
    oxTestTempDir dir;
    mCollector->setCSVOutput(true, dir.path() + "/missing/stats.csv");
    // 39 of the 40 frames are due for recording. Were they merely held in batches of 25, 14 would
    // still be waiting, so zero shows that lines are discarded when the file cannot be opened.
    tick(40);
    EXPECT_EQ(mCollector->getPendingCsvLineCount(), 0u);
    mCollector->setCSVOutput(false, "");
    EXPECT_EQ(mCollector->getInfoLevel(), oxStatisticsCollector::NONE);
}

TEST_F(StatisticsCollector, SceneCountsTakeInTriangleGeometry)
{
    std::vector<Wm4::Vector3<float>> positions;
    std::vector<int> indices;
    // 3600 indices taken three at a time give 1200 triangles. The size takes the totals past 999,
    // so that the thousands separator shows.
    for (int i = 0; i < 3600; ++i) {
        positions.emplace_back(float(i), float(i % 3), 0.0f);
        indices.push_back(i);
    }
    oxPointer<oxGeometry> big = makeTriangleGeometry(positions, indices);
    oxPointer<oxGeometry> small = makeTriangleGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    // The small triangle goes one level down, so the count has to descend into child nodes.
    static_cast<oxNode*>(mScene->getChild(0))->attachChild(small.get());
    mScene->attachChild(big.get());
    mCollector->setInfoLevel(oxStatisticsCollector::BASIC);
    tick(1);
    const std::vector<std::string> lines(mCollector->getStatsResult().begin(), mCollector->getStatsResult().end());
    ASSERT_GE(lines.size(), 2u);
    // 1200 + 1 triangles and 3600 + 3 vertices. The four nodes are the scene, its child node and
    // the two geometries, which are also the two geodes.
    EXPECT_EQ(lines[1], "Loaded scene 1,201 tris, 3,603 vertices in 4 nodes (2 geodes)");
}
