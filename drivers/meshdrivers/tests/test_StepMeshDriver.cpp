/*
 * Saves small scene graphs with the STEP driver and checks the text that comes out. saveStep
 * writes into a memory device, dataLines cuts out the entity lines, and line and countPrefix pick
 * from them by id or by fragment. The driver is one shared object, so each save must number its
 * entities from #1 again. The first nineteen ids hold the shared context, units and identity
 * placement; products follow from #20. The last test leaves this object aside and reaches the
 * driver through the library's start and the global mesh manager.
 */
#include "drivers/meshdrivers/oxMeshDrivers.h"
#include "drivers/meshdrivers/step/StepMeshDriver.h"
#include "drivers/meshdrivers/tests/MeshDriversTestFixture.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/testsupport/oxTestTempDir.h"

namespace ox::test {
namespace {

using step::StepMeshDriver;

const std::string kSchemaPath = std::string(OX_MESHDRIVERS_RESOURCES) + "/step/ap242_1_36_mim_lf.exp";

// Built on first use and kept, so that these tests share one parsed schema.
StepMeshDriver& driver()
{
    static StepMeshDriver sDriver(kSchemaPath);
    return sDriver;
}

// The DATA section as lines, without CR LF.
std::vector<std::string> dataLines(const std::string& text)
{
    std::vector<std::string> lines;
    const size_t begin = text.find("DATA;\r\n");
    if (begin == std::string::npos)
        return lines;
    std::string line;
    // Starts 7 characters on, past "DATA;\r\n". The closing ENDSEC and END-ISO-10303-21 lines stay
    // in the result and count towards its size; text after the last line feed is dropped.
    for (size_t i = begin + 7; i < text.size(); ++i) {
        if (text[i] == '\r')
            continue;
        if (text[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    return lines;
}

// Returns what reached the device even when the save failed, so callers that care must pass ok.
std::string saveStep(oxObject* root, bool* ok = nullptr)
{
    oxTestMemoryDevice device;
    const bool saved = driver().saveMeshes(objectList(root), device, nullptr, {}, false);
    if (ok)
        *ok = saved;
    return std::string(device.bytes().begin(), device.bytes().end());
}

std::string line(const std::vector<std::string>& lines, int id)
{
    // The closing = keeps id 2 from matching #20.
    const std::string prefix = "#" + std::to_string(id) + "=";
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return l;
    return std::string();
}

// Counts the lines that hold the fragment at any position; a line counts once however often the
// fragment occurs in it.
int countPrefix(const std::vector<std::string>& lines, const std::string& fragment)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l.find(fragment) != std::string::npos;
    return n;
}

TEST_F(MeshDriversTest, StepDriverAnswersAndRefuses)
{
    ASSERT_TRUE(driver().isSchemaValid());
    oxVariantMapImpl disabled;
    // The stored value is false and the driver still refuses below: the presence of the key
    // disables it, not a true value.
    disabled[StepMeshDriver::kDisableOption] = oxVariant(false);
    EXPECT_EQ(driver().canSave("stp", {}), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver().canSave("step", {}), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver().canSave("STP", {}), oxCoreMeshDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver().canSave("stp", disabled), oxCoreMeshDriver::CANNOT_HANDLE);

    oxPointer<oxNode> a = new oxNode;
    oxPointer<oxWorldUnitsMetaData> notSpatial = new oxWorldUnitsMetaData;
    oxTestMemoryDevice device;
    // Two roots, or a root that is not a spatial, are refused before a byte is written, as the
    // empty device shows.
    EXPECT_FALSE(
        driver().saveMeshes({oxPointer<oxObject>(a.get()), oxPointer<oxObject>(a.get())}, device, nullptr, {}, false));
    EXPECT_FALSE(driver().saveMeshes(objectList(notSpatial.get()), device, nullptr, {}, false));
    EXPECT_TRUE(device.bytes().empty());

    // The header takes the file name without folder and extension; a device has no name and gives
    // InMemory.
    EXPECT_NE(saveStep(a.get()).find("FILE_NAME('InMemory','"), std::string::npos);
    oxTestTempDir dir("step");
    const std::string path = dir.file("engine.stp");
    ASSERT_TRUE(driver().saveMeshes(objectList(a.get()), path, nullptr, {}, false));
    EXPECT_NE(readBytes(path).find("FILE_NAME('engine','"), std::string::npos);
}

TEST_F(MeshDriversTest, StepUnitsFollowTheWorldUnits)
{
    oxTestLogCapture log;
    struct Row {
        const char* name;
        double unit; // 0: no metadata
        std::string expected;
        int warnings;
    };
    // The match allows some tolerance: 1.0005 still counts as a metre and gives no warning. An
    // inch, 0.0254, fits neither metre nor millimetre, so the file falls back to metres and one
    // warning says so. Without metadata, metres are used silently.
    const Row rows[] = {
        {"none", 0, "#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", 0},
        {"millimetre", 0.001, "#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));", 0},
        {"inch", 0.0254, "#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", 1},
        {"about a metre", 1.0005, "#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", 0},
    };
    for (const Row& row : rows) {
        log.clear();
        oxPointer<oxNode> root = new oxNode;
        if (row.unit != 0)
            root->setMetadata(new oxWorldUnitsMetaData(row.unit));
        bool ok = false;
        const std::vector<std::string> lines = dataLines(saveStep(root.get(), &ok));
        EXPECT_TRUE(ok) << "case " << row.name;
        // The units belong to the fixed opening entities, so the length unit is #8 before any
        // product is written.
        EXPECT_EQ(line(lines, 8), row.expected) << "case " << row.name;
        EXPECT_EQ(log.count("Fail to deduce scene unit, file will be exported in meter"), row.warnings)
            << "case " << row.name;
    }

    // A root that is a spatial but not a node: a complete file all the same.
    oxPointer<oxGeometry> mesh = new oxGeometry(makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}).get(),
                                                makeTestIndices({0, 1, 2}).get(), false, -2);
    bool ok = false;
    // The mesh writes no entity of its own and the save still succeeds; below a node such a mesh
    // makes it fail, as StepSharingMetadataAndPlacements shows.
    const std::vector<std::string> lines = dataLines(saveStep(mesh.get(), &ok));
    EXPECT_TRUE(ok);
    // No product: no category, since a category lists at least one product.
    ASSERT_EQ(lines.size(), 21u);
    // Nineteen opening entities and two closing lines make the 21, so #19 is directly followed by
    // ENDSEC.
    EXPECT_EQ(lines[18], "#19=OBJECT_ROLE('mandatory',$);");
    EXPECT_EQ(lines[19], "ENDSEC;");
}

TEST_F(MeshDriversTest, StepCarAndWheelIsWrittenAsAnAssembly)
{
    oxPointer<oxNode> car = new oxNode;
    car->SetName("Car");
    oxXRefNode* wheel = new oxXRefNode;
    wheel->SetName("Wheel");
    wheel->setUtf8FilePath("parts/wheel.stp");
    // This offset becomes the point #40 and, through #41, the wheel's placement inside the car.
    wheel->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(100, 0, 0));
    car->attachChild(wheel);
    bool ok = false;
    const std::vector<std::string> lines = dataLines(saveStep(car.get(), &ok));
    ASSERT_TRUE(ok);
    // Ids follow the order in which they are handed out, lines the order in which they are
    // written. The two differ for the shape representations: #24 is reserved early, but its item
    // list needs the wheel's placement #41, so it is written after the wheel and its link. #29
    // likewise comes after the document entities, one of which already refers to it. The link
    // itself is #42 to #46: #43 ties definition #22 to #27, and #42 maps the identity #15 to #41.
    const std::vector<std::string> expected = {
        "#1=APPLICATION_CONTEXT('digital mock up');",
        "#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2003,#1);",
        "#3=PRODUCT_CONTEXT('DMU',#1,'visualization');",
        "#4=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'support');",
        "#5=ORGANIZATION($,'KORVANE',$);",
        "#6=ORGANIZATION_ROLE('id owner');",
        "#7=EXTERNAL_SOURCE(IDENTIFIER('.'));",
        "#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));",
        "#9=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));",
        "#10=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());",
        "#11=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#8,#9,#10))"
        "REPRESENTATION_CONTEXT('',''));",
        "#12=CARTESIAN_POINT('zero_3d_point',(0.,0.,0.));",
        "#13=DIRECTION('',(0.,0.,1.));",
        "#14=DIRECTION('',(1.,0.,0.));",
        "#15=AXIS2_PLACEMENT_3D('identity',#12,#13,#14);",
        "#16=ITEM_DEFINED_TRANSFORMATION('',$,#15,#15);",
        "#17=DOCUMENT_TYPE('geometry');",
        "#18=IDENTIFICATION_ROLE('file system','access context');",
        "#19=OBJECT_ROLE('mandatory',$);",
        "#20=PRODUCT('Car','Car',$,(#3));",
        "#21=PRODUCT_DEFINITION_FORMATION('Car',$,#20);",
        "#22=PRODUCT_DEFINITION('Car',$,#21,#4);",
        "#23=PRODUCT_DEFINITION_SHAPE('Car',$,#22);",
        "#25=PRODUCT('Wheel','Wheel',$,(#3));",
        "#26=PRODUCT_DEFINITION_FORMATION('Wheel',$,#25);",
        "#27=PRODUCT_DEFINITION('Wheel',$,#26,#4);",
        "#28=PRODUCT_DEFINITION_SHAPE('Wheel',$,#27);",
        "#30=DOCUMENT_FILE('parts/wheel.stp','parts/wheel.stp','parts/wheel.stp',#17,'parts/wheel.stp',"
        "'parts/wheel.stp');",
        "#31=DOCUMENT_REPRESENTATION_TYPE('digital',#30);",
        "#32=APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('parts/wheel.stp',#18,#7,(#30));",
        "#33=APPLIED_DOCUMENT_REFERENCE(#30,'parts/wheel.stp',(#27));",
        "#34=ROLE_ASSOCIATION(#19,#33);",
        "#35=PROPERTY_DEFINITION('external ref',$,#30);",
        "#36=PROPERTY_DEFINITION_REPRESENTATION(#35,#29);",
        "#29=SHAPE_REPRESENTATION('Wheel',(#15),#11);",
        "#37=SHAPE_DEFINITION_REPRESENTATION(#28,#29);",
        "#38=DIRECTION('',(1.,0.,0.));",
        "#39=DIRECTION('',(0.,0.,1.));",
        "#40=CARTESIAN_POINT('',(100.,0.,0.));",
        "#41=AXIS2_PLACEMENT_3D('',#40,#39,#38);",
        "#42=ITEM_DEFINED_TRANSFORMATION('',$,#15,#41);",
        "#43=NEXT_ASSEMBLY_USAGE_OCCURRENCE('Wheel','Wheel',$,#22,#27,$);",
        "#44=PRODUCT_DEFINITION_SHAPE('Link_Car_0',$,#43);",
        "#45=(REPRESENTATION_RELATIONSHIP('',$,#29,#24)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#42)"
        "SHAPE_REPRESENTATION_RELATIONSHIP());",
        "#46=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#45,#44);",
        "#24=SHAPE_REPRESENTATION('Car',(#15,#41),#11);",
        "#47=SHAPE_DEFINITION_REPRESENTATION(#23,#24);",
        "#48=PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(#20,#25));",
        "#49=PRODUCT_RELATED_PRODUCT_CATEGORY('detail',$,(#20,#25));",
        "#50=PRODUCT_CATEGORY_RELATIONSHIP('',$,#48,#49);",
        "ENDSEC;",
        "END-ISO-10303-21;",
    };
    // Must stop the test on a mismatch, since the loop indexes lines by the length of expected.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

TEST_F(MeshDriversTest, StepSharingMetadataAndPlacements)
{
    oxTestLogCapture log;
    // Two unnamed children of one definition: one product, two occurrences.
    oxPointer<oxNode> root = new oxNode;
    root->SetName("root");
    oxPointer<oxInstanceDefId> definition = new oxInstanceDefId;
    for (int i = 0; i < 2; ++i) {
        oxNode* child = new oxNode;
        // Sharing one definition object is what makes the two nodes one product; without names,
        // the occurrences are called NAUO_0 and NAUO_1.
        child->setMetadata(new oxInstanceMetaData(definition.get()));
        // Only the second child is scaled, so each lengthened direction below is expected once.
        if (i == 1)
            child->editLocalTransform(true).SetUniformScale(2.0f);
        root->attachChild(child);
    }
    oxSemanticMetaData* semantic = new oxSemanticMetaData;
    // A nested map is flattened into a path, a and b giving the property a/b, while each element
    // of a list becomes an item named after the list itself, here d twice.
    oxVariantMapImpl inner;
    inner["b"] = oxVariant(int64_t(1));
    semantic->edit()["a"] = oxVariant(inner);
    semantic->edit()["c"] = oxVariant(2.5);
    oxVariant::oxVariantListImpl list;
    list.push_back(oxVariant(int64_t(1)));
    list.push_back(oxVariant("x"));
    semantic->edit()["d"] = oxVariant(list);
    // Zero is the Unix epoch in UTC, hence the date, time and zero offset expected below.
    semantic->edit()["e"] = oxVariant(oxVariant::DateTime{0});
    root->setMetadata(semantic);

    bool ok = false;
    const std::string text = saveStep(root.get(), &ok);
    ASSERT_TRUE(ok);
    const std::vector<std::string> lines = dataLines(text);
    // The leading = and the quote keep PRODUCT_DEFINITION and other longer names out of the count.
    EXPECT_EQ(countPrefix(lines, "=PRODUCT('"), 2) << "root and one shared child definition";
    EXPECT_EQ(countPrefix(lines, "NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO_0','NAUO_0'"), 1);
    EXPECT_EQ(countPrefix(lines, "NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO_1','NAUO_1'"), 1);
    EXPECT_EQ(countPrefix(lines, "PROPERTY_DEFINITION('a/b',"), 1);
    EXPECT_EQ(countPrefix(lines, "PROPERTY_DEFINITION('c',"), 1);
    EXPECT_EQ(countPrefix(lines, "INTEGER_REPRESENTATION_ITEM('a/b',1)"), 1);
    EXPECT_EQ(countPrefix(lines, "REAL_REPRESENTATION_ITEM('c',2.5)"), 1);
    EXPECT_EQ(countPrefix(lines, "INTEGER_REPRESENTATION_ITEM('d',1)"), 1);
    EXPECT_EQ(countPrefix(lines, "DESCRIPTIVE_REPRESENTATION_ITEM('d','x')"), 1);
    EXPECT_EQ(countPrefix(lines, "CALENDAR_DATE(1970,1,1)"), 1);
    EXPECT_EQ(countPrefix(lines, "COORDINATED_UNIVERSAL_TIME_OFFSET(0,$,.EXACT.)"), 1);
    EXPECT_EQ(countPrefix(lines, "LOCAL_TIME(0,0,0.,#"), 1);
    EXPECT_EQ(countPrefix(lines, "DIRECTION('',(2.,0.,0.))"), 1) << "a scale lengthens the directions";
    EXPECT_EQ(countPrefix(lines, "DIRECTION('',(0.,0.,2.))"), 1);
    // Matches the tail of PRODUCT_RELATED_PRODUCT_CATEGORY. The root is #20, the first id after
    // the opening entities; the child's id is left open.
    EXPECT_NE(text.find("PRODUCT_CATEGORY('part',$,(#20,#"), std::string::npos);

    // A mesh child fails the save; the old file stays.
    oxPointer<oxNode> withMesh = new oxNode;
    withMesh->attachChild(new oxGeometry(makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}).get(),
                                         makeTestIndices({0, 1, 2}).get(), false, -2));
    oxTestTempDir dir("step");
    const std::string target = dir.write("part.stp", "old");
    // The old bytes must survive, so the target may be replaced only once the whole tree has been
    // written.
    EXPECT_FALSE(driver().saveMeshes(objectList(withMesh.get()), target, nullptr, {}, false));
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(log.count("Step driver : Unsupported spatial "), 1);
    EXPECT_EQ(log.count("Fail to save spatial tree in step "), 1);
}

TEST_F(MeshDriversTest, LibraryFindsTheStepSchemaInItsFolders)
{
    oxTestLogCapture log;
    // The real folder stands between two missing ones, so the search has to go on past a failure.
    initializeOxMeshDrivers(std::vector<std::string>{"/nonexistent", OX_MESHDRIVERS_RESOURCES, "/other"});
    const auto& drivers = oxIoManager::get().getMeshManager().getDrivers();
    ASSERT_FALSE(drivers.empty());
    // The STEP driver is registered after the others, hence back().
    EXPECT_TRUE(dynamic_cast<StepMeshDriver*>(drivers.back()));
    EXPECT_EQ(oxIoManager::get().getMeshManager().getFirstSaveDriver("stp", {}), drivers.back());
    EXPECT_EQ(log.count("Fail to init step support"), 0);
    terminateOxMeshDrivers();

    // A schema that exists but does not parse: no STEP writer, the warning.
    oxTestTempDir dir("schema");
    ASSERT_EQ(runCommand("mkdir -p " + dir.path() + "/step"), 0);
    // The relative path is the one kSchemaPath ends in; the library looks for it below each folder
    // it is given.
    dir.write("step/ap242_1_36_mim_lf.exp", "ENTITY e; broken END_ENTITY;");
    initializeOxMeshDrivers(std::vector<std::string>{dir.path()});
    EXPECT_EQ(oxIoManager::get().getMeshManager().getFirstSaveDriver("stp", {}), nullptr);
    EXPECT_EQ(log.count("Fail to init step support from \"" + dir.path() + "\""), 1);
    terminateOxMeshDrivers();
}

} // namespace
} // namespace ox::test
