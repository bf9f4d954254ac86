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
    const std::string prefix = "#" + std::to_string(id) + "=";
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return l;
    return std::string();
}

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
    disabled[StepMeshDriver::kDisableOption] = oxVariant(false);
    EXPECT_EQ(driver().canSave("stp", {}), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver().canSave("step", {}), oxCoreMeshDriver::PREFERRED);
    EXPECT_EQ(driver().canSave("STP", {}), oxCoreMeshDriver::CANNOT_HANDLE);
    EXPECT_EQ(driver().canSave("stp", disabled), oxCoreMeshDriver::CANNOT_HANDLE);

    oxPointer<oxNode> a = new oxNode;
    oxPointer<oxWorldUnitsMetaData> notSpatial = new oxWorldUnitsMetaData;
    oxTestMemoryDevice device;
    EXPECT_FALSE(driver().saveMeshes({oxPointer<oxObject>(a.get()), oxPointer<oxObject>(a.get())}, device, nullptr,
                                     {}, false));
    EXPECT_FALSE(driver().saveMeshes(objectList(notSpatial.get()), device, nullptr, {}, false));
    EXPECT_TRUE(device.bytes().empty());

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
    const Row rows[] = {
        {"none", 0, "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", 0},
        {"millimetre", 0.001, "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));", 0},
        {"inch", 0.0254, "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", 1},
        {"about a metre", 1.0005, "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));", 0},
    };
    for (const Row& row : rows) {
        log.clear();
        oxPointer<oxNode> root = new oxNode;
        if (row.unit != 0)
            root->setMetadata(new oxWorldUnitsMetaData(row.unit));
        bool ok = false;
        const std::vector<std::string> lines = dataLines(saveStep(root.get(), &ok));
        EXPECT_TRUE(ok) << "case " << row.name;
        EXPECT_EQ(line(lines, 9), row.expected) << "case " << row.name;
        EXPECT_EQ(log.count("Fail to deduce scene unit, file will be exported in meter"), row.warnings)
            << "case " << row.name;
    }

    // A root that is a spatial but not a node: a complete file all the same.
    oxPointer<oxGeometry> mesh = new oxGeometry(makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}).get(),
                                                makeTestIndices({0, 1, 2}).get(), false, -2);
    bool ok = false;
    const std::vector<std::string> lines = dataLines(saveStep(mesh.get(), &ok));
    EXPECT_TRUE(ok);
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[20], "#21=PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,());");
    EXPECT_EQ(lines[25], "ENDSEC;");
}

TEST_F(MeshDriversTest, StepCarAndWheelIsWrittenAsAnAssembly)
{
    oxPointer<oxNode> car = new oxNode;
    car->SetName("Car");
    oxXRefNode* wheel = new oxXRefNode;
    wheel->SetName("Wheel");
    wheel->setUtf8FilePath("parts/wheel.stp");
    wheel->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(100, 0, 0));
    car->attachChild(wheel);
    bool ok = false;
    const std::vector<std::string> lines = dataLines(saveStep(car.get(), &ok));
    ASSERT_TRUE(ok);
    const std::vector<std::string> expected = {
        "#1=APPLICATION_CONTEXT('digital mock up');",
        "#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2003,#1);",
        "#3=PRODUCT_CONTEXT('DMU',#1,'visualization');",
        "#4=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'support');",
        "#5=ORGANIZATION($,'KORVANE',$);",
        "#6=ORGANIZATION_ROLE('id owner');",
        "#7=APPLIED_ORGANIZATION_ASSIGNMENT(#5,#6,());",
        "#8=EXTERNAL_SOURCE(IDENTIFIER('.'));",
        "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));",
        "#10=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));",
        "#11=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());",
        "#12=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#9,#10,#11))"
        "REPRESENTATION_CONTEXT('',''));",
        "#13=CARTESIAN_POINT('zero_3d_point',(0.,0.,0.));",
        "#14=DIRECTION('',(0.,0.,1.));",
        "#15=DIRECTION('',(1.,0.,0.));",
        "#16=AXIS2_PLACEMENT_3D('identity',#13,#14,#15);",
        "#17=ITEM_DEFINED_TRANSFORMATION('',$,#16,#16);",
        "#18=DOCUMENT_TYPE('geometry');",
        "#19=IDENTIFICATION_ROLE('file system','access context');",
        "#20=OBJECT_ROLE('mandatory',$);",
        "#21=PRODUCT('Car','Car',$,(#3));",
        "#22=PRODUCT_DEFINITION_FORMATION('Car',$,#21);",
        "#23=PRODUCT_DEFINITION('Car',$,#22,#4);",
        "#24=PRODUCT_DEFINITION_SHAPE('Car',$,#23);",
        "#26=PRODUCT('Wheel','Wheel',$,(#3));",
        "#27=PRODUCT_DEFINITION_FORMATION('Wheel',$,#26);",
        "#28=PRODUCT_DEFINITION('Wheel',$,#27,#4);",
        "#29=PRODUCT_DEFINITION_SHAPE('Wheel',$,#28);",
        "#31=DOCUMENT_FILE('parts/wheel.stp','parts/wheel.stp','parts/wheel.stp',#18,'parts/wheel.stp',"
        "'parts/wheel.stp');",
        "#32=DOCUMENT_REPRESENTATION_TYPE('digital',#31);",
        "#33=APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('parts/wheel.stp',#19,#8,(#31));",
        "#34=APPLIED_DOCUMENT_REFERENCE(#31,'parts/wheel.stp',(#28));",
        "#35=ROLE_ASSOCIATION(#20,#34);",
        "#36=PROPERTY_DEFINITION('external ref',$,#31);",
        "#37=PROPERTY_DEFINITION_REPRESENTATION(#36,#30);",
        "#30=SHAPE_REPRESENTATION('Wheel',(#16),#12);",
        "#38=SHAPE_DEFINITION_REPRESENTATION(#29,#30);",
        "#39=DIRECTION('',(1.,0.,0.));",
        "#40=DIRECTION('',(0.,0.,1.));",
        "#41=CARTESIAN_POINT('',(100.,0.,0.));",
        "#42=AXIS2_PLACEMENT_3D('',#41,#40,#39);",
        "#43=ITEM_DEFINED_TRANSFORMATION('',$,#16,#42);",
        "#44=NEXT_ASSEMBLY_USAGE_OCCURRENCE('Wheel','Wheel',$,#23,#28,$);",
        "#45=PRODUCT_DEFINITION_SHAPE('Link_Car_0',$,#44);",
        "#46=(REPRESENTATION_RELATIONSHIP('',$,#30,#25)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#43)"
        "SHAPE_REPRESENTATION_RELATIONSHIP());",
        "#47=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#46,#45);",
        "#25=SHAPE_REPRESENTATION('Car',(#16,#42),#12);",
        "#48=SHAPE_DEFINITION_REPRESENTATION(#24,#25);",
        "#49=PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(#21,#26));",
        "#50=PRODUCT_RELATED_PRODUCT_CATEGORY('detail',$,(#21,#26));",
        "#51=PRODUCT_RELATED_PRODUCT_CATEGORY('assembly',$,());",
        "#52=PRODUCT_CATEGORY_RELATIONSHIP('',$,#49,#50);",
        "#53=PRODUCT_CATEGORY_RELATIONSHIP('',$,#49,#51);",
        "ENDSEC;",
        "END-ISO-10303-21;",
    };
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
        child->setMetadata(new oxInstanceMetaData(definition.get()));
        if (i == 1)
            child->editLocalTransform(true).SetUniformScale(2.0f);
        root->attachChild(child);
    }
    oxSemanticMetaData* semantic = new oxSemanticMetaData;
    oxVariantMapImpl inner;
    inner["b"] = oxVariant(int64_t(1));
    semantic->edit()["a"] = oxVariant(inner);
    semantic->edit()["c"] = oxVariant(2.5);
    oxVariant::oxVariantListImpl list;
    list.push_back(oxVariant(int64_t(1)));
    list.push_back(oxVariant("x"));
    semantic->edit()["d"] = oxVariant(list);
    semantic->edit()["e"] = oxVariant(oxVariant::DateTime{0});
    root->setMetadata(semantic);

    bool ok = false;
    const std::string text = saveStep(root.get(), &ok);
    ASSERT_TRUE(ok);
    const std::vector<std::string> lines = dataLines(text);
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
    EXPECT_NE(text.find("PRODUCT_CATEGORY('part',$,(#21,#"), std::string::npos);

    // A mesh child fails the save; the old file stays.
    oxPointer<oxNode> withMesh = new oxNode;
    withMesh->attachChild(new oxGeometry(makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}).get(),
                                         makeTestIndices({0, 1, 2}).get(), false, -2));
    oxTestTempDir dir("step");
    const std::string target = dir.write("part.stp", "old");
    EXPECT_FALSE(driver().saveMeshes(objectList(withMesh.get()), target, nullptr, {}, false));
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(log.count("Step driver : Unsupported spatial "), 1);
    EXPECT_EQ(log.count("Fail to save spatial tree in step "), 1);
}

TEST_F(MeshDriversTest, LibraryFindsTheStepSchemaInItsFolders)
{
    oxTestLogCapture log;
    initializeOxMeshDrivers(std::vector<std::string>{"/nonexistent", OX_MESHDRIVERS_RESOURCES, "/other"});
    const auto& drivers = oxIoManager::get().getMeshManager().getDrivers();
    ASSERT_FALSE(drivers.empty());
    EXPECT_TRUE(dynamic_cast<StepMeshDriver*>(drivers.back()));
    EXPECT_EQ(oxIoManager::get().getMeshManager().getFirstSaveDriver("stp", {}), drivers.back());
    EXPECT_EQ(log.count("Fail to init step support"), 0);
    terminateOxMeshDrivers();

    // A schema that exists but does not parse: no STEP writer, the warning.
    oxTestTempDir dir("schema");
    ASSERT_EQ(runCommand("mkdir -p " + dir.path() + "/step"), 0);
    dir.write("step/ap242_1_36_mim_lf.exp", "ENTITY e; broken END_ENTITY;");
    initializeOxMeshDrivers(std::vector<std::string>{dir.path()});
    EXPECT_EQ(oxIoManager::get().getMeshManager().getFirstSaveDriver("stp", {}), nullptr);
    EXPECT_EQ(log.count("Fail to init step support from \"" + dir.path() + "\""), 1);
    terminateOxMeshDrivers();
}

} // namespace
} // namespace ox::test
