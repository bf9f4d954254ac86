#include "test_CadFileSupport.h"

#include "platform/cadkernel/CT_FACE_IO.h"
#include "platform/cadkernel/CT_KERNEL_IO.h"
#include "platform/cadkernel/CT_OBJECT_IO.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "system/testsupport/oxTestTempDir.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace ox::test {

namespace {

// A face's triangles as compared: its nodes in order, then each triangle's
// corners sorted (the winding is the tessellator's own concern), in order.
using MeshSignature = std::vector<double>;

constexpr double kSag = 0.1, kAngleDegrees = 30.0;
// The angle the kernel hands the mesher: a relative hair above the one asked
// for, off the rounding edge of the arcs it divides exactly.
constexpr double kMesherAngle = kAngleDegrees * M_PI / 180.0 * (1.0 + 1e-9);

// The reference: every part of the file meshed at once, as one compound, in
// the part's own frame.
std::vector<MeshSignature> wholeModelMeshes(const std::string& path)
{
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    std::vector<MeshSignature> meshes;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
        application->Close(document);
        return meshes;
    }
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence labels;
    shapes->GetShapes(labels);
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    std::vector<TopoDS_Shape> parts;
    for (const TDF_Label& label : labels)
        if (XCAFDoc_ShapeTool::IsSimpleShape(label) && !XCAFDoc_ShapeTool::IsAssembly(label))
            parts.push_back(XCAFDoc_ShapeTool::GetShape(label)), builder.Add(all, parts.back());
    BRepMesh_IncrementalMesh mesher(all, kSag, false, kMesherAngle, true);
    for (const TopoDS_Shape& part : parts)
        for (TopExp_Explorer faces(part, TopAbs_FACE); faces.More(); faces.Next()) {
            TopLoc_Location location;
            const Handle(Poly_Triangulation) triangles =
                BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
            MeshSignature signature;
            if (!triangles.IsNull()) {
                for (int i = 1; i <= triangles->NbNodes(); ++i) {
                    const gp_Pnt p = triangles->Node(i).Transformed(location.Transformation());
                    signature.insert(signature.end(), {p.X(), p.Y(), p.Z()});
                }
                for (int t = 1; t <= triangles->NbTriangles(); ++t) {
                    std::array<int, 3> corners{};
                    triangles->Triangle(t).Get(corners[0], corners[1], corners[2]);
                    std::sort(corners.begin(), corners.end());
                    for (int corner : corners)
                        signature.push_back(corner - 1);
                }
            }
            meshes.push_back(signature);
        }
    application->Close(document);
    return meshes;
}

MeshSignature kernelMesh(CT_OBJECT_ID face)
{
    unsigned vertexCount = 0, normalCount = 0, indexCount = 0;
    CT_TESS_DATA_TYPE vertexType = 0, uvType = 0, normalType = 0, indexType = 0;
    CT_LOGICAL flag = CT_FALSE;
    unsigned short value16 = 0;
    void *vertices = nullptr, *buffer2 = nullptr, *normals = nullptr, *buffer4 = nullptr, *buffer5 = nullptr,
         *indices = nullptr;
    MeshSignature signature;
    EXPECT_EQ(CT_FACE_IO::AskTesselation(face, vertexCount, normalCount, indexCount, vertexType, uvType, normalType,
                                         flag, value16, indexType, vertices, buffer2, normals, buffer4, buffer5,
                                         indices),
              IO_OK)
        << "face " << face;
    EXPECT_EQ(vertexType, CT_TESS_DOUBLE);
    if (vertexType != CT_TESS_DOUBLE)
        return signature;
    signature.assign(static_cast<const double*>(vertices), static_cast<const double*>(vertices) + 3 * vertexCount);
    const auto* corners = static_cast<const uint32_t*>(indices);
    for (unsigned t = 0; t < indexCount; t += 3) {
        std::array<uint32_t, 3> triangle{corners[t], corners[t + 1], corners[t + 2]};
        std::sort(triangle.begin(), triangle.end());
        signature.insert(signature.end(), triangle.begin(), triangle.end());
    }
    return signature;
}

// OpenCASCADE alone, as its own users mesh a STEP file: the plain reader's
// one shape, meshed once at the sag and angle, every face's triangles.
long occtTriangles(const std::string& path, double sag, double angleDegrees)
{
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
        return -1;
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    BRepMesh_IncrementalMesh mesher(shape, sag, false, angleDegrees * M_PI / 180.0, true);
    long triangles = 0;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        triangles += t.IsNull() ? 0 : t->NbTriangles();
    }
    return triangles;
}

} // namespace

// A ring rounded over a quarter of its tube (a disc's rounded rim, a bent
// lead's elbow) beside a holed cylinder, curved every way, so that the count
// follows the sag and the angle as OpenCASCADE reads them: an angle taken
// in the wrong unit, a relative sag, a face meshed twice or a body walked
// twice all change it. An angle that divides the quarter exactly (30, 45
// degrees) puts the rounding on the mesher's rounding edge, where the
// angle's own double gives up to half again as many triangles as a hair
// above it: the viewer's path (the driver over the adapter) gives
// OpenCASCADE's count for the angle off that edge.
TEST_F(CadFileTest, CurvedSolidsGetOpenCascadesOwnTriangleCount)
{
    oxTestTempDir folder("cad-mesh-count");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("curved.stp");
    const TopoDS_Shape torus =
        BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 6.0, 1.5, 0.0, M_PI / 2).Shape();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 0, 0), gp::DZ()), 4.0, 10.0).Shape();
    const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 0, -1), gp::DX()), 1.0, 12.0).Shape();
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, torus);
    builder.Add(both, BRepAlgoAPI_Cut(cylinder, hole).Shape());
    {
        STEPControl_Writer writer;
        ASSERT_EQ(writer.Transfer(both, STEPControl_AsIs), IFSelect_RetDone);
        ASSERT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
    }
    struct Row {
        const char* name;
        double sag, angleDegrees;
    };
    const Row rows[] = {
        {"the kernel's defaults", 0.1, 30.0},
        {"coarse sag", 0.5, 30.0},
        {"half a right angle", 0.1, 45.0},
        {"wide angle", 0.2, 60.0},
        {"an angle that divides no circle", 0.1, 37.0},
    };
    for (const Row& row : rows) {
        driver.setMaxFaceSag(row.sag);
        driver.setMaxFaceAngle(row.angleDegrees);
        ASSERT_TRUE(load(path)) << "case " << row.name << ": " << call.why();
        const long expected = occtTriangles(path, row.sag, row.angleDegrees * (1.0 + 1e-7));
        ASSERT_GT(expected, 0) << "case " << row.name;
        EXPECT_EQ(CountTriangles(static_cast<oxSpatial*>(objects[0].get())), expected)
            << "case " << row.name << " (at the angle's own double: " << occtTriangles(path, row.sag, row.angleDegrees)
            << ")";
    }
}

// Parts are meshed one at a time and their working mesh dropped once copied
// out: the triangles must be those of the whole model meshed at once, in any
// order the faces are asked for, and again once a part's mesh was dropped.
TEST_F(CadFileTest, PartByPartMeshesAreTheWholeModelsMeshes)
{
    std::vector<MeshSignature> expected = wholeModelMeshes(file("parts.stp"));
    ASSERT_GT(expected.size(), 12u);
    std::sort(expected.begin(), expected.end());

    oxCoreTechnoInterface* ct = getCoreTechnoInterface();
    ASSERT_NE(ct, nullptr);
    oxCoreTechnoInterface::Id main = 0;
    std::string message;
    ASSERT_EQ(ct->loadFile(file("parts.stp").c_str(), main, ct->getDefaultLoadFlags(), message), 0) << message;
    ASSERT_EQ(CT_KERNEL_IO::ChangeTesselationParameters(kSag, 0, kAngleDegrees, kSag, 0, kAngleDegrees, CT_FALSE,
                                                        CT_TESS_FLOAT, CT_TESS_FLOAT, CT_TESS_DOUBLE),
              IO_OK);
    std::vector<CT_OBJECT_ID> faces;
    CT_OBJECT_TYPE type = 0;
    for (CT_OBJECT_ID id = 1; CT_OBJECT_IO::AskType(id, type) == IO_OK; ++id)
        if (type == CT_FACE_TYPE)
            faces.push_back(id);

    // Walk order, then backwards: every part's mesh was dropped by then, and
    // the last part is meshed again first.
    struct Round {
        const char* name;
        std::vector<CT_OBJECT_ID> order;
    };
    std::vector<CT_OBJECT_ID> backwards(faces.rbegin(), faces.rend());
    const Round rounds[] = {{"walk order", faces}, {"backwards", backwards}};
    std::map<CT_OBJECT_ID, MeshSignature> first;
    for (const Round& round : rounds) {
        std::vector<MeshSignature> meshes;
        for (CT_OBJECT_ID face : round.order) {
            meshes.push_back(kernelMesh(face));
            if (!first.emplace(face, meshes.back()).second) {
                EXPECT_EQ(meshes.back(), first[face]) << "case " << round.name << ": face " << face;
            }
            EXPECT_EQ(CT_FACE_IO::CleanTesselation(face), IO_OK);
        }
        std::sort(meshes.begin(), meshes.end());
        EXPECT_EQ(meshes.size(), expected.size()) << "case " << round.name;
        EXPECT_TRUE(meshes == expected) << "case " << round.name;
    }
    ct->unloadModel();
}

} // namespace ox::test
