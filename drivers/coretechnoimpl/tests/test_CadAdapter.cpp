/*
 * Drives the adapter class directly, with no driver above it: a test builds a small model, partly
 * through the adapter's create calls and partly through the CT classes of the kernel layer, then
 * reads it back through the adapter's getters or from a saved file. Both ways of writing reach one
 * store, so an id made by one is good for the other. STEP output is judged by OpenCASCADE's own
 * reader, so a mistake in the writer cannot hide behind the same mistake in the adapter's reader.
 * Mind the results: saveFile returns true when it fails and loadFile returns 0 when it succeeds,
 * while the create calls return true for success.
 */
#include "drivers/coretechnoimpl/oxCoreTechnoImplementation.h"

#include "platform/cadkernel/CT_BODY_IO.h"
#include "platform/cadkernel/CT_FACE_IO.h"
#include "platform/cadkernel/CT_HBRANCH_IO.h"
#include "platform/cadkernel/CT_HLEAF_IO.h"
#include "platform/cadkernel/CT_SHELL_IO.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <BRep_Tool.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <filesystem>

namespace ox::test {

namespace {

using AdapterId = oxCoreTechnoInterface::Id;

// Placement matrices hold the three axes in elements 0-2, 4-6 and 8-10 and the translation in
// 12-14, so a point is multiplied as a row from the left. This one leaves a child where its parent
// is.
constexpr double kAdapterIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A triangle in the XY plane at the origin, facing +Z.
constexpr float kTrianglePositions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// One normal per corner. They agree with the winding of the indices below: (1,0,0) cross (0,1,0)
// is (0,0,1).
constexpr float kTriangleNormals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
constexpr unsigned kTriangleIndices[3] = {0, 1, 2};

// The adapter over the kernel layer, with a model the test writes through it.
class CadAdapter : public testing::Test {
protected:
    // The kernel has to run before anything can be created. Parent 0 makes a component that stands
    // at the top of the model; root receives the component and rootInstance its placement. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(adapter.initializeKernel(folder.path().c_str()));
        ASSERT_TRUE(adapter.createComponent(0, root, rootInstance, kAdapterIdentity, "Root"));
    }
    // GoogleTest calls this even after a failed test body, so a test may leave its model loaded.
    // The model goes first, then the kernel that holds it.
    void TearDown() override
    {
        adapter.unloadModel();
        EXPECT_TRUE(adapter.shutdownKernel());
    }

    // Adds a branch under a parent and returns its id; parent 0 starts a tree of its own. The
    // check is an EXPECT because an ASSERT returns without a value and does not compile in a
    // function that has to return an id.
    AdapterId branch(AdapterId parent, const char* field, const char* type = "")
    {
        CT_OBJECT_ID id = 0;
        EXPECT_EQ(CT_HBRANCH_IO::Create(parent, CT_STR(field), CT_STR(type), id), IO_OK);
        return id;
    }

    // A triangle face; positions shifted by x.
    static CT_OBJECT_ID face(float x)
    {
        // face(2) has the corners (2,0,0), (3,0,0) and (2,1,0). Each triangle is one unit wide, so
        // callers that step x by 2 get faces that do not touch.
        const float positions[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
        CT_OBJECT_ID id = 0;
        EXPECT_EQ(
            CT_FACE_IO::Create(id, 3, 1, CT_TRUE, positions, kTriangleNormals, kTriangleIndices, nullptr, nullptr),
            IO_OK);
        return id;
    }

    // The document OpenCASCADE reads from a STEP file, with its colours;
    // the caller closes it.
    static void readStep(const std::string& path, Handle(TDocStd_Document) & document)
    {
        // The function returns nothing so that it can use ASSERT. Such a failure only leaves this
        // function, which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE before they
        // touch the document.
        XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
        STEPCAFControl_Reader reader;
        // Has to be chosen before Transfer, the step that carries shapes and colours into the
        // document.
        reader.SetColorMode(true);
        ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
        ASSERT_TRUE(reader.Transfer(document));
    }

    // Members are destroyed in reverse order, so the folder outlives the adapter whose kernel was
    // started on its path.
    oxTestTempDir folder{"cadadapter"};
    oxCoreTechnoImplementation adapter;
    AdapterId root = 0, rootInstance = 0;
};

} // namespace

// The head code comes from two integer leaves below the leader's HeadSymbol branch. Shape 0 gives
// 16 or 17 depending on the modifier, whereas shape 1 gives 18 with no modifier leaf at all. Shape
// 7 and a branch without leaves both give 0, and the call still reports success.
TEST_F(CadAdapter, LeaderHeadSymbolsByShapeAndModifier)
{
    struct Row {
        int shape, modifier; // -1: no such leaf
        int64_t code;
    };
    const Row rows[] = {{1, -1, 18}, {0, 1, 16}, {0, 2, 17}, {2, 1, 24},  {2, 2, 25}, {3, 0, 22},
                        {5, 0, 30},  {10, 2, 2}, {11, 0, 1}, {12, 1, 31}, {7, 0, 0},  {-1, -1, 0}};
    for (const Row& row : rows) {
        // A fresh leader for each row, so leaves written for one row cannot answer for the next.
        const AdapterId leader = branch(0, "", "MARKUP_LEADER");
        const AdapterId head = branch(leader, "HeadSymbol");
        if (row.shape >= 0)
            ASSERT_EQ(CT_HLEAF_IO::CreateInteger(head, CT_STR("ShapeType"), row.shape), IO_OK);
        if (row.modifier >= 0)
            ASSERT_EQ(CT_HLEAF_IO::CreateInteger(head, CT_STR("ShapeModifier"), row.modifier), IO_OK);
        // No row expects -5, so an output that the call left untouched is told apart from a 0 that
        // it wrote.
        int64_t code = -5;
        EXPECT_TRUE(adapter.getLeaderHeadSymbol(leader, code));
        EXPECT_EQ(code, row.code) << "shape " << row.shape << " modifier " << row.modifier;
    }
    int64_t code = -5;
    // A markup of another type is refused, yet the output is still set to 0 and does not keep the
    // caller's old value.
    EXPECT_FALSE(adapter.getLeaderHeadSymbol(branch(0, "", "MARKUP_TEXT"), code));
    EXPECT_EQ(code, 0);
}

// A dimension can show a value other than the measured one. FakeOption below MainValue says where
// it comes from: 1 takes the number in FakeValue, 2 the text below FakeValueString. The second
// half uses the same tree to check the generic access to nodes.
TEST_F(CadAdapter, DimensionFakeValuesAndTreeAccess)
{
    const AdapterId numeric = branch(0, "", "MARKUP_DIMENSION_DISTANCE");
    const AdapterId main = branch(branch(numeric, "DimensionProperties"), "MainValue");
    ASSERT_EQ(CT_HLEAF_IO::CreateInteger(main, CT_STR("FakeOption"), 1), IO_OK);
    // The number comes back as text with six decimals, so 12.5 reads "12.500000".
    ASSERT_EQ(CT_HLEAF_IO::CreateDouble(main, CT_STR("FakeValue"), 12.5), IO_OK);
    ASSERT_NE(adapter.getDimensionFakeValue(numeric), nullptr);
    EXPECT_STREQ(adapter.getDimensionFakeValue(numeric), "12.500000");

    // Found below other branches too, depth first.
    const AdapterId textual = branch(0, "", "MARKUP_DIMENSION_DIAMETER");
    // Here DimensionProperties sits one level further down, below Wrapper, so a lookup among the
    // direct children alone would miss it.
    const AdapterId deep = branch(branch(branch(textual, "Wrapper"), "DimensionProperties"), "MainValue");
    ASSERT_EQ(CT_HLEAF_IO::CreateInteger(deep, CT_STR("FakeOption"), 2), IO_OK);
    // The text lies three levels below MainValue and may hold markup. The tags are dropped and
    // what they enclose stays, so "A<b>1</b>" gives "A1".
    ASSERT_EQ(CT_HLEAF_IO::CreateString(branch(branch(deep, "FakeValueString"), "String"), CT_STR("Text"),
                                        CT_STR("A<b>1</b>")),
              IO_OK);
    EXPECT_STREQ(adapter.getDimensionFakeValue(textual), "A1");
    // A markup that is no dimension gives null and not an empty string, so callers have to test
    // the pointer before they read it.
    EXPECT_EQ(adapter.getDimensionFakeValue(branch(0, "", "MARKUP_TEXT")), nullptr);

    // Children keep the order of their creation: FakeOption is child 0 and FakeValue child 1. An
    // index past the end, such as 7, gives an empty name and not null.
    EXPECT_EQ(adapter.getBranchChildCount(main), 2);
    EXPECT_STREQ(adapter.getBranchFieldName(main, 1), "FakeValue");
    EXPECT_STREQ(adapter.getBranchFieldName(main, 7), "");
    AdapterId child = 0;
    ASSERT_TRUE(adapter.getBranchChild(main, 0, child));
    EXPECT_TRUE(adapter.isLeaf(child));
    EXPECT_STREQ(adapter.getNodeTypeName(child), "LEAFINTEGER");
    // The leaf holds the integer 1. Read as a real it gives 0.0 and read as a matrix it gives one
    // with 1 in element 5, as the identity has: a getter of the wrong kind answers with a neutral
    // value and does not convert.
    EXPECT_EQ(adapter.getIntegerLeaf(child), 1);
    EXPECT_EQ(adapter.getRealLeaf(child), 0.0);
    EXPECT_EQ(adapter.getMatrixLeaf(child)[5], 1.0);
    EXPECT_TRUE(adapter.isBranch(numeric));
    // MARKUP_DIMENSION_DISTANCE counts as a MARKUP_DIMENSION, but MARKUP_DIM, a name cut within a
    // word, does not match. Comparing only the leading letters would accept both.
    EXPECT_TRUE(adapter.isNodeOfType(numeric, "MARKUP_DIMENSION"));
    EXPECT_FALSE(adapter.isNodeOfType(numeric, "MARKUP_DIM"));
}

// An annotation may refer to faces or shells, but the adapter answers with the bodies that contain
// them. The kernel objects are therefore built from the bottom up, three faces into one shell and
// the shell into one body.
TEST_F(CadAdapter, ReferencedFacesBecomeTheirBody)
{
    const CT_OBJECT_ID faces[3] = {face(0), face(2), face(4)};
    CT_LIST_IO faceList({faces[0], faces[1], faces[2]});
    CT_OBJECT_ID shell = 0, body = 0;
    ASSERT_EQ(CT_SHELL_IO::Create(shell, faceList), IO_OK);
    CT_LIST_IO shells({shell});
    ASSERT_EQ(CT_BODY_IO::CreateFromShells(body, 11, shells), IO_OK);

    const AdapterId annotation = branch(0, "", "MARKUP_TEXT");
    // Five references go in and four ids come out. Each of the three faces and the shell turns
    // into the body, repeats included, and the instance, which is not part of any body, is left
    // out.
    for (CT_OBJECT_ID id : {faces[0], faces[1], faces[2], shell, rootInstance})
        ASSERT_EQ(CT_HBRANCH_IO::AddReferencedGeometry(annotation, id), IO_OK);
    // The result is a handle to a list that the caller reads item by item and then releases.
    // Handle 0 means that there is no list, and item 0 marks the end, so 0 cannot stand for an
    // object.
    const uint32_t list = adapter.getAnnotationGeometry(annotation);
    ASSERT_NE(list, 0u);
    std::vector<AdapterId> ids;
    for (AdapterId id = adapter.nextListItem(list); id != 0; id = adapter.nextListItem(list))
        ids.push_back(id);
    adapter.releaseList(list);
    EXPECT_EQ(ids, (std::vector<AdapterId>{body, body, body, body}));
    // An instance is not an annotation, so no list is opened and there is nothing to release.
    EXPECT_EQ(adapter.getAnnotationGeometry(rootInstance), 0u);
}

// The extension picks the writer, whatever its case. One model with a placed part, a material, an
// empty body and attributes goes through each row, so both writers meet the same content.
TEST_F(CadAdapter, SaveFileChoosesTheFormatByExtension)
{
    AdapterId part = 0, placed = 0;
    ASSERT_TRUE(adapter.createComponent(root, part, placed, kAdapterIdentity, "Part"));
    AdapterId material = 0;
    ASSERT_TRUE(adapter.defineMaterial(material, "Steel", Wm4::ColorRGB(1, 0, 0), Wm4::ColorRGB(0, 0, 0),
                                       Wm4::ColorRGB(0, 0, 0), 64, 1));
    ASSERT_TRUE(adapter.createBody(part, 3, kTrianglePositions, kTriangleNormals, 3, kTriangleIndices, material));
    // An empty mesh makes an empty body, which both writers pass over.
    ASSERT_TRUE(adapter.createBody(part, 0, nullptr, nullptr, 0, nullptr, 0));
    ASSERT_TRUE(adapter.setAttribute(placed, 11, oxVariant("Placed")));
    ASSERT_TRUE(adapter.addNamedAttribute(part, "Weight", oxVariant(2.5)));

    oxTestLogCapture log;
    // The fails column is compared with saveFile's result as it stands, since true means failure
    // there. A null in logged leaves the log unchecked for that row.
    struct Row {
        const char* file;
        AdapterId root;
        bool fails;
        const char* logged;
    };
    // The refusals have different causes: jt stops at its conversion settings, obj is no known
    // output format, wrong.ct is given the part where the top component is expected, and the last
    // path lies in a folder that does not exist and is not created by the save.
    const Row rows[] = {
        {"upper.STP", root, false, nullptr},
        {"store.ct", root, false, nullptr},
        {"open.jt", root, true, "CT SetConvertConfiguration error"},
        {"mesh.obj", root, true, "Unsupported output format obj"},
        {"wrong.ct", part, true, "CT save, wrong main object"},
        {"missing/folder.stp", root, true,
         "CT save fail with error 8: the writer refused the model or the file could not be written"},
    };
    for (const Row& row : rows) {
        // The log is emptied for each row, so a count of 1 below belongs to this save alone.
        log.clear();
        const std::string path = folder.file(row.file);
        EXPECT_EQ(adapter.saveFile(path.c_str(), row.root), row.fails) << row.file;
        // A refused save must leave no file behind either, not even an empty one.
        EXPECT_EQ(std::filesystem::exists(path), !row.fails) << row.file;
        if (row.logged)
            EXPECT_EQ(log.count(row.logged), 1) << row.file;
    }
    // A STEP file opens with this standard's number, so finding it shows that the capital
    // extension led to the STEP writer and not just to some file.
    EXPECT_NE(oxTestTempDir::read(folder.file("upper.STP")).find("ISO-10303-21"), std::string::npos);
}

// The ct format keeps object ids: after the load the main object equals the old root, and the note
// is reached by the id it had before the save.
TEST_F(CadAdapter, CtFileKeepsAttributesAndTreesAndRefusesDamage)
{
    ASSERT_TRUE(adapter.addNamedAttribute(root, "Weight", oxVariant(2.5)));
    const AdapterId note = branch(0, "", "MARKUP_TEXT");
    ASSERT_EQ(CT_HLEAF_IO::CreateString(note, CT_STR("Text"), CT_STR("kept")), IO_OK);
    const std::string path = folder.file("model.ct");
    ASSERT_FALSE(adapter.saveFile(path.c_str(), root));
    // Empties the model, so that what is read below can come only from the file.
    adapter.unloadModel();

    AdapterId main = 0;
    std::string message;
    ASSERT_EQ(adapter.loadFile(path.c_str(), main, adapter.getDefaultLoadFlags(), message), 0) << message;
    EXPECT_EQ(main, root);
    EXPECT_STREQ(adapter.getObjectName(main), "Root");
    // Selects an attribute of the object. The field getters below take no object id and read from
    // the attribute found last, so this call has to come first. Field 0 holds the name and field 1
    // the value.
    ASSERT_TRUE(adapter.searchAttribute(main, 6, 0));
    const char* key = nullptr;
    ASSERT_TRUE(adapter.getStringField(0, key));
    EXPECT_STREQ(key, "Weight");
    double weight = 0;
    ASSERT_TRUE(adapter.getRealField(1, weight));
    EXPECT_EQ(weight, 2.5);
    AdapterId leaf = 0;
    ASSERT_TRUE(adapter.getBranchChild(note, 0, leaf));
    EXPECT_STREQ(adapter.getStringLeaf(leaf), "kept");
    adapter.unloadModel();

    // Cut anywhere, the file is refused, never half read.
    const std::string bytes = oxTestTempDir::read(path);
    // The cuts go from the first few bytes up to a file that lacks just its last one, so even the
    // smallest loss at the end has to be noticed. Result 1 is the refusal.
    for (std::size_t length : {std::size_t(4), std::size_t(9), bytes.size() / 2, bytes.size() - 1}) {
        const std::string cut = folder.write("cut.ct", bytes.substr(0, length));
        EXPECT_EQ(adapter.loadFile(cut.c_str(), main, adapter.getDefaultLoadFlags(), message), 1) << length;
    }
}

TEST_F(CadAdapter, PlacementScaledPerAxisIsKeptAndWritten)
{
    // The first axis is (0,1,0) with length 1, the second (-2,0,0) with length 2 and the third
    // (0,0,3) with length 3. Divided by their lengths they give the rotation, so element 4 becomes
    // -2 / 2 = -1, and the lengths themselves become the diagonal of the scale.
    const double stretched[16] = {0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 3, 0, 5, 6, 7, 1};
    AdapterId part = 0, placed = 0;
    ASSERT_TRUE(adapter.createComponent(root, part, placed, stretched, "Stretched"));
    ASSERT_TRUE(adapter.createBody(part, 3, kTrianglePositions, kTriangleNormals, 3, kTriangleIndices, 0));

    double rotation[16], scale[16], translation[16];
    ASSERT_TRUE(adapter.getInstanceRotation(placed, rotation));
    ASSERT_TRUE(adapter.getInstanceScale(placed, scale));
    ASSERT_TRUE(adapter.getInstanceTranslation(placed, translation));
    EXPECT_EQ(rotation[1], 1.0);
    EXPECT_EQ(rotation[4], -1.0);
    EXPECT_EQ(scale[0], 1.0);
    EXPECT_EQ(scale[5], 2.0);
    EXPECT_EQ(scale[10], 3.0);
    EXPECT_EQ(translation[14], 7.0);

    // The third axis has length 0, so the matrix flattens space and cannot be split into a
    // rotation and a scale. The component is refused, and the save after it shows that the model
    // remains writable.
    const double flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    AdapterId unused = 0, unusedInstance = 0;
    EXPECT_FALSE(adapter.createComponent(root, unused, unusedInstance, flat, "Flat"));
    EXPECT_FALSE(adapter.saveFile(folder.file("stretched.stp").c_str(), root));
}

// STEP places by rigid motions only: a uniform scale (a Collada file's
// 0.01, a mirror's -1) or a scale per axis goes into the placed geometry,
// and OpenCASCADE reads the file back with every point where the model had
// it, and no shape beside the model.
TEST_F(CadAdapter, UniformlyScaledPlacementsAreWrittenInTheGeometry)
{
    // Edges of 100 become edges of 1 under the scale of a hundredth, so the results below stay
    // easy to check by hand.
    const float large[9] = {0, 0, 0, 100, 0, 0, 0, 100, 0};
    AdapterId paint = 0;
    ASSERT_TRUE(adapter.defineMaterial(paint, "", Wm4::ColorRGB(0.2f, 0.4f, 0.6f), Wm4::ColorRGB(0, 0, 0),
                                       Wm4::ColorRGB(0, 0, 0), 0, 1));
    // A hundredth, turned a quarter about Z and moved, over an assembly
    // whose part sits 100 along X.
    const double hundredth[16] = {0, 0.01, 0, 0, -0.01, 0, 0, 0, 0, 0, 0.01, 0, 5, 6, 7, 1};
    const double along[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    // Minus two on each axis doubles the size and mirrors through the origin. Such a matrix has a
    // negative determinant, so no rotation can stand in for it.
    const double mirror[16] = {-2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -2, 0, 0, 0, -10, 1};
    AdapterId board = 0, boardInstance = 0, body = 0, bodyInstance = 0, mirrored = 0, mirroredInstance = 0;
    ASSERT_TRUE(adapter.createComponent(root, board, boardInstance, hundredth, "Board"));
    ASSERT_TRUE(adapter.createComponent(board, body, bodyInstance, along, "Body"));
    ASSERT_TRUE(adapter.createBody(body, 3, large, kTriangleNormals, 3, kTriangleIndices, paint));
    ASSERT_TRUE(adapter.createComponent(root, mirrored, mirroredInstance, mirror, "Mirrored"));
    ASSERT_TRUE(adapter.createBody(mirrored, 3, kTrianglePositions, kTriangleNormals, 3, kTriangleIndices, 0));
    // A scale per axis, the same way: nothing of it is left aside.
    const double stretched[16] = {0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 3, 0, 5, 6, -20, 1};
    AdapterId stretch = 0, stretchInstance = 0;
    ASSERT_TRUE(adapter.createComponent(root, stretch, stretchInstance, stretched, "Stretched"));
    ASSERT_TRUE(adapter.createBody(stretch, 3, kTrianglePositions, kTriangleNormals, 3, kTriangleIndices, paint));

    const std::string path = folder.file("scaled.stp");
    ASSERT_FALSE(adapter.saveFile(path.c_str(), root));

    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    ASSERT_NO_FATAL_FAILURE(readStep(path, document));
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence free;
    shapes->GetFreeShapes(free);
    // Free shapes are those that no assembly uses. Just one means that the copies with scaled
    // geometry all hang below the root and none lies loose in the file.
    ASSERT_EQ(free.Length(), 1);
    std::vector<gp_Pnt> points;
    for (TopExp_Explorer vertex(XCAFDoc_ShapeTool::GetShape(free.Value(1)), TopAbs_VERTEX); vertex.More();
         vertex.Next())
        points.push_back(BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())));
    // The body's corner (100,0,0) sits at (200,0,0) in the board. The hundredth turns this into
    // (0,2,0) and moves it by (5,6,7), which gives (5,8,7). The mirror takes (1,0,0) to
    // (-2,0,-10), and the stretch takes (0,1,0) to (3,6,-20).
    const gp_Pnt expected[] = {{5, 7, 7},   {5, 8, 7},    {4, 7, 7},     {0, 0, -10},
                               {-2, 0, -10}, {0, -2, -10}, {5, 6, -20},  {5, 7, -20},
                               {3, 6, -20}};
    // This loop finds expected points that the file lacks, the next one points that should not be
    // there. The explorer may visit a shared vertex several times, so the two are compared as sets
    // and not by count.
    for (const gp_Pnt& p : expected)
        EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const gp_Pnt& q) { return q.Distance(p) < 1e-6; }))
            << p.X() << " " << p.Y() << " " << p.Z();
    for (const gp_Pnt& q : points)
        EXPECT_TRUE(std::any_of(std::begin(expected), std::end(expected),
                                [&](const gp_Pnt& p) { return q.Distance(p) < 1e-6; }))
            << q.X() << " " << q.Y() << " " << q.Z();
    TDF_LabelSequence colours;
    XCAFDoc_DocumentTool::ColorTool(document->Main())->GetColors(colours);
    bool painted = false;
    for (const TDF_Label& label : colours) {
        Quantity_Color colour;
        double r = 0, g = 0, b = 0;
        // Quantity_Color keeps linear values, so the sRGB ones have to be asked for to compare
        // with the numbers given to the material.
        if (XCAFDoc_DocumentTool::ColorTool(document->Main())->GetColor(label, colour))
            colour.Values(r, g, b, Quantity_TOC_sRGB);
        painted = painted || (std::abs(r - 0.2) < 0.01 && std::abs(g - 0.4) < 0.01 && std::abs(b - 0.6) < 0.01);
    }
    EXPECT_TRUE(painted);
    application->Close(document);
}

// A colour is written with its own digits, not rounded to 1/255: OpenCASCADE
// reads back what was given, and a STEP file read and written again keeps
// its numbers.
TEST_F(CadAdapter, ColoursKeepTheirDigitsThroughStepFiles)
{
    // 0.883 * 255 is 225.165. Rounded to 225 it would come back as 0.88235, off by 0.00065, far
    // more than the 1e-5 allowed below.
    const Wm4::ColorRGB given(0.883f, 0.1234f, 0.5f);
    // Adds one painted part to the current root, saves and unloads. Afterwards root and
    // rootInstance name nothing, so the caller needs a new root component before it calls this
    // again.
    const auto write = [&](const Wm4::ColorRGB& colour, const std::string& path) {
        AdapterId paint = 0, part = 0, placed = 0;
        EXPECT_TRUE(adapter.defineMaterial(paint, "paint", colour, Wm4::ColorRGB(0, 0, 0), Wm4::ColorRGB(0, 0, 0),
                                           0, 1));
        EXPECT_TRUE(adapter.createComponent(root, part, placed, kAdapterIdentity, "Part"));
        EXPECT_TRUE(adapter.createBody(part, 3, kTrianglePositions, kTriangleNormals, 3, kTriangleIndices, paint));
        EXPECT_FALSE(adapter.saveFile(path.c_str(), root));
        adapter.unloadModel();
    };
    const std::string first = folder.file("first.stp"), second = folder.file("second.stp");
    write(given, first);

    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    ASSERT_NO_FATAL_FAILURE(readStep(first, document));
    TDF_LabelSequence colours;
    Handle(XCAFDoc_ColorTool) colourTool = XCAFDoc_DocumentTool::ColorTool(document->Main());
    colourTool->GetColors(colours);
    ASSERT_GE(colours.Length(), 1);
    // Each colour in the file has to be the given one, so a default colour written beside it would
    // fail the test as well.
    for (const TDF_Label& label : colours) {
        Quantity_Color colour;
        ASSERT_TRUE(colourTool->GetColor(label, colour));
        double r = 0, g = 0, b = 0;
        colour.Values(r, g, b, Quantity_TOC_sRGB);
        EXPECT_NEAR(r, 0.883, 1e-5);
        EXPECT_NEAR(g, 0.1234, 1e-5);
        EXPECT_NEAR(b, 0.5, 1e-5);
    }
    application->Close(document);

    // Read here and written again, from the colour this viewer shows.
    AdapterId main = 0;
    std::string message;
    ASSERT_EQ(adapter.loadFile(first.c_str(), main, 0, message), 0) << message;
    Wm4::ColorRGB shown;
    // The colour has to be fetched while the model is loaded; shown is a copy that outlives the
    // unload below.
    ASSERT_TRUE(adapter.getIndexedColor(1, shown));
    EXPECT_NEAR(shown[0], 0.883f, 1e-6f);
    adapter.unloadModel();
    // Both write() and the unload above dropped the component made in SetUp.
    ASSERT_TRUE(adapter.createComponent(0, root, rootInstance, kAdapterIdentity, "Root"));
    write(shown, second);
    // Cuts out each colour entry from its keyword up to the semicolon. The position moves past the
    // semicolon after each entry, so the search goes forward, and an entry without an end stops
    // it.
    const auto colourLines = [](const std::string& text) {
        std::vector<std::string> lines;
        for (std::size_t at = text.find("COLOUR_RGB("); at != std::string::npos; at = text.find("COLOUR_RGB(", at)) {
            const std::size_t end = text.find(';', at);
            if (end == std::string::npos)
                break;
            lines.push_back(text.substr(at, end + 1 - at));
            at = end + 1;
        }
        return lines;
    };
    const std::vector<std::string> written = colourLines(oxTestTempDir::read(first));
    // Without this check two files with no colours at all would compare as equal.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(colourLines(oxTestTempDir::read(second)), written);
}

} // namespace ox::test
