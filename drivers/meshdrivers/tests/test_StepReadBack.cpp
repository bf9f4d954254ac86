// OpenCASCADE reads back what the STEP driver writes: an independent reader
// for the product structure, its placements, names and units.
#include "drivers/meshdrivers/step/StepMeshDriver.h"
#include "drivers/meshdrivers/tests/MeshDriversTestFixture.h"

#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "system/testsupport/oxTestTempDir.h"

#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepData_UndefinedEntity.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Trsf.hxx>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace ox::test {
namespace {

step::StepMeshDriver& readBackDriver()
{
    static step::StepMeshDriver sDriver(std::string(OX_MESHDRIVERS_RESOURCES) + "/step/ap242_1_36_mim_lf.exp");
    return sDriver;
}

// What OpenCASCADE made of one file: its check messages, the entities it did
// not recognise, the file's length unit and the assembly tree.
struct ReadBackResult {
    // Stays false when the file cannot be read and is set back to false when the transfer to a
    // document fails; the tree and the two counts mean something only when it is true.
    bool read = false;
    std::string checks;
    // The types of the entities OpenCASCADE does not implement.
    std::set<std::string> unknownTypes;
    // The first length unit the reader reports, for example "millimetre"; empty when there is
    // none.
    std::string lengthUnit;
    // Each product as "name{occurrence@x,y,z->product ...}", roots in order.
    std::string tree;
    int distinctProducts = 0;
    // Counts links as the tree is walked, so a component inside a shared assembly counts once for
    // each place where that assembly is used.
    int occurrences = 0;
};

std::string readBackLabelName(const TDF_Label& label)
{
    Handle(TDataStd_Name) name;
    if (!label.FindAttribute(TDataStd_Name::GetID(), name))
        return std::string();
    // The std::string is built before the temporary AsciiString goes away, so the pointer does not
    // outlive its text.
    return TCollection_AsciiString(name->Get()).ToCString();
}

std::string readBackNumber(double value)
{
    char text[32];
    // Values nearer to zero than 1e-9, negative zero among them, print as 0, so rounding noise
    // cannot change the expected tree; %g keeps six significant digits.
    std::snprintf(text, sizeof text, "%g", std::abs(value) < 1e-9 ? 0.0 : value);
    return text;
}

// Prints one product and calls itself for the product behind each component. A leaf prints just
// its name. A shared product is printed again at each use, but its label enters products once,
// which is how sharing is counted.
void readBackDescribe(const Handle(XCAFDoc_ShapeTool) & shapes, const TDF_Label& label, ReadBackResult& result,
                      std::set<std::string>& products, std::ostream& out)
{
    TCollection_AsciiString entry;
    // The entry is the label's tag path within the document and so identifies the product, where
    // names may repeat.
    TDF_Tool::Entry(label, entry);
    products.insert(entry.ToCString());
    out << readBackLabelName(label);
    TDF_LabelSequence components;
    shapes->GetComponents(label, components);
    if (components.IsEmpty())
        return;
    out << "{";
    for (int i = 1; i <= components.Length(); ++i) {
        ++result.occurrences;
        TDF_Label referred;
        // The component label carries the occurrence's name and placement; the label it refers to
        // is the product itself.
        shapes->GetReferredShape(components(i), referred);
        const gp_Trsf trsf = shapes->GetLocation(components(i)).Transformation();
        out << (i > 1 ? " " : "") << readBackLabelName(components(i));
        // Only the translation is printed, and a zero one is left out, so an unmoved part reads
        // bolt0->bolt0. Rotation and scale do not show in the tree.
        if (trsf.TranslationPart().Modulus() > 1e-9)
            out << "@" << readBackNumber(trsf.TranslationPart().X()) << ","
                << readBackNumber(trsf.TranslationPart().Y()) << "," << readBackNumber(trsf.TranslationPart().Z());
        out << "->";
        readBackDescribe(shapes, referred, result, products, out);
    }
    out << "}";
}

ReadBackResult readBack(const std::string& path)
{
    ReadBackResult result;
    STEPCAFControl_Reader reader;
    // Names reach the document's labels only if this is set before Transfer.
    reader.SetNameMode(true);
    result.read = reader.ReadFile(path.c_str()) == IFSelect_RetDone;
    if (!result.read)
        return result;
    const Handle(XSControl_WorkSession) session = reader.ChangeReader().WS();
    const Handle(Interface_InterfaceModel) model = session->Model();
    std::ostringstream checks;
    const Interface_CheckIterator list = session->ModelCheckList();
    // Standard_False asks for warnings as well as failures, so an empty checks string means that
    // neither was reported.
    if (!list.IsEmpty(Standard_False))
        list.Print(checks, model, Standard_False);
    result.checks = checks.str();
    // Entities are numbered from 1. DownCast gives a null handle for those of a known type, so
    // only the undefined ones are recorded, each type once.
    for (int i = 1; i <= model->NbEntities(); ++i)
        if (const auto unknown = Handle(StepData_UndefinedEntity)::DownCast(model->Value(i)))
            result.unknownTypes.insert(unknown->StepType());
    TColStd_SequenceOfAsciiString lengths, angles, solidAngles;
    reader.ChangeReader().FileUnits(lengths, angles, solidAngles);
    if (!lengths.IsEmpty())
        result.lengthUnit = lengths.First().ToCString();

    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    if (!reader.Transfer(document)) {
        result.read = false;
        return result;
    }
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence roots;
    // Free shapes are those that no other shape uses as a component, in other words the roots.
    shapes->GetFreeShapes(roots);
    std::ostringstream tree;
    std::set<std::string> products;
    // The last argument writes the separator and hands on the stream, so the space is in place
    // before the next root is described.
    for (int i = 1; i <= roots.Length(); ++i)
        readBackDescribe(shapes, roots(i), result, products, tree << (i > 1 ? " " : ""));
    result.tree = tree.str();
    result.distinctProducts = int(products.size());
    // Comes last, because the labels read above belong to the document; the result holds plain
    // copies.
    XCAFApp_Application::GetApplication()->Close(document);
    return result;
}

// The caller must hold root in an oxPointer. The folder object lives until readBack has returned,
// and the result no longer needs the file.
ReadBackResult saveAndReadBack(oxNode* root, const std::string& fileName = "model.stp")
{
    oxTestTempDir dir("step-read-back");
    const std::string path = dir.file(fileName);
    EXPECT_TRUE(readBackDriver().saveMeshes(objectList(root), path, nullptr, {}, false));
    return readBack(path);
}

// Returns a bare new node, which the caller must put into an oxPointer or attach to a parent.
// Nodes given the same definition are written as one product.
oxNode* readBackNode(const std::string& name, oxInstanceDefId* definition = nullptr)
{
    oxNode* node = new oxNode;
    node->SetName(name);
    if (definition)
        node->setMetadata(new oxInstanceMetaData(definition));
    return node;
}

TEST_F(MeshDriversTest, StepReadBackCarAndWheelInMillimetres)
{
    oxPointer<oxNode> car = readBackNode("Car");
    car->setMetadata(new oxWorldUnitsMetaData(0.001));
    oxXRefNode* wheel = new oxXRefNode;
    wheel->SetName("Wheel");
    wheel->setUtf8FilePath("parts/wheel.stp");
    // OpenCASCADE works in millimetres unless told otherwise. The file uses them too, so the 100
    // comes back unscaled; from a file in metres it would read as 100000.
    wheel->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(100, 0, 0));
    car->attachChild(wheel);

    const ReadBackResult result = saveAndReadBack(car.get());
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.checks, "");
    EXPECT_EQ(result.unknownTypes, std::set<std::string>());
    EXPECT_EQ(result.lengthUnit, "millimetre");
    EXPECT_EQ(result.tree, "Car{Wheel@100,0,0->Wheel}");
}

// Every entity the driver writes, with every kind of metadata value, is read
// as the entity OpenCASCADE knows, with the attribute count it expects: a
// missing or extra attribute in the shipped schema would show as a check.
TEST_F(MeshDriversTest, StepReadBackKnowsEveryWrittenEntity)
{
    oxPointer<oxNode> root = readBackNode("root");
    oxSemanticMetaData* semantic = new oxSemanticMetaData;
    oxVariantMapImpl inner;
    inner["b"] = oxVariant(int64_t(1));
    semantic->edit()["a"] = oxVariant(inner);
    semantic->edit()["c"] = oxVariant(2.5);
    semantic->edit()["flag"] = oxVariant(true);
    // An empty variant is written too, as the NULL_REPRESENTATION_ITEM looked for below.
    semantic->edit()["none"] = oxVariant();
    semantic->edit()["text"] = oxVariant("it's");
    oxVariant::oxVariantListImpl list;
    list.push_back(oxVariant(int64_t(1)));
    list.push_back(oxVariant("x"));
    semantic->edit()["list"] = oxVariant(list);
    semantic->edit()["empty list"] = oxVariant(oxVariant::oxVariantListImpl());
    // 365 days plus 1 h 2 min 3 s in milliseconds, so neither the year nor the time of day is that
    // of the epoch. LL is needed because 86400000 * 365 is 31,536,000,000, which does not fit in
    // 32 bits.
    semantic->edit()["when"] = oxVariant(oxVariant::DateTime{86400000LL * 365 + 3723000});
    root->setMetadata(semantic);
    oxNode* scaled = readBackNode("scaled");
    scaled->editLocalTransform(true).SetUniformScale(2.0f);
    root->attachChild(scaled);
    oxXRefNode* reference = new oxXRefNode;
    reference->SetName("ref");
    reference->setUtf8FilePath("sub/part.stp");
    root->attachChild(reference);

    oxTestTempDir dir("step-read-back");
    const std::string path = dir.file("entities.stp");
    ASSERT_TRUE(readBackDriver().saveMeshes(objectList(root.get()), path, nullptr, {}, false));
    const std::string text = readBytes(path);
    // Makes sure that these entities are in the file at all; otherwise a quiet read would say
    // nothing about them.
    for (const char* entity : {"BOOLEAN_REPRESENTATION_ITEM", "NULL_REPRESENTATION_ITEM", "CALENDAR_DATE", "LOCAL_TIME",
                               "DATE_TIME_REPRESENTATION_ITEM", "DESCRIPTIVE_REPRESENTATION_ITEM", "REPRESENTATION(",
                               "DOCUMENT_FILE", "ROLE_ASSOCIATION", "PRODUCT_CATEGORY_RELATIONSHIP"})
        EXPECT_NE(text.find(entity), std::string::npos) << entity;

    const ReadBackResult result = readBack(path);
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.lengthUnit, "metre");
    // OpenCASCADE 7.6 implements none of these four items; the only checks are
    // the four representations that hold one of them (c, flag, none, when).
    EXPECT_EQ(result.unknownTypes,
              (std::set<std::string>{"BOOLEAN_REPRESENTATION_ITEM", "DATE_TIME_REPRESENTATION_ITEM",
                                     "NULL_REPRESENTATION_ITEM", "REAL_REPRESENTATION_ITEM"}));
    int checks = 0, illegalItems = 0;
    for (size_t at = 0; (at = result.checks.find("Check:", at)) != std::string::npos; ++at)
        ++checks;
    const std::string illegal = "Type:REPRESENTATION\nParameter n0.1 (representation_item) : Entity has illegal type";
    for (size_t at = 0; (at = result.checks.find(illegal, at)) != std::string::npos; ++at)
        ++illegalItems;
    // The two counts are equal, so each check reported is the expected one about an item of
    // unknown type and no other kind hides among them.
    EXPECT_EQ(checks, 4) << result.checks;
    EXPECT_EQ(illegalItems, 4) << result.checks;
}

TEST_F(MeshDriversTest, StepReadBackGeneratedTreeKeepsNamesSharingAndPlacements)
{
    oxPointer<oxInstanceDefId> bolt = new oxInstanceDefId;
    oxPointer<oxNode> root = readBackNode("engine");
    root->setMetadata(new oxWorldUnitsMetaData(0.001));
    oxNode* block = readBackNode("block");
    block->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(100, 0, 0));
    root->attachChild(block);
    for (int i = 0; i < 3; ++i) {
        // The third bolt has no name: its occurrence reads NAUO_2, while the shared product keeps
        // the name of the first bolt.
        oxNode* b = readBackNode(i == 2 ? "" : "bolt" + std::to_string(i), bolt.get());
        b->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(0, 10.0f * float(i), 0));
        block->attachChild(b);
    }
    oxNode* head = readBackNode("head");
    head->attachChild(readBackNode("valve"));
    root->attachChild(head);

    const ReadBackResult result = saveAndReadBack(root.get());
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.checks, "");
    EXPECT_EQ(result.lengthUnit, "millimetre");
    EXPECT_EQ(result.tree, "engine{block@100,0,0->block{bolt0->bolt0 bolt1@0,10,0->bolt0 NAUO_2@0,20,0->bolt0} "
                           "head->head{valve->valve}}");
    // The products are engine, block, bolt0, head and valve; the occurrences are block, three
    // bolts, head and valve.
    EXPECT_EQ(result.distinctProducts, 5) << "the three bolts share one product";
    EXPECT_EQ(result.occurrences, 6);
}

// A root of sub-assemblies, each with placed instances of ten shared parts.
oxPointer<oxNode> readBackPlant(int groups, int perGroup)
{
    constexpr int kParts = 10;
    std::vector<oxPointer<oxInstanceDefId>> parts;
    for (int p = 0; p < kParts; ++p)
        parts.push_back(new oxInstanceDefId);
    oxPointer<oxNode> root = readBackNode("plant");
    root->setMetadata(new oxWorldUnitsMetaData(0.001));
    for (int g = 0; g < groups; ++g) {
        oxNode* group = readBackNode("group" + std::to_string(g));
        group->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(0, 0, float(g)));
        root->attachChild(group);
        for (int i = 0; i < perGroup; ++i) {
            oxNode* part = readBackNode("p" + std::to_string(i % kParts), parts[size_t(i % kParts)].get());
            part->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(float(i), 0, 0));
            group->attachChild(part);
        }
    }
    return root;
}

// The assembly as OpenCASCADE's document holds it: its transfer grows faster
// than the count of occurrences, so this one holds 2,000.
TEST_F(MeshDriversTest, StepReadBackSharedPartsInTheDocument)
{
    constexpr int kGroups = 20;
    constexpr int kPerGroup = 100;
    constexpr int kParts = 10;
    oxPointer<oxNode> root = readBackPlant(kGroups, kPerGroup);
    const ReadBackResult result = saveAndReadBack(root.get());
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.checks, "");
    EXPECT_EQ(result.distinctProducts, 1 + kGroups + kParts);
    EXPECT_EQ(result.occurrences, kGroups * kPerGroup + kGroups);
    EXPECT_NE(result.tree.find("group19@0,0,19->group19{p0->p0 p1@1,0,0->p1 "), std::string::npos);
    // 99 % 10 is 9, hence p9. The double brace closes the last group and the plant, so this
    // matches at the very end only.
    EXPECT_NE(result.tree.find(" p9@99,0,0->p9}}"), std::string::npos);
}

// 10k nodes, read as a model of entities: 10 sub-assemblies of 1000 placed
// instances of ten shared parts. (The benchmark reads back 100k nodes, which
// takes OpenCASCADE too long for a test.)
TEST_F(MeshDriversTest, StepReadBackTenThousandNodes)
{
    oxPointer<oxNode> root = readBackPlant(10, 1000);
    oxTestTempDir dir("step-read-back");
    const std::string path = dir.file("plant.stp");
    ASSERT_TRUE(readBackDriver().saveMeshes(objectList(root.get()), path, nullptr, {}, false));

    // This reader stops at the entities: without a transfer no shapes are built, which keeps ten
    // thousand nodes affordable.
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
    const Handle(Interface_InterfaceModel) model = reader.WS()->Model();
    EXPECT_TRUE(reader.WS()->ModelCheckList().IsEmpty(Standard_False));
    int occurrences = 0, farPoints = 0;
    std::set<const StepBasic_ProductDefinition*> related;
    std::map<std::string, int> names;
    for (int i = 1; i <= model->NbEntities(); ++i) {
        const Handle(Standard_Transient) entity = model->Value(i);
        if (const auto usage = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(entity)) {
            ++occurrences;
            // The pointers serve as identities; the model keeps the entities alive while the set
            // is in use.
            related.insert(usage->RelatedProductDefinition().get());
            ++names[usage->Name()->ToCString()];
        } else if (const auto point = Handle(StepGeom_CartesianPoint)::DownCast(entity)) {
            // The count of coordinates is tested first, so the third is not asked of a point that
            // has two. Comparing with == works because 999 and 0 are exact doubles and are written
            // in full.
            farPoints += point->NbCoordinates() == 3 && point->CoordinatesValue(1) == 999.0 &&
                         point->CoordinatesValue(2) == 0.0 && point->CoordinatesValue(3) == 0.0;
        }
    }
    EXPECT_EQ(occurrences, 10 * 1000 + 10);
    EXPECT_EQ(related.size(), 10u + 10u) << "the parts are shared";
    EXPECT_EQ(names["p3"], 10 * 100);
    EXPECT_EQ(names["group7"], 1);
    EXPECT_EQ(farPoints, 10) << "the last part of every group";
}

} // namespace
} // namespace ox::test
