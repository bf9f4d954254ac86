/*
 * Runs the material driver on XML texts written to temporary files and checks the materials, the
 * return value and the printed errors. One long description covers the mapping of elements to
 * fields, a table covers the root, version and nesting rules, and further tests cover unreadable
 * or malformed files and the path through the I/O manager. The parse helper serves the tests that
 * call the driver directly on a text.
 */
#include "drivers/txtdrivers/oxMaterialDriver.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialInfo.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

namespace {

// Besides the ordinary elements it holds an unknown one, a technique name used twice, a technique
// without passes and an empty pass, so one parse shows that none of these stops the reading.
const char* const kDescription = R"(<?xml version="1.0"?>
<KorvaneMaterials version="1.0">
  <material name="gbuffer">
    <technique name="geForce7600_GL">
      <pass>
        <vertexShader name="DeferredShading/gbuffer.vert"/>
        <geometryShader name="g.geom" input="lines" output="lineStrip" maxVerticesOut="4"/>
        <pixelShader name="DeferredShading/gbuffer.frag"/>
        <typeShader name="GLSL"/>
        <format name="RGBA8"/>
        <texture_unit/>
        <attributes><variable name="position" type="vec4"/><variable name="weight" type="float"/></attributes>
        <unknownElement name="ignored"/>
        <define name="FIRST"/>
        <define name="SECOND 2"/>
        <transformFeedbackVarying name="moved"/>
        <version/>
      </pass>
    </technique>
    <technique name="geForce7600_GL"><pass><vertexShader name="second.vert"/></pass></technique>
    <technique name="other"/>
  </material>
  <material name="depth"><technique name="geForce7600_GL"><pass/></technique></material>
</KorvaneMaterials>
)";

// Captures the standard output during the parse, so error messages stay out of the test log; out
// receives them when it is not null.
bool parse(const std::string& text, ox::oxMaterialInfo& info, std::string* out = nullptr)
{
    ox::test::oxTestTempDir dir("materials");
    const std::string path = dir.write("m.xml", text);
    ox::oxMaterialDriver driver;
    testing::internal::CaptureStdout();
    const bool ok = driver.parseMaterialInfo(&info, path);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out)
        *out = printed;
    return ok;
}

} // namespace

TEST(MaterialDriver, DescriptionBecomesMaterialsTechniquesAndPasses)
{
    ox::oxMaterialInfo info;
    ASSERT_TRUE(parse(kDescription, info));
    ASSERT_EQ(info.getMaterialQuantity(), 2u);
    ox::oxMaterialInfo::Material material;
    ASSERT_TRUE(info.getMaterial("gbuffer", material));
    // Three technique elements but two names: the repeated "geForce7600_GL" adds no entry.
    ASSERT_EQ(material.techniques.size(), 2u);
    const auto& passes = material.techniques.at("geForce7600_GL").passes;
    ASSERT_EQ(passes.size(), 1u);
    const ox::oxMaterialInfo::Pass& pass = passes.front();
    // Had the later technique replaced the first, this would be "second.vert".
    EXPECT_EQ(pass.vertexShader, "DeferredShading/gbuffer.vert") << "the first technique of a name stays";
    EXPECT_EQ(pass.pixelShader, "DeferredShading/gbuffer.frag");
    EXPECT_EQ(pass.geometryShader, "g.geom");
    EXPECT_EQ(pass.geometryInput, "lines");
    EXPECT_EQ(pass.geometryOutput, "lineStrip");
    EXPECT_EQ(pass.maxVerticesOut, "4");
    EXPECT_EQ(pass.typeShader, "GLSL");
    EXPECT_EQ(pass.formats, (std::list<std::string>{"RGBA8"}));
    EXPECT_EQ(pass.defines, (std::list<std::string>{"FIRST", "SECOND 2"}));
    EXPECT_EQ(pass.transformFeedbackVaryings, (std::list<std::string>{"moved"}));
    // Variables are numbered from 0 in document order, so "position" gets 0 and "weight" 1; their
    // types are not part of the pairs.
    const std::list<std::pair<int32_t, std::string>> variables{{0, "position"}, {1, "weight"}};
    EXPECT_EQ(pass.variables, variables);
    // A shader the pass does not name stays an empty string.
    EXPECT_EQ(pass.hullShader, "");
    EXPECT_TRUE(info.getMaterial("depth", material));
}

TEST(MaterialDriver, RootAndVersionAreChecked)
{
    struct Row {
        const char* name;
        const char* text;
        bool accepted;
        std::size_t materials;
    };
    // A missing version is accepted, but another version or root stops the parse before its
    // material is stored, hence the count of 0. In the last row the pass, shader, technique and
    // define stand outside their nesting and vanish, while the material "m" around some of them
    // still counts.
    const Row rows[] = {
        {"no version", "<KorvaneMaterials><material name=\"a\"/></KorvaneMaterials>", true, 1},
        {"version 2.0", "<KorvaneMaterials version=\"2.0\"><material name=\"a\"/></KorvaneMaterials>", false, 0},
        {"other root", "<Materials><material name=\"a\"/></Materials>", false, 0},
        {"unknown elements change nothing",
         "<KorvaneMaterials><material name=\"a\"/><material name=\"b\"><oops/></material></KorvaneMaterials>", true,
         2},
        {"misplaced elements are ignored",
         "<KorvaneMaterials><pass><vertexShader name=\"v\"/></pass><technique name=\"t\"/>"
         "<material name=\"m\"><pass/><define name=\"D\"/></material></KorvaneMaterials>",
         true, 1},
    };
    for (const Row& row : rows) {
        // A fresh info for each row keeps the counts from adding up.
        ox::oxMaterialInfo info;
        EXPECT_EQ(parse(row.text, info), row.accepted) << "case " << row.name;
        EXPECT_EQ(info.getMaterialQuantity(), row.materials) << "case " << row.name;
    }
}

TEST(MaterialDriver, UnreadableAndMalformedFilesAreReported)
{
    ox::oxMaterialDriver driver;
    ox::oxMaterialInfo info;
    testing::internal::CaptureStdout();
    // The path is already absolute, so both lines of the message show it unchanged.
    EXPECT_FALSE(driver.parseMaterialInfo(&info, "/nonexistent/materials.xml"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not find file : /nonexistent/materials.xml\n"
              "KorvaneMaterials XML parser Cannot read file /nonexistent/materials.xml\n");

    std::string printed;
    // The material is still open when the root's end tag comes on the third line, so expat itself
    // reports the mismatch and the driver prints its position.
    EXPECT_FALSE(parse("<KorvaneMaterials>\n<material name=\"a\">\n</KorvaneMaterials>", info, &printed));
    // rfind from position 0 only tests the beginning, which leaves the column number and expat's
    // own wording open.
    EXPECT_EQ(printed.rfind("KorvaneMaterials XML parser, Parse error at line 3column ", 0), 0u) << printed;
    EXPECT_NE(printed.back(), '\n');

    EXPECT_EQ(driver.canLoad("xml", {}), ox::oxMaterialDriver::PREFERRED);
    EXPECT_EQ(driver.canLoad("XML", {}), ox::oxMaterialDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver.canSave("xml", {}), ox::oxMaterialDriver::CANNOT_HANDLE);
}

TEST(MaterialDriver, MaterialInfoReadsThroughTheRegisteredDriver)
{
    // The instance has to exist before edit() is used to reach the material manager.
    ox::oxIoManager::createInstance();
    ox::oxMaterialDriver driver;
    ox::oxIoManager::edit().editMaterialManager().registerDriver(&driver, true);
    ox::test::oxTestTempDir dir("materials");
    ox::oxMaterialInfo info;
    // The driver is not called directly here: the info finds it through the manager, and the two
    // materials show that the registered driver was used.
    info.updateInfo(dir.write("lib.xml", kDescription));
    EXPECT_EQ(info.getMaterialQuantity(), 2u);
    // The driver is a local object, so it is taken out of the manager while both still exist.
    ox::oxIoManager::edit().editMaterialManager().unregisterDriver(&driver);
    ox::oxIoManager::destroyInstance();
}
