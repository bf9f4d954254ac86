#include "platform/cadkernel/detail/CadStore.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <ShapeFix_Wire.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>

#include <algorithm>
#include <cmath>

namespace cadkernel {

Store& Store::Instance()
{
    static Store store;
    return store;
}

bool IsComponentType(CT_OBJECT_TYPE type)
{
    return type == CT_COMPONENT_TYPE || type == CT_PART_TYPE || type == CT_ASSEMBLY_TYPE;
}

Object* Store::find(CT_OBJECT_ID id)
{
    if (!loaded || id == 0 || id > objects.size())
        return nullptr;
    return &objects[id - 1];
}

CT_OBJECT_ID Store::add(CT_OBJECT_TYPE type)
{
    objects.emplace_back();
    objects.back().type = type;
    return CT_OBJECT_ID(objects.size());
}

void Store::beginModel()
{
    if (!loaded) {
        clearModel();
        loaded = true;
    }
}

CT_OBJECT_ID Store::create(CT_OBJECT_TYPE type)
{
    beginModel();
    return add(type);
}

std::array<uint8_t, 3> ToBytes(const Colour& colour)
{
    std::array<uint8_t, 3> bytes{};
    for (int i = 0; i < 3; ++i) {
        const float v = colour[std::size_t(i)];
        bytes[std::size_t(i)] = uint8_t(std::lround((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f));
    }
    return bytes;
}

Colour FromBytes(const uint8_t bytes[3])
{
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
}

int Store::addColor(const Colour& rgb)
{
    auto it = std::find(colors.begin(), colors.end(), rgb);
    if (it != colors.end())
        return int(it - colors.begin()) + 1;
    colors.push_back(rgb);
    return int(colors.size());
}

void Store::clearModel()
{
    loaded = false;
    mainObject = 0;
    // The store lives as long as the process: cleared lists would keep the
    // room of the largest model read for the rest of the session.
    std::vector<Object>().swap(objects);
    colors.clear();
    materials.clear();
    std::vector<MeshablePart>().swap(meshable);
    currentObject = 0;
    currentAttribute = -1;
    if (!converted.IsNull()) {
        XCAFApp_Application::GetApplication()->Close(converted);
        converted.Nullify();
    }
}

namespace {

// A face of a periodic surface whose edges' curves on it lie in different
// periods (a revolved pin tip bounded from -2 pi to 2 pi) gets no triangles:
// its wire's curves are brought into one period, in place, so the edges stay
// shared with the neighbouring faces. True when one was moved.
bool bringWiresIntoOnePeriod(const TopoDS_Face& face)
{
    bool moved = false;
    for (TopExp_Explorer wire(face, TopAbs_WIRE); wire.More(); wire.Next()) {
        ShapeFix_Wire fix(TopoDS::Wire(wire.Current()), face, Precision::Confusion());
        moved = fix.FixShifted() || moved;
    }
    return moved;
}

void meshPart(Store& store, MeshablePart& part)
{
    // Parameters changed since the last mesh, or the faces were cleaned in
    // part: no old triangles may be kept beside new ones.
    BRepTools::Clean(part.shape);
    const double sag = store.parameters.sag > 0 ? store.parameters.sag : 0.1;
    // An angle that divides an arc exactly (30 degrees: a rounded rim's
    // quarter circle in three) puts the arc on the mesher's rounding edge:
    // at the angle's own double some such arcs take a segment more than the
    // angle allows, and the faces along them more rows, up to half again as
    // many triangles, for no closer fit than the angle asks. A relative
    // hair above it, every arc gets the segments the angle allows.
    const double angle = (store.parameters.angle > 0 ? store.parameters.angle * M_PI / 180.0 : 0.5) * (1.0 + 1e-9);
    BRepMesh_IncrementalMesh mesher(part.shape, sag, false, angle, true);
    (void)mesher;
    part.meshed = true;
    part.copied = 0;
    for (CT_OBJECT_ID id : part.faces) {
        Object& face = store.objects[id - 1];
        TopLoc_Location location;
        face.copied = false;
        face.uncovered = face.face.IsNull() || BRep_Tool::Triangulation(face.face, location).IsNull();
        // Only the faces left uncovered are healed: the others' meshes stay.
        if (face.uncovered && !face.face.IsNull() && bringWiresIntoOnePeriod(face.face)) {
            BRepMesh_IncrementalMesh again(face.face, sag, false, angle, false);
            (void)again;
            face.uncovered = BRep_Tool::Triangulation(face.face, location).IsNull();
        }
    }
}

} // namespace

Handle(Poly_Triangulation) Store::triangles(Object& face, TopLoc_Location& location)
{
    if (face.face.IsNull())
        return Handle(Poly_Triangulation)();
    Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face.face, location);
    if (face.premeshed || face.part < 0 || std::size_t(face.part) >= meshable.size())
        return triangles;
    MeshablePart& part = meshable[std::size_t(face.part)];
    // A face without triangles in a meshed part lost them to another part
    // sharing its shape, which cleaned it: its own part meshes again.
    if (!part.meshed || (triangles.IsNull() && !face.uncovered)) {
        meshPart(*this, part);
        triangles = BRep_Tool::Triangulation(face.face, location);
    }
    return triangles;
}

void Store::copiedOut(Object& face)
{
    if (face.premeshed || face.copied || face.part < 0 || std::size_t(face.part) >= meshable.size())
        return;
    MeshablePart& part = meshable[std::size_t(face.part)];
    if (!part.meshed)
        return;
    face.copied = true;
    if (++part.copied < part.faces.size())
        return;
    BRepTools::Clean(part.shape);
    part.meshed = false;
}

void Store::forgetMeshes()
{
    for (MeshablePart& part : meshable)
        part.meshed = false;
}

} // namespace cadkernel
