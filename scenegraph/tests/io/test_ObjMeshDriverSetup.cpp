/*
 * Checks an oxObjMeshDriver that loads nothing: its defaults, its setters, its keyword tables and
 * its two static name helpers. Each case makes its own driver or needs none, and the scene graph
 * is not initialised. The tables tested here decide which lines the reader accepts, discards or
 * reports as unknown.
 */
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxDirUtils.h"

#include <gtest/gtest.h>

using namespace ox;

TEST(ObjMeshDriverSetup, FreshDriverHasItsDefaults)
{
    oxObjMeshDriver driver;
    const oxVariantMapImpl noOptions;
    EXPECT_EQ(driver.getLoadExtensions(), std::vector<std::string>{"obj"});
    EXPECT_EQ(driver.getSaveExtensions(), std::vector<std::string>{"obj"});
    EXPECT_EQ(driver.canLoad({nullptr, "obj"}, noOptions), oxCoreMeshDriver::PREFERRED);
    // The extension is compared with its case, so "OBJ" is turned down although "obj" is
    // preferred.
    EXPECT_EQ(driver.canLoad({nullptr, "OBJ"}, noOptions), oxCoreMeshDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver.canSave("obj", noOptions), oxCoreMeshDriver::PREFERRED);

    ASSERT_NE(driver.getDefaultMaterial(), nullptr);
    EXPECT_EQ(driver.getDefaultUtf8MaterialName(), "default_obj_material");
    EXPECT_TRUE(driver.getDefaultMaterial()->getDiffuse().Equals(Wm4::ColorRGB(0.8f, 0.8f, 0.8f)));
    EXPECT_EQ(driver.getDefaultUtf8GeometryName(), "Unnamed");
    EXPECT_EQ(driver.getDefaultUtf8ImageName(), "img");
    EXPECT_TRUE(driver.usesOutOfCore());
    EXPECT_FALSE(driver.shouldAddNodeInBetween());
    EXPECT_FALSE(driver.isCompatibilityMaximized());
    uint64_t coordinates = 0, faces = 0;
    driver.getNbMaxPagesInMemory(coordinates, faces);
    EXPECT_EQ(coordinates, 100u);
    EXPECT_EQ(faces, 50u);
    // The driver keeps its folder with forward slashes. The expected path gets the same
    // replacement, so the comparison also holds where the system returns backslashes.
    std::string temp = oxDirUtils::GetTempFolderUtf8();
    std::replace(temp.begin(), temp.end(), '\\', '/');
    EXPECT_EQ(driver.getUtf8TempFolder(), temp);
}

TEST(ObjMeshDriverSetup, SettingsAndDefaultMaterialFollowTheSetters)
{
    oxObjMeshDriver driver;
    // The first number is raised from 0 to 1, while 7 is taken as it is.
    driver.setNbMaxPagesInMemory(0, 7);
    uint64_t coordinates = 0, faces = 0;
    driver.getNbMaxPagesInMemory(coordinates, faces);
    EXPECT_EQ(coordinates, 1u) << "a store keeps at least the page it fills";
    EXPECT_EQ(faces, 7u);
    driver.setUtf8TempFolder("C:\\tmp\\obj");
    EXPECT_EQ(driver.getUtf8TempFolder(), "C:/tmp/obj");

    driver.setDefaultUtf8MaterialName("grey");
    EXPECT_EQ(driver.getDefaultMaterial()->GetName(), "grey");
    // The copy is another object with equal values, so changing it leaves the driver's default
    // alone.
    oxPointer<oxMaterialState> copy = driver.cloneDefaultMaterial();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), driver.getDefaultMaterial());
    EXPECT_EQ(*copy, *driver.getDefaultMaterial());

    oxPointer<oxMaterialState> red = new oxMaterialState;
    driver.setDefaultMaterial(red.get());
    // The local pointer holds one reference and the driver the second. Setting null must give back
    // the driver's share, which brings the count down to 1.
    EXPECT_EQ(red->GetReferences(), 2);
    driver.setDefaultMaterial(nullptr);
    EXPECT_EQ(red->GetReferences(), 1);
    EXPECT_EQ(driver.getDefaultUtf8MaterialName(), "");
    // With no default material the name is empty and the clone is null, so a caller of
    // cloneDefaultMaterial has to allow for null.
    EXPECT_EQ(driver.cloneDefaultMaterial(), nullptr);
}

// The lookups with at throw on an absent key and so fail the test, while count proves absence
// without throwing. An absent keyword such as "o" or "map_Bump" is reported by the reader; one
// that maps to MTL_DISCARD is skipped without a message.
TEST(ObjMeshDriverSetup, StatementTablesRouteKeywordsCaseSensitively)
{
    oxObjMeshDriver driver;
    const auto& obj = driver.getObjStatements();
    EXPECT_EQ(obj.size(), 8u);
    EXPECT_EQ(obj.at("f"), oxObjMeshDriver::OBJ_FACE);
    EXPECT_EQ(obj.at("s"), oxObjMeshDriver::OBJ_SMOOTHING);
    EXPECT_EQ(obj.count("V"), 0u);
    EXPECT_EQ(obj.count("o"), 0u);

    const auto& mtl = driver.getMtlStatements();
    EXPECT_EQ(mtl.size(), 21u);
    EXPECT_EQ(mtl.at("Tr"), oxObjMeshDriver::MTL_DISCARD);
    EXPECT_EQ(mtl.at("map_Ka"), oxObjMeshDriver::MTL_DISCARD);
    EXPECT_EQ(mtl.at("map_Kd"), oxObjMeshDriver::MTL_DIFFUSE_MAP);
    EXPECT_EQ(mtl.at("refl"), oxObjMeshDriver::MTL_REFLECTION_MAP);
    EXPECT_EQ(mtl.count("map_Bump"), 0u);

    const auto& ranks = driver.getTextureUsageRanks();
    EXPECT_EQ(ranks.at(oxTexture::DIFFUSE), 10);
    EXPECT_EQ(ranks.at(oxTexture::BUMP), 9);
    EXPECT_EQ(ranks.at(oxTexture::REFLECTION), 4);
    // The table also holds usages that are ranked -1, below the usages tested above.
    EXPECT_EQ(ranks.at(0x80), -1);
    EXPECT_EQ(ranks.at(0xFF00), -1);
}

TEST(ObjMeshDriverSetup, UniqueAndCanonicalNames)
{
    std::set<std::string> used;
    // Each name returned is also added to the set, which is why the calls depend on their order.
    // An empty name counts as "material"; the second call finds that taken and tries _0, and the
    // third finds both taken and ends at _1. Four calls leave four names.
    EXPECT_EQ(oxObjMeshDriver::GetUniqueName("", used), "material");
    EXPECT_EQ(oxObjMeshDriver::GetUniqueName("", used), "material_0");
    EXPECT_EQ(oxObjMeshDriver::GetUniqueName("material", used), "material_1");
    EXPECT_EQ(oxObjMeshDriver::GetUniqueName("wood", used), "wood");
    EXPECT_EQ(used.size(), 4u);

    // A relative name is joined to the given folder, while an absolute one ignores it.
    EXPECT_EQ(oxObjMeshDriver::GetCanonicalName("tex/a.png", "/models"), "/models/tex/a.png");
    EXPECT_EQ(oxObjMeshDriver::GetCanonicalName("/abs/a.png", "/models"), "/abs/a.png");
}
