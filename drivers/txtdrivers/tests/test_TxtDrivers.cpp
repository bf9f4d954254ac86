#include "drivers/txtdrivers/oxTxtDrivers.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "system/LibInitCounter.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<ox::oxMaterialDriver*> materialDrivers()
{
    std::vector<ox::oxMaterialDriver*> found;
    for (ox::oxCoreMaterialDriver* driver : ox::oxIoManager::get().getMaterialManager().getDrivers())
        if (auto* material = dynamic_cast<ox::oxMaterialDriver*>(driver))
            found.push_back(material);
    return found;
}

class TxtDriversStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemLight);
        ox::initializeOxSceneGraph();
    }
    void TearDown() override
    {
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }
};

// Other libraries start the drivers too: only the last stop may take them away.
TEST_F(TxtDriversStart, DriversStayUntilTheLastStopAndComeBackAfterARestart)
{
    ox::initializeOxTxtDrivers();
    ox::initializeOxTxtDrivers();
    const auto registered = materialDrivers();
    ASSERT_EQ(registered.size(), 1u);

    ox::terminateOxTxtDrivers();
    EXPECT_EQ(materialDrivers(), registered);
    ox::terminateOxTxtDrivers();
    EXPECT_TRUE(materialDrivers().empty());
    EXPECT_EQ(ox::txtDriversInitCounter().getInitCounter(), 0);

    ox::terminateOxTxtDrivers();
    EXPECT_EQ(ox::txtDriversInitCounter().getInitCounter(), 0);

    ox::initializeOxTxtDrivers();
    EXPECT_EQ(materialDrivers().size(), 1u);
    ox::terminateOxTxtDrivers();
}

} // namespace
