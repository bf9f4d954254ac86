#include "platform/cadkernel/detail/CadStore.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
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

int Store::addColor(const std::array<uint8_t, 3>& rgb)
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
    objects.clear();
    colors.clear();
    materials.clear();
    meshable.clear();
    meshed = false;
    currentObject = 0;
    currentAttribute = -1;
    if (!converted.IsNull()) {
        XCAFApp_Application::GetApplication()->Close(converted);
        converted.Nullify();
    }
}

void Store::ensureMeshed()
{
    if (meshed)
        return;
    meshed = true;
    if (meshable.empty())
        return;
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& shape : meshable)
        builder.Add(all, shape);
    // Parameters changed since the last mesh: the old triangles must not be kept.
    BRepTools::Clean(all);
    const double sag = parameters.sag > 0 ? parameters.sag : 0.1;
    const double angle = parameters.angle > 0 ? parameters.angle * M_PI / 180.0 : 0.5;
    BRepMesh_IncrementalMesh mesher(all, sag, false, angle, true);
    (void)mesher;
}

} // namespace cadkernel
