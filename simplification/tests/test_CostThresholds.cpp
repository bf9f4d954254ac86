#include "simplification/core/oxInstanceCounterMetadata.h"
#include "simplification/core/oxSimplificationLibrary.h"
#include "simplification/multipass/oxCostThresholds.h"
#include "simplification/records/oxCostDumpFile.h"
#include "simplification/testsupport/oxTestSimplificationMeshes.h"

#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::MultiPassSimplification;

namespace {

class CostThresholds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeOxSystem(InitType::SystemLight); }
    static void TearDownTestSuite() { terminateOxSystem(); }

    // Meshes keyed by address: the map order (and so the mesh numbers of
    // the last tie-break) follows the order they were made in.
    oxTriMesh* mesh(uint32_t instances)
    {
        oxPointer<oxTriMesh> m = ox::test::toTriMesh(ox::test::makeGrid(1));
        if (instances != 1)
            m->setMetadata(new oxInstanceCounterMetadata(instances));
        mMeshes.push_back(m);
        return m.get();
    }

    // The same histories selected from memory and through a dump file.
    void selectBoth(const std::map<oxTriMesh*, CostList>& histories, const std::vector<uint64_t>& targets,
                    CostThresholdMap& fromMemory, CostThresholdMap& fromDump)
    {
        EdgeCostMap memory(histories.begin(), histories.end());
        selectCostThresholds(memory, targets, fromMemory);

        ox::test::oxTestTempDir dir("thresholds");
        std::fstream stream(dir.file("costs.bin"), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        DumpableEdgeCostMap dump;
        for (const auto& [m, list] : histories) {
            CostList copy = list;
            ASSERT_EQ(writeCostSection(stream, &copy, [] { return false; }, &dump[m]), 0u);
        }
        prepareDumpCursors(dump, 7); // buffers smaller than a record of 9 bytes
        selectCostThresholds(dump, targets, fromDump);
    }

    std::vector<oxPointer<oxTriMesh>> mMeshes;
};

} // namespace

TEST_F(CostThresholds, InstancedMeshesFillLevelsFasterAndTiesFollowTheRules)
{
    oxTriMesh* single = mesh(1);
    oxTriMesh* triple = mesh(3);
    // Equal costs throughout: more triangles first, then the higher mesh number.
    std::map<oxTriMesh*, CostList> histories{{single, {{-1.0f, 1}, {-1.0f, 1}, {-1.0f, 1}, {-1.0f, 1}}},
                                             {triple, {{-1.0f, 1}, {-1.0f, 1}, {-1.0f, 1}, {-1.0f, 1}}}};
    CostThresholdMap memory, dump;
    selectBoth(histories, {3, 6, 100}, memory, dump);
    EXPECT_EQ(memory, dump);
    // Ties go to the higher mesh number, the later key of the map; each of
    // the triple's triangles counts three times towards a level.
    if (single < triple) {
        EXPECT_EQ(memory[triple], (std::vector<uint64_t>{1, 2, 0}));
        EXPECT_EQ(memory[single], (std::vector<uint64_t>{0, 0, 0}));
    } else {
        EXPECT_EQ(memory[single], (std::vector<uint64_t>{3, 4, 0}));
        EXPECT_EQ(memory[triple], (std::vector<uint64_t>{0, 1, 0}));
    }
}

TEST_F(CostThresholds, CheapestFirstAcrossMeshesAndPrefixesOfEach)
{
    oxTriMesh* a = mesh(1);
    oxTriMesh* b = mesh(1);
    oxTriMesh* empty = mesh(1);
    std::map<oxTriMesh*, CostList> histories{
        {a, {{2.0f, 2}, {-0.1f, 2}, {-5.0f, 2}, {-9.0f, 300}}}, // welding removed 2 first
        {b, {{-0.2f, 1}, {-0.3f, 1}, {-4.0f, 1}}},
        {empty, {}},
    };
    CostThresholdMap memory, dump;
    selectBoth(histories, {0, 4, 6, 10000}, memory, dump);
    EXPECT_EQ(memory, dump);
    EXPECT_EQ(memory.count(empty), 0u) << "no history, no entry";
    // Target 0 is reached once the first record is counted.
    EXPECT_EQ(memory[a], (std::vector<uint64_t>{2, 4, 4, 0}));
    EXPECT_EQ(memory[b], (std::vector<uint64_t>{0, 0, 2, 0})) << "unreachable levels stay 0";
}

TEST_F(CostThresholds, NoTargetLeavesTheMapAlone)
{
    oxTriMesh* a = mesh(1);
    EdgeCostMap memory{{a, {{-1.0f, 1}}}};
    CostThresholdMap thresholds{{a, {7}}};
    selectCostThresholds(memory, {}, thresholds);
    EXPECT_EQ(thresholds[a], std::vector<uint64_t>{7});
    EXPECT_EQ(memory[a].size(), 1u);
}
