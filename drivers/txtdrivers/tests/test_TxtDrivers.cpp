/*
 * Checks that the text, INI and material drivers appear in the io manager's registries when the
 * library starts and leave them when it stops. The fixture brings up the system and the scene
 * graph around each test. Each test then starts and stops the drivers itself, because the balance
 * of those calls is part of what is checked. Two helpers pick the library's own drivers out of the
 * registries by their dynamic type.
 */
#include "drivers/txtdrivers/oxTxtDrivers.h"

#include "drivers/txtdrivers/oxIniDriver.h"
#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "drivers/txtdrivers/oxQtTextFileDriver.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "system/LibInitCounter.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// How many drivers of the library each registry holds: text, INI, material.
std::vector<size_t> registeredCounts()
{
    const ox::oxIoManager& io = ox::oxIoManager::get();
    size_t text = 0, ini = 0, material = 0;
    // Drivers of other types may sit in the same registry; the cast gives null for them, so they
    // do not count.
    for (const ox::oxCoreTextDriver* driver : io.getTextFileManager().getDrivers())
        text += dynamic_cast<const ox::oxQtTextFileDriver*>(driver) ? 1 : 0;
    for (const ox::oxCoreIniDriver* driver : io.getIniFileManager().getDrivers())
        ini += dynamic_cast<const ox::oxIniDriver*>(driver) ? 1 : 0;
    for (const ox::oxCoreMaterialDriver* driver : io.getMaterialManager().getDrivers())
        material += dynamic_cast<const ox::oxMaterialDriver*>(driver) ? 1 : 0;
    return {text, ini, material};
}

// Returns the pointers and not just a number, so that a test can tell whether the same driver
// objects are still registered.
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
    // The scene graph comes up after the system and goes down before it.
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
    // Two starts must leave one driver: the second only raises the counter to 2.
    const auto registered = materialDrivers();
    ASSERT_EQ(registered.size(), 1u);

    ox::terminateOxTxtDrivers();
    // The counter went from 2 to 1, so the very same objects must still be there.
    EXPECT_EQ(materialDrivers(), registered);
    ox::terminateOxTxtDrivers();
    EXPECT_TRUE(materialDrivers().empty());
    EXPECT_EQ(ox::txtDriversInitCounter().getInitCounter(), 0);

    // A stop without a start must leave the counter at 0. At -1, the single start below would not
    // bring the drivers back.
    ox::terminateOxTxtDrivers();
    EXPECT_EQ(ox::txtDriversInitCounter().getInitCounter(), 0);

    ox::initializeOxTxtDrivers();
    EXPECT_EQ(materialDrivers().size(), 1u);
    EXPECT_EQ(registeredCounts(), (std::vector<size_t>{1, 1, 1}));
    ox::terminateOxTxtDrivers();
    EXPECT_EQ(registeredCounts(), (std::vector<size_t>{0, 0, 0}));
    EXPECT_STREQ(ox::oxTxtDrivers::Version::GetDescStringMajorMinorReleaseRevision(), "3.0.0.9799");
}

// Callers reach the drivers through the registries only.
TEST_F(TxtDriversStart, TheRegistriesReadThroughTheDrivers)
{
    ox::initializeOxTxtDrivers();
    ox::test::oxTestTempDir dir("txtregistry");
    const ox::oxIoManager& io = ox::oxIoManager::get();
    std::string text;
    EXPECT_TRUE(io.getTextFileManager().readTextFile(text, dir.write("a.txt", "a\n\nb")));
    // The empty line is dropped and every line kept ends in a newline, the last one too.
    EXPECT_EQ(text, "a\nb\n");
    ox::oxIniSections sections{{"s", {{"k", "v"}}}};
    // The read below needs this file, so a failed save ends the test here.
    ASSERT_TRUE(io.getIniFileManager().saveIniFile(sections, dir.file("s.fx")));
    ox::oxIniSections read;
    EXPECT_TRUE(io.getIniFileManager().readIniFile(read, dir.file("s.fx")));
    EXPECT_EQ(read, sections);
    ox::terminateOxTxtDrivers();
}

} // namespace
