/*
 * Writes a scene graph to a file through the kernel: saveMeshes builds a temporary kernel model
 * from one root object, saves it and unloads it. buildCtSaveModelRecurse turns each spatial into a
 * new component, or into another instance of a component it already made, then descends into plain
 * nodes or writes a body for a triangle mesh. CTSaveCtx travels through the whole recursion and
 * remembers the definitions, materials and names used so far. A failure is passed up through every
 * level, so no file is written from a partial model.
 */
#include "drivers/coretechno/oxCaoMeshDriver.h"

#include "drivers/coretechno/oxCoreTechno.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include <cstring>

namespace ox {

namespace {

oxLogObject saveLog()
{
    return oxLogObject(oxLogType::DEBUG, "ct", oxLog::msInstance, nullptr);
}

// True when the name ends in "(digits)".
bool hasNumberSuffix(const std::string& name)
{
    if (name.empty() || name.back() != ')')
        return false;
    const std::size_t open = name.rfind('(', name.size() - 1);
    // For "Bolt(12)" open is 4 and the digits sit at 5 and 6. "Bolt()" has nothing between the
    // brackets and is refused here.
    if (open == std::string::npos || open + 1 == name.size() - 1)
        return false;
    for (std::size_t i = open + 1; i + 1 < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// The placement of the node as the kernel's 16 doubles, translation in 12 to 14.
void placementMatrix(const oxGenericTransformation<float>& local, double matrix[16])
{
    oxGenericTransformation<double> placement;
    const Wm4::Matrix3<float>& linear = local.GetMatrix();
    Wm4::Matrix3<double> converted;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            converted[r][c] = double(linear[r][c]);
    // A rotation-and-scale transform keeps its scale apart from the matrix, so the two are carried
    // over separately; any other transform has everything in its 3x3 matrix and gets no SetScale.
    if (local.IsRSMatrix())
        placement.SetRotate(converted);
    else
        placement.SetMatrix(converted);
    const Wm4::Vector3<float>& t = local.GetTranslate();
    placement.SetTranslate(Wm4::Vector3<double>(t[0], t[1], t[2]));
    if (local.IsRSMatrix()) {
        const Wm4::Vector3<float>& s = local.GetScale();
        placement.SetScale(Wm4::Vector3<double>(s[0], s[1], s[2]));
    }
    Wm4::Matrix4<double> homogeneous;
    placement.GetHomogeneous(homogeneous);
    std::memcpy(matrix, static_cast<const double*>(homogeneous), 16 * sizeof(double));
}

} // namespace

// Serves a single saveMeshes call: the ids belong to the model that call builds and mean nothing
// after unloadModel. positions, normals and indices are scratch arrays reused from mesh to mesh.
struct oxCaoMeshDriver::CTSaveCtx {
    // Id 0 marks a definition whose component does not exist yet.
    std::map<const oxInstanceDefId*, Id> definitions;
    std::map<const oxMaterialState*, Id> materials;
    std::vector<float> positions;
    std::vector<float> normals;
    // 16-bit index buffers widened: the kernel takes 32-bit indices only.
    std::vector<unsigned> indices;
    oxProgressNotifierInterface* progress = nullptr;
    std::map<std::string, int> names;

    // Bolt, Bolt(2), Bolt(3); a name that already ends in a number gets one more.
    std::string uniqueName(const std::string& name)
    {
        // The counter holds the next number to hand out. A first "Bolt(2)" becomes "Bolt(2)(2)",
        // because unchanged it would clash with the name given to a second "Bolt".
        auto [at, inserted] = names.emplace(name, 2);
        if (inserted && !hasNumberSuffix(name))
            return name;
        return name + "(" + std::to_string(at->second++) + ")";
    }
};

bool oxCaoMeshDriver::saveMeshes(const Objects&, oxIoDevice&, oxProgressNotifierInterface*, const oxVariantMapImpl&,
                                 bool)
{
    return false;
}

// Accepts exactly one root and no appending. mInterface points at the save interface for the
// duration of the call, since the recursion and writeSemanticMetadata go through it, and is put
// back before returning.
bool oxCaoMeshDriver::saveMeshes(const Objects& objects, const std::string& fileName,
                                 oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, bool append)
{
    if (append || objects.size() != 1)
        return false;
    const oxSpatial* root = oxStaticCast<oxSpatial>(objects[0].get());
    if (!root)
        return false;
    oxCoreTechnoInterface* ctInterface = getCoreTechnoInterface();
    if (!ctInterface)
        return false;
    oxCoreTechnoInterface* previous = mInterface;
    mInterface = ctInterface;
    CTSaveCtx ctx;
    ctx.progress = notifier;
    Id rootComponent = 0;
    bool saved = false;
    // The root gets parent id 0. saveFile's result is negated: a true value from it counts as a
    // failed save.
    if (buildCtSaveModelRecurse(root, rootComponent, 0, ctx))
        saved = !mInterface->saveFile(fileName.c_str(), rootComponent);
    // Also after a failed rebuild: a half-built model left in the kernel would
    // be written or walked by the next export or load.
    mInterface->unloadModel();
    mInterface = previous;
    return saved;
}

// On success componentId holds the component that stands for spatial, whether new or reused.
// Cancelling returns false just as an error does, and ends the export.
bool oxCaoMeshDriver::buildCtSaveModelRecurse(const oxSpatial* spatial, Id& componentId, Id parentId, CTSaveCtx& ctx)
{
    if (ctx.progress && ctx.progress->shouldCancel())
        return false;
    componentId = 0;
    const auto* instance =
        dynamic_cast<const oxInstanceMetaData*>(spatial->findMetadata(oxInstanceMetaData::MetadataTypeId));
    Id* definition = nullptr;
    bool newDefinition = false;
    if (instance && instance->getInstanceDefId()) {
        // Take two nodes with one definition id: the first inserts 0 and goes on to create, say,
        // component 7; the second finds 7 and needs only createInstance, so children, body and
        // semantic metadata are not written again. std::map keeps its elements in place, so the
        // pointer to the entry survives later inserts.
        auto [at, inserted] = ctx.definitions.emplace(instance->getInstanceDefId(), 0);
        definition = &at->second;
        newDefinition = inserted;
        componentId = at->second;
    }
    double matrix[16];
    placementMatrix(spatial->getLocalTransform(), matrix);

    Id instanceId = 0;
    if (componentId != 0) {
        if (!mInterface->createInstance(parentId, componentId, instanceId, matrix)) {
            saveLog() << "Fail to create instance";
            return false;
        }
    } else {
        const std::string name = ctx.uniqueName(spatial->GetName());
        if (!mInterface->createComponent(parentId, componentId, instanceId, matrix, name.c_str())) {
            saveLog() << "Fail to create component";
            return false;
        }
        if (definition && (newDefinition || *definition == 0))
            *definition = componentId;
        const auto* semantic =
            dynamic_cast<const oxSemanticMetaData*>(spatial->findMetadata(oxSemanticMetaData::MetadataTypeId));
        if (semantic && !writeSemanticMetadata(componentId, semantic->get())) {
            saveLog() << "Fail to declare metadata on component";
            return false;
        }
        if (spatial->IsExactly(oxNode::TYPE) || spatial->IsExactly(oxScene::TYPE)) {
            const auto* node = static_cast<const oxNode*>(spatial);
            for (int i = 0; i < node->getNbChildren(); ++i) {
                const oxSpatial* child = node->getChild(i);
                if (!child)
                    continue;
                Id childId = 0;
                if (!buildCtSaveModelRecurse(child, childId, componentId, ctx))
                    return false;
            }
        } else if (!spatial->IsDerived(oxTriMesh::TYPE)) {
            // Not an error: the component stays, with its placement and metadata but without a
            // body, and the export goes on.
            saveLog() << "oxCaoSaveMeshDriver unhandled spatial type " << spatial->GetType().GetName();
        } else {
            const auto* mesh = static_cast<const oxTriMesh*>(spatial);
            oxVertexBuffer* vertices = mesh->getVertexBuffer();
            oxIndexBuffer* indices = mesh->getIndexBuffer();
            if (vertices && indices) {
                Id materialId = 0;
                if (const oxMaterialState* material = mesh->getMaterialState()) {
                    // Looked up by address, not by values: a material object shared by many meshes
                    // is defined once, while equal but separate objects get an id each. A mesh
                    // without a material passes id 0.
                    auto known = ctx.materials.find(material);
                    if (known != ctx.materials.end()) {
                        materialId = known->second;
                    } else {
                        if (!mInterface->defineMaterial(materialId, material->GetName().c_str(), material->getDiffuse(),
                                                        material->getAmbient(), material->getSpecular(),
                                                        material->getShininess(), material->getAlpha())) {
                            saveLog() << "Fail to create material";
                            return false;
                        }
                        ctx.materials.emplace(material, materialId);
                    }
                }
                // Residency is tested only after both loaders exist, and they stay in scope until
                // the body has been created from the data.
                oxDataLoader vertexLoader(vertices);
                oxDataLoader indexLoader(indices);
                if (!vertices->isCPUResident() || !indices->isCPUResident()) {
                    // No body from buffers that are not there: the kernel
                    // would read whatever the scratch buffers last held.
                    oxLogObject(oxLogType::CRITICAL, "ct", oxLog::msInstance, nullptr)
                        << "Fail to retrieve geometry data";
                    return false;
                }
                const oxAttributes& layout = vertices->GetAttributes();
                const int count = vertices->GetVertexQuantity();
                const int stride = layout.GetChannelQuantityByte();
                const char* data = vertices->getDataByte();
                // assign and not resize: when the layout has no normals the zeros are what the
                // kernel gets, instead of normals left over from the previous mesh.
                ctx.positions.assign(3 * std::size_t(count), 0.0f);
                ctx.normals.assign(3 * std::size_t(count), 0.0f);
                for (int v = 0; v < count; ++v) {
                    // Vertices are interleaved. With a stride of 24 bytes, vertex 2 starts at byte
                    // 48 and fills floats 6 to 8 of each scratch array.
                    const char* at = data + std::size_t(v) * std::size_t(stride);
                    std::memcpy(&ctx.positions[3 * std::size_t(v)], at + layout.GetPositionOffsetByte(),
                                3 * sizeof(float));
                    if (layout.HasNormal())
                        std::memcpy(&ctx.normals[3 * std::size_t(v)], at + layout.GetNormalOffsetByte(),
                                    3 * sizeof(float));
                }
                const int indexCount = indices->GetIndexQuantity();
                ctx.indices.resize(std::size_t(indexCount));
                if (indexCount == 0) {
                    // Nothing to copy, and no array to copy from.
                } else if (indices->GetIndexType() == oxIndexBuffer::IBT_32) {
                    std::memcpy(ctx.indices.data(), indices->getData(), std::size_t(indexCount) * sizeof(unsigned));
                } else {
                    const uint16_t* shortData = indices->GetShortData();
                    for (int i = 0; i < indexCount; ++i)
                        ctx.indices[std::size_t(i)] = shortData[i];
                }
                if (!mInterface->createBody(componentId, unsigned(count), ctx.positions.data(), ctx.normals.data(),
                                            unsigned(indexCount), ctx.indices.data(), materialId)) {
                    saveLog() << "Fail to create body";
                    return false;
                }
            }
        }
    }
    // Reached for new and reused components alike. The values go to the instance if the kernel
    // made one, otherwise to the component.
    if (instance && !instance->getMd().empty() &&
        !writeSemanticMetadata(instanceId ? instanceId : componentId, instance->getMd())) {
        saveLog() << "Fail to declare metadata on instance";
        return false;
    }
    // uniqueName may have numbered the component's name, so the node's own name goes on the
    // instance. This comes after the metadata, which can carry kind 11 too, and a failure here
    // does not fail the export.
    if (instanceId)
        (void)mInterface->setAttribute(instanceId, 11, oxVariant(spatial->GetName()));
    return true;
}

// Works in two passes on a flattened copy, so values itself is not changed. Entries whose key is
// the kernel's name of a one-field kind are set as that attribute; the remainder become named
// attributes. The kinds listed are the ones kKindsToRead marks as Single, so values loaded that
// way go back under the same kind.
bool oxCaoMeshDriver::writeSemanticMetadata(Id id, const oxVariantMapImpl& values)
{
    oxVariantMapImpl flat;
    values.toFlattenMap(flat, '/');
    for (int kind : {4, 0, 11, 10, 12, 13}) {
        uint16_t fieldCount = 0;
        const char* kindName = nullptr;
        if (!mInterface->getAttributeDefinition(kind, fieldCount, kindName) || fieldCount != 1 || !kindName)
            continue;
        auto entry = flat.find(std::string(kindName));
        if (entry == flat.end())
            continue;
        (void)mInterface->setAttribute(id, kind, entry->second);
        // Without the erase the second pass would write the value again as a named attribute.
        flat.erase(entry);
    }
    for (const auto& [key, value] : flat) {
        bool ok = true;
        if (value.getType() == oxVariant::MAP) {
            ok = false;
        } else if (value.getType() == oxVariant::LIST) {
            // A list becomes one named attribute per element, all under the same key; an empty
            // list writes nothing and still succeeds. A map, here or at the top level, cannot be
            // written and fails the save.
            for (const oxVariant& element : value.getList()) {
                ok = element.getType() != oxVariant::MAP && mInterface->addNamedAttribute(id, key, element);
                if (!ok)
                    break;
            }
        } else {
            ok = mInterface->addNamedAttribute(id, key, value);
        }
        if (!ok) {
            saveLog() << "Fail to declare variant metadata";
            return false;
        }
    }
    return true;
}

} // namespace ox
