/*
 * Turns the store's component tree into an XCAF document and writes that document as STEP; it also
 * holds the helpers that set placements and wrap raw triangles as faces. ConvertToDocument must
 * succeed before WriteStep, since the document passes between them in store.converted. The builder
 * walks down from the root component, splitting each placement into a rigid part, which becomes a
 * reference's location, and a remainder, which is handed down and applied to the triangle corners.
 * Matrices come as 16 doubles, column by column, while gp_Mat and gp_Trsf take rows, hence the
 * index order 0, 4, 8.
 */
#include "platform/cadkernel/detail/CadStore.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TDataStd_Name.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_VisMaterial.hxx>
#include <XCAFDoc_VisMaterialTool.hxx>

#include <gp_Quaternion.hxx>

#include <algorithm>
#include <cmath>
#include <map>

namespace cadkernel {

bool MatrixToTrsf(const double m[16], gp_Trsf& trsf)
{
    // NaN compares false with everything, so it would slip through the determinant and tolerance
    // tests below.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    const gp_Mat linear(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
    // A matrix that flattens space has no inverse and no scale to take out. The bound is tiny so
    // that very small scales still pass: 1e-90 per axis gives 1e-270.
    if (std::abs(linear.Determinant()) < 1e-300)
        return false;
    // Filled apart from trsf, so a matrix that is turned down leaves the caller's transformation
    // as it was.
    gp_Trsf candidate;
    try {
        candidate.SetValues(m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14]);
    } catch (const Standard_Failure&) {
        return false;
    }
    // SetValues takes any matrix and keeps a uniform scale of it: only a
    // matrix that comes back unchanged is a rotation with uniform scale.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // Column 3 is the translation, so r = 0, c = 3 reads m[12]. The tolerance grows with
            // the value: about 1e-9 near 0 and 1e-6 near 1000. A scale of (1, 1, 2) fails here,
            // because its common scale is the cube root of 2, about 1.26.
            const double given = m[4 * c + r];
            if (std::abs(candidate.Value(r + 1, c + 1) - given) > 1e-9 * (1.0 + std::abs(given)))
                return false;
        }
    trsf = candidate;
    return true;
}

bool SetPlacement(Object& instance, const double m[16])
{
    instance.generalPlacement = false;
    if (MatrixToTrsf(m, instance.placement))
        return true;
    // MatrixToTrsf does not say why it refused, so the two tests are made again: a matrix that
    // passes them is usable but does not fit a gp_Trsf, such as a shear or a scale per axis.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    const gp_Mat linear(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
    if (std::abs(linear.Determinant()) < 1e-300)
        return false;
    instance.generalPlacement = true;
    std::copy(m, m + 16, instance.matrix.begin());
    // Beside a general matrix, placement holds the translation alone. Code that needs the full
    // placement has to look at generalPlacement first, as component() does.
    instance.placement = gp_Trsf();
    instance.placement.SetTranslation(gp_Vec(m[12], m[13], m[14]));
    return true;
}

// Indices count from 0 here and from 1 in Poly_Triangulation, so triangle 0, 1, 2 is stored as 1,
// 2, 3. Each index must be below vertexCount. The face gets no surface, just the triangulation.
TopoDS_Face MakeTriangleFace(const float* vertices, const float* normals, unsigned vertexCount, const unsigned* indices,
                             unsigned triangleCount)
{
    Handle(Poly_Triangulation) triangles = new Poly_Triangulation(int(vertexCount), int(triangleCount), false);
    for (unsigned v = 0; v < vertexCount; ++v)
        triangles->SetNode(int(v) + 1, gp_Pnt(vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]));
    for (unsigned t = 0; t < triangleCount; ++t)
        triangles->SetTriangle(int(t) + 1, Poly_Triangle(int(indices[3 * t]) + 1, int(indices[3 * t + 1]) + 1,
                                                         int(indices[3 * t + 2]) + 1));
    if (normals) {
        bool usable = true;
        // The squared length 1e-24 stands for a length of 1e-12. gp_Dir throws on a null vector,
        // so all normals are tested before any is stored; a NaN fails the comparison too.
        for (unsigned v = 0; v < vertexCount && usable; ++v)
            usable = gp_Vec(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]).SquareMagnitude() > 1e-24;
        // A null normal has no direction: the mesher's own normals replace them all.
        if (usable) {
            triangles->AddNormals();
            for (unsigned v = 0; v < vertexCount; ++v)
                triangles->SetNormal(int(v) + 1, gp_Dir(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]));
        }
    }
    TopoDS_Face face;
    BRep_Builder().MakeFace(face, triangles);
    return face;
}

namespace {

// The first attribute of the type whose first field holds a string wins; one with another kind of
// field is passed over. Without a match the text is empty, which callers take as no name.
std::string attributeText(const Object& object, CT_ATTRIB_TYPE type)
{
    for (const Attribute& attribute : object.attributes)
        if (attribute.type == type && !attribute.fields.empty() &&
            std::holds_alternative<std::string>(attribute.fields[0]))
            return std::get<std::string>(attribute.fields[0]);
    return std::string();
}

// Works as attributeText does, for integers. 0 can stand for none because material ids start at 1.
int attributeInteger(const Object& object, CT_ATTRIB_TYPE type)
{
    for (const Attribute& attribute : object.attributes)
        if (attribute.type == type && !attribute.fields.empty() && std::holds_alternative<int>(attribute.fields[0]))
            return std::get<int>(attribute.fields[0]);
    return 0;
}

// Display colours are sRGB, as the STEP file's COLOUR_RGB is: OpenCASCADE
// keeps linear RGB and writes the sRGB values back.
Quantity_Color toColor(const Colour& colour)
{
    return Quantity_Color(colour[0], colour[1], colour[2], Quantity_TOC_sRGB);
}

// Rebuilds components as XCAF labels: shared components once, placed by
// references; triangle bodies as sewn planar faces, since the STEP writer
// needs surfaces.
class DocumentBuilder {
public:
    DocumentBuilder(Store& store, const Handle(TDocStd_Document) & document)
        : mStore(store),
          mShapes(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
          mColors(XCAFDoc_DocumentTool::ColorTool(document->Main())),
          mMaterials(XCAFDoc_DocumentTool::VisMaterialTool(document->Main()))
    {}

    // linear: what the placements above hold beyond a rigid motion (a
    // scale, uniform or per axis, a mirror), which STEP cannot place (its
    // placements are rotations and offsets): it is taken into the
    // component's geometry and its own placements' offsets instead.
    bool component(CT_OBJECT_ID id, TDF_Label& label, const gp_Mat& linear = gp_Mat(1, 0, 0, 0, 1, 0, 0, 0, 1))
    {
        // The remainder is part of the key because it is baked into the geometry: a component used
        // at scale 1 and at scale 2 needs two labels, while two uses that differ just in rotation
        // or offset share one. The entries are compared exactly.
        const auto key = std::make_pair(id, entries(linear));
        auto known = mLabels.find(key);
        if (known != mLabels.end()) {
            label = known->second;
            return true;
        }
        const Object* object = mStore.find(id);
        if (!object || !IsComponentType(object->type))
            return false;
        std::vector<CT_OBJECT_ID> bodies, instances;
        // Children of other types, and ids the store does not know, are left out.
        for (CT_OBJECT_ID child : object->children) {
            const Object* c = mStore.find(child);
            if (c && c->type == CT_BODY_TYPE)
                bodies.push_back(child);
            else if (c && c->type == CT_INSTANCE_TYPE)
                instances.push_back(child);
        }
        const std::string name = attributeText(*object, CT_ATTRIB_NAME);
        if (instances.empty()) {
            label = part(bodies, name, linear);
        } else {
            // An assembly label starts empty and is filled by AddComponent. An assembly takes
            // references only, so bodies lying beside instances are wrapped in a part of their
            // own, placed without any movement.
            label = mShapes->NewShape();
            if (!bodies.empty()) {
                const TDF_Label own = part(bodies, name, linear);
                mShapes->AddComponent(label, own, TopLoc_Location());
            }
            for (CT_OBJECT_ID instanceId : instances) {
                const Object& instance = *mStore.find(instanceId);
                // The child's frame in this one's: the rigid part of it
                // places the child, the rest goes into the child.
                gp_Mat frame;
                gp_XYZ offset;
                if (instance.generalPlacement) {
                    const std::array<double, 16>& m = instance.matrix;
                    frame = gp_Mat(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
                    offset = gp_XYZ(m[12], m[13], m[14]);
                } else {
                    frame = instance.placement.VectorialPart();
                    offset = instance.placement.TranslationPart();
                }
                // A child's point x lands at linear * (frame * x + offset), which is (linear *
                // frame) * x + linear * offset. So both are multiplied, and the offset is scaled
                // even where the rotation is not touched: (5, 0, 0) below a scale of 2 becomes
                // (10, 0, 0).
                frame = linear * frame;
                offset = offset.Multiplied(linear);
                // The fallback for shears and scales per axis: no rotation in the reference, the
                // whole matrix into the child.
                gp_Mat rotation(1, 0, 0, 0, 1, 0, 0, 0, 1), rest = frame;
                // cbrt keeps the sign, so mirrors split as well. For a mirror in x, diag(-1, 1,
                // 1), the scale is -1; dividing by it leaves diag(1, -1, -1), a half turn about x,
                // and the child takes -1 on all axes.
                const double scale = std::cbrt(frame.Determinant());
                if (isRotation(frame / scale)) {
                    rotation = frame / scale;
                    rest = gp_Mat(scale, 0, 0, 0, scale, 0, 0, 0, scale);
                }
                gp_Trsf placement;
                placement.SetTransformation(gp_Quaternion(rotation), gp_Vec(offset));
                TDF_Label child;
                // The child's label must exist before a reference can point to it. A child that is
                // no component makes the whole conversion fail, and ConvertToDocument then closes
                // the document.
                if (!component(instance.child, child, rest))
                    return false;
                const TDF_Label reference = mShapes->AddComponent(label, child, TopLoc_Location(placement));
                // The name belongs to this reference, not to the shared component, so two
                // instances of one component can be named apart.
                std::string instanceName = attributeText(instance, CT_ATTRIB_ORIGINAL_NAME);
                if (instanceName.empty())
                    instanceName = attributeText(instance, CT_ATTRIB_NAME);
                if (!instanceName.empty())
                    TDataStd_Name::Set(reference, TCollection_ExtendedString(instanceName.c_str(), true));
            }
        }
        TDataStd_Name::Set(label, TCollection_ExtendedString(name.c_str(), true));
        mLabels.emplace(key, label);
        return true;
    }

private:
    static std::array<double, 9> entries(const gp_Mat& m)
    {
        return {m(1, 1), m(1, 2), m(1, 3), m(2, 1), m(2, 2), m(2, 3), m(3, 1), m(3, 2), m(3, 3)};
    }

    // The columns of a rotation are perpendicular and of length 1, so the transposed matrix times
    // the matrix gives the identity; the determinant's sign rules out mirrors, which pass that
    // test too.
    static bool isRotation(const gp_Mat& m)
    {
        const gp_Mat square = m.Transposed() * m;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c)
                if (std::abs(square(r, c) - (r == c ? 1.0 : 0.0)) > 1e-9)
                    return false;
        return m.Determinant() > 0;
    }

    TDF_Label part(const std::vector<CT_OBJECT_ID>& bodies, const std::string& name, const gp_Mat& linear)
    {
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        // Pairs each sewn shape with its body's material id; labels for them can be made only once
        // the compound has been added.
        std::vector<std::pair<TopoDS_Shape, int>> shapes;
        for (CT_OBJECT_ID bodyId : bodies) {
            const Object& body = *mStore.find(bodyId);
            TopoDS_Shape shape = bodyShape(body, linear);
            if (shape.IsNull())
                continue;
            builder.Add(compound, shape);
            shapes.emplace_back(shape, attributeInteger(body, CT_ATTRIB_MATERIALID));
        }
        // false keeps the compound one part; otherwise XCAF would break it up into an assembly
        // with a component per body.
        const TDF_Label label = mShapes->AddShape(compound, false);
        TDataStd_Name::Set(label, TCollection_ExtendedString(name.c_str(), true));
        for (const auto& [shape, materialId] : shapes) {
            if (materialId <= 0 || std::size_t(materialId) > mStore.materials.size())
                continue;
            // A lone body's material goes on the part itself; with several bodies each needs a
            // sub-shape label to carry its own.
            TDF_Label sub = shapes.size() == 1 ? label : mShapes->AddSubShape(label, shape);
            if (sub.IsNull())
                continue;
            mMaterials->SetShapeMaterial(sub, material(materialId));
            mColors->SetColor(sub, toColor(mStore.materials[std::size_t(materialId) - 1].diffuse), XCAFDoc_ColorSurf);
        }
        return label;
    }

    // Each material is added to the document once and then shared. The id must lie within the
    // store's table, which part() checks before calling.
    TDF_Label material(int id)
    {
        auto known = mMaterialLabels.find(id);
        if (known != mMaterialLabels.end())
            return known->second;
        const Material& source = mStore.materials[std::size_t(id) - 1];
        XCAFDoc_VisMaterialCommon common;
        common.IsDefined = true;
        common.DiffuseColor = toColor(source.diffuse);
        common.AmbientColor = toColor(source.ambient);
        common.SpecularColor = toColor(source.specular);
        common.Shininess = source.shininess;
        common.Transparency = source.transparency;
        Handle(XCAFDoc_VisMaterial) material = new XCAFDoc_VisMaterial();
        material->SetCommonMaterial(common);
        const TDF_Label label = mMaterials->AddMaterial(material, TCollection_AsciiString(source.name.c_str()));
        mMaterialLabels.emplace(id, label);
        return label;
    }

    TopoDS_Shape bodyShape(const Object& body, const gp_Mat& linear)
    {
        const bool mirrored = linear.Determinant() < 0;
        BRepBuilderAPI_Sewing sewing(1e-6);
        int faces = 0;
        for (CT_OBJECT_ID faceId : body.children) {
            const Object* face = mStore.find(faceId);
            if (!face || face->face.IsNull())
                continue;
            TopLoc_Location location;
            // Reads the triangles the face already carries and meshes nothing; a face without them
            // adds nothing to the body.
            Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face->face, location);
            if (triangles.IsNull())
                continue;
            const gp_Trsf& trsf = location.Transformation();
            for (int t = 1; t <= triangles->NbTriangles(); ++t) {
                int a = 0, b = 0, c = 0;
                triangles->Triangle(t).Get(a, b, c);
                const auto placed = [&](int node) {
                    return gp_Pnt(triangles->Node(node).Transformed(trsf).XYZ().Multiplied(linear));
                };
                // A mirror turns the faces inside out: their corners are
                // taken the other way round.
                const gp_Pnt pa = placed(a), pb = placed(mirrored ? c : b), pc = placed(mirrored ? b : c);
                // Measured after the scale was applied. Corners that coincide give an edge of no
                // length, so the triangle is dropped and the body goes on without it.
                if (pa.Distance(pb) < 1e-9 || pb.Distance(pc) < 1e-9 || pc.Distance(pa) < 1e-9)
                    continue;
                BRepBuilderAPI_MakePolygon polygon(pa, pb, pc, true);
                if (!polygon.IsDone())
                    continue;
                BRepBuilderAPI_MakeFace planar(polygon.Wire(), true);
                if (!planar.IsDone())
                    continue;
                sewing.Add(planar.Face());
                ++faces;
            }
        }
        // A null shape makes part() skip the body along with its material.
        if (faces == 0)
            return TopoDS_Shape();
        sewing.Perform();
        return sewing.SewedShape();
    }

    Store& mStore;
    Handle(XCAFDoc_ShapeTool) mShapes;
    Handle(XCAFDoc_ColorTool) mColors;
    Handle(XCAFDoc_VisMaterialTool) mMaterials;
    std::map<std::pair<CT_OBJECT_ID, std::array<double, 9>>, TDF_Label> mLabels;
    std::map<int, TDF_Label> mMaterialLabels;
};

} // namespace

CT_IO_ERROR ConvertToDocument(Store& store, CT_OBJECT_ID root)
{
    if (!store.find(root))
        return IO_ERROR_NOT_FOUND;
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    try {
        TDF_Label label;
        if (!DocumentBuilder(store, document).component(root, label)) {
            application->Close(document);
            return IO_ERROR_NOT_FOUND;
        }
        // Assembly labels were filled by reference, so their compounds are rebuilt from the
        // components once the tree is complete.
        XCAFDoc_DocumentTool::ShapeTool(document->Main())->UpdateAssemblies();
    } catch (const Standard_Failure&) {
        application->Close(document);
        return IO_ERROR;
    }
    // The earlier document is closed only now, so a conversion that fails leaves it in place.
    if (!store.converted.IsNull())
        application->Close(store.converted);
    store.converted = document;
    return IO_OK;
}

// The name and colour modes must be set before Transfer, which reads them. A Standard_Failure
// thrown in either step is reported as a write error.
CT_IO_ERROR WriteStep(Store& store, const std::string& path)
{
    STEPCAFControl_Writer writer;
    writer.SetNameMode(true);
    writer.SetColorMode(true);
    try {
        if (!writer.Transfer(store.converted, STEPControl_AsIs))
            return IO_ERROR_TRANSFER;
        if (writer.Write(path.c_str()) != IFSelect_RetDone)
            return IO_ERROR_WRITE;
    } catch (const Standard_Failure&) {
        return IO_ERROR_WRITE;
    }
    return IO_OK;
}

} // namespace cadkernel
