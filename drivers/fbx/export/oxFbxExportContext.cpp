/*
 * Copies a scene graph into an FBX SDK scene and writes it out as FBX or Collada. exportScene sets
 * up the manager, the settings and the scene, then exportNode walks the tree, picks an export
 * function for each child by its exact type and recurses into the node that function returns.
 * Meshes, materials, image files and metadata objects go through pointer-keyed caches, so what is
 * shared in the tree stays shared in the output. A false return, from a cancel or a failed setup,
 * travels back up to exportScene's caller. The destructor releases the SDK objects and the
 * temporary texture files.
 */
#include "drivers/fbx/export/oxFbxExportContext.h"

#include "drivers/fbx/oxFBXMeshDriver.h"
#include "drivers/fbx/store/oxFbxPeripheral.h"
#include "platform/fbxsdk/FbxFiles.h"
#include "platform/fbxsdk/FbxImporter.h"
#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxImageIOManager.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxDirUtils.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace ox {

namespace {

// Names given to the metadata objects made in exportMetadata. Each kind has one fixed name, so
// objects of the same kind differ by their properties and connections, not by name.
const char kComponentMetadata[] = "com.3dtrelk:componentmetadata";
const char kInstanceMetadata[] = "com.3dtrelk:instancemetadata";
const char kInstanceDefinition[] = "com.3dtrelk:instancedefinitionid";

// Counts the objects the visitor reports before the export starts, so that step() knows what share
// of the progress one object is worth.
class oxDBXSessionSaveVisitor : public oxSceneGraphVisitor::Functor {
public:
    void onObject(oxSpatial*) override { ++count; }
    int count = 0;
};

} // namespace

// The table is keyed by the address of the type object and looked up with the child's own type. A
// subclass is therefore not covered by its base's entry: a new node or geometry type needs its own
// line here, or exportNode passes over it and its children.
oxFbxExportContext::oxFbxExportContext(oxFBXMeshDriver& driver) : mDriver(driver)
{
    for (const oxRtti* type : {&oxNode::TYPE, &oxXRefNode::TYPE, &oxScene::TYPE})
        mTypeTable[type] = exportGroupNode;
    for (const oxRtti* type : {&oxGeometry::TYPE, &oxTriMesh::TYPE})
        mTypeTable[type] = exportGeometryNode;
    mTypeTable[&oxLine::TYPE] = exportLineNode;
}

// exportScene has several early returns and does no cleaning itself, so the release of the SDK
// objects and temporary images rests on this destructor.
oxFbxExportContext::~oxFbxExportContext()
{
    cleanUp();
}

// The SDK reports a running percentage while the notifier takes increments, so the difference from
// the last call is passed on: 10 followed by 25 adds 15. Returning false asks the SDK to stop the
// export.
bool oxFbxExportContext::exportProgressCallback(void* context, float percentage, const char*)
{
    auto* self = static_cast<oxFbxExportContext*>(context);
    // Without a notifier nobody can cancel, so the export is told to go on.
    if (!self->mNotifier)
        return true;
    self->mNotifier->incrementCurrentStepProgress(double(percentage - self->mLastProgress));
    self->mLastProgress = percentage;
    return !self->mNotifier->shouldCancel();
}

// Adds one object's share of the 100 units set aside for walking the tree: with 4 objects each
// call adds 25.
void oxFbxExportContext::step()
{
    if (mNotifier)
        mNotifier->incrementCurrentStepProgress(100.0 / double(std::max(mObjectCount, 1)));
}

// The image loop needs mImageFiles and so runs before that map is cleared. mKeptFiles is left
// alone, because it decides which files stay on disk.
void oxFbxExportContext::cleanUp()
{
    mComponentMetadataCache.clear();
    mInstanceDefinitionCache.clear();
    // The texture images of an FBX file are inside it now; Collada's stay.
    for (const auto& [image, path] : mImageFiles)
        if (std::find(mKeptFiles.begin(), mKeptFiles.end(), path) == mKeptFiles.end())
            (void)oxDirUtils::RemoveFileUtf8(path);
    mImageFiles.clear();
    mMeshCache.clear();
    mMaterialCache.clear();
    // Null when exportScene was never called. Destroying the manager also destroys the objects
    // created under it, which is why the caches of raw SDK pointers are emptied and mScene is
    // reset along with it.
    if (mManager)
        mManager->Destroy();
    mManager = nullptr;
    mScene = nullptr;
    // Released after the manager, because the scene may hold a plain pointer to the peripheral for
    // as long as it exists.
    mPeripheral.reset();
}

// Meant to run once per context: the caches hold objects that belong to the manager created here.
// Returns false on cancel, on a missing root node, or when the exporter cannot start or finish.
bool oxFbxExportContext::exportScene(oxSpatial* spatial, oxMaterialState* defaultMaterial,
                                     const std::string& fileName, const std::string& targetName,
                                     oxProgressNotifierInterface* notifier)
{
    mDefaultMaterial = defaultMaterial;
    mNotifier = notifier;
    // exportProgressCallback works with differences, so its starting point has to be zero.
    mLastProgress = 0.0f;
    mManager = fbx::FbxManager::Create();
    fbx::FbxIOSettings* settings = fbx::FbxIOSettings::Create(mManager, "IOSRoot");
    mManager->SetIOSettings(settings);
    // The embedding option puts the texture images inside an FBX file, which is what allows
    // cleanUp to delete the separate image files afterwards.
    for (const char* name : {"Export|AdvOptGrp|Fbx|Material", "Export|AdvOptGrp|Fbx|Texture",
                             "Export|AdvOptGrp|Fbx|EMBEDDED", "Export|AdvOptGrp|Fbx|Shape", "Export|AdvOptGrp|Collada"})
        settings->SetBoolProp(name, true);

    // The count must be known before the first step() call, since each step is a fraction of it.
    // The lower bound of 1 keeps the division valid for an empty count.
    oxDBXSessionSaveVisitor counter;
    oxSceneGraphVisitor(counter).apply(spatial);
    mObjectCount = std::max(counter.count, 1);
    if (mNotifier && mNotifier->shouldCancel())
        return false;

    // Declared outside the if so that it lives until exportScene returns, on the early returns as
    // well, and not just to the end of the if.
    oxProgressNotifierGroupCloser closer;
    // The 201 units are 100 from the step() calls, 1 once the exporter is initialized and 100 from
    // the SDK's own percentage.
    if (mNotifier)
        mNotifier->beginStepGroup(1, 201.0, &closer);
    mPeripheral = std::make_unique<oxFbxPeripheral>(mDriver.getUtf8OutOfCoreFolder());
    // The format is read from targetName because fileName is just the temporary name the bytes go
    // to. The flag later decides the axis handling, the texture folder and which image files are
    // kept.
    mCollada = oxStringUtils::ExtractFileExtension(targetName) == "dae";
    mOutputFolder = oxStringUtils::ExtractFolder(targetName);

    mScene = fbx::FbxScene::Create(mManager, oxStringUtils::ExtractFileBaseName(targetName).c_str());
    // The scene gets a plain pointer; mPeripheral remains the owner. Without this call the scene
    // keeps the SDK's default behaviour and the meshes are not sent to the driver's out-of-core
    // folder.
    if (mDriver.usesOutOfCore() && mPeripheral->isReady())
        mScene->SetPeripheral(mPeripheral.get());
    fbx::FbxNode* root = mScene->GetRootNode();
    if (!root)
        return false;
    // exportNode writes metadata and counts progress for children, not for the node it is given,
    // so both are done here for the top object.
    exportMetadata(*root, *spatial);
    step();
    if (!exportNode(*spatial, *root))
        return false;

    const oxWorldUnitsMetaData* units =
        static_cast<const oxWorldUnitsMetaData*>(spatial->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
    // FbxSystemUnit is measured in centimetres, hence the factor 100: a value of 0.0254 gives
    // 2.54, one inch, and 1.0 gives 100, one metre. A missing or zero unit falls back to
    // millimetres, as a zero scale would make no sense.
    if (units && units->getValue() != 0.0)
        mScene->GetGlobalSettings().SetSystemUnit(fbx::FbxSystemUnit(units->getValue() * 100.0, 1.0));
    else
        mScene->GetGlobalSettings().SetSystemUnit(fbx::FbxSystemUnit::mm);
    using Axes = fbx::FbxAxisSystem;
    const Axes target(mCollada ? Axes::eZAxis : -Axes::eZAxis, Axes::eParityOdd, Axes::eRightHanded);
    if (mCollada) {
        // The tree is Z up already, as the Collada file says it is: turning
        // it as if it were Y up would lay the model on its back.
        mScene->GetGlobalSettings().SetAxisSystem(target);
    } else {
        // ConvertScene changes the transforms of nodes that already exist, so it has to come after
        // the whole tree has been exported. SetAxisSystem in the other branch just records the
        // axes.
        target.ConvertScene(mScene);
    }

    fbx::FbxExporter* exporter = fbx::FbxExporter::Create(mManager, "");
    exporter->SetProgressCallback(exportProgressCallback, this);
    // The -1 lets the SDK choose the writer itself instead of naming a format by number.
    const bool initialized = exporter->Initialize(fileName.c_str(), -1, settings);
    if (mNotifier)
        mNotifier->incrementCurrentStepProgress(1.0);
    if (!initialized)
        return false;
    // assimp picks the format from the name; the temporary name keeps the target's format.
    return exporter->SetFileExportVersion("FBX201400", 0) && exporter->Export(mScene);
}

// Fills in visibility and the local transform of a node that already exists, then creates and
// fills the children. The caller has made the node and its metadata. False means the user
// cancelled; a child that cannot be exported is skipped and does not fail the export.
bool oxFbxExportContext::exportNode(oxSpatial& spatial, fbx::FbxNode& node)
{
    if (spatial.getCullingMode() == oxSpatial::CULLING_HIDDEN)
        node.Show.Set(false);
    const oxGenericTransformation<float>& local = spatial.getLocalTransform();
    // An FBX node stores rotation, translation and scaling separately, so the parts are copied
    // just when the transformation is made of a rotation and a scale.
    if (local.IsRSMatrix()) {
        fbx::FbxAMatrix rotation;
        const Wm4::Matrix3<float>& r = local.GetRotate();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation.Set(row, column, double(r[column][row]));
        // The indices are swapped above because FbxAMatrix multiplies row vectors, which makes its
        // rotation the transpose of the scene graph's. Without the swap each rotation would turn
        // the opposite way. GetR then gives Euler angles in degrees, the form LclRotation expects.
        node.LclRotation.Set(rotation.GetR());
        const Wm4::Vector3<float>& t = local.GetTranslate();
        node.LclTranslation.Set(fbx::FbxDouble3{t[0], t[1], t[2]});
        const Wm4::Vector3<float>& s = local.GetScale();
        node.LclScaling.Set(fbx::FbxDouble3{s[0], s[1], s[2]});
    }
    // Geometry and lines end the recursion here, with their transform already written.
    if (!spatial.IsDerived(oxNode::TYPE))
        return true;
    auto& group = static_cast<oxNode&>(spatial);
    for (int i = 0; i < group.getNbChildren(); ++i) {
        // Checked before each child, so a cancel takes effect between two objects and not in the
        // middle of one.
        if (mNotifier && mNotifier->shouldCancel())
            return false;
        oxSpatial* child = group.getChild(i);
        if (!child)
            continue;
        // Counted before the type lookup, so that children without an export function still move
        // the progress forward.
        step();
        const auto entry = mTypeTable.find(&child->GetType());
        if (entry == mTypeTable.end())
            continue;
        // A null result means the child had nothing to export. Its transform is then not written
        // and the loop moves on to the next sibling.
        fbx::FbxNode* childNode = entry->second(*this, node, *child);
        if (childNode && !exportNode(*child, *childNode))
            return false;
    }
    return true;
}

// Returns the new node so that exportNode can set its transform and descend into the group's
// children.
fbx::FbxNode* oxFbxExportContext::exportGroupNode(oxFbxExportContext& context, fbx::FbxNode& parent, oxSpatial& child)
{
    fbx::FbxNode* node = fbx::FbxNode::Create(&parent, child.GetName().c_str());
    context.exportMetadata(*node, child);
    parent.AddChild(node);
    return node;
}

// Builds the node, the mesh and the material for one geometry. The node joins its parent only
// after the mesh is known to exist, so a geometry without usable buffers leaves no empty node in
// the tree.
fbx::FbxNode* oxFbxExportContext::exportGeometryNode(oxFbxExportContext& context, fbx::FbxNode& parent,
                                                     oxSpatial& child)
{
    auto& geometry = static_cast<oxGeometry&>(child);
    fbx::FbxNode* node = fbx::FbxNode::Create(&parent, child.GetName().c_str());
    context.exportMetadata(*node, child);
    fbx::FbxMesh* mesh = context.exportMesh(geometry);
    if (!mesh)
        return nullptr;
    node->SetNodeAttribute(mesh);
    // This is the node's first material, the one that index 0 in the mesh's material element
    // refers to.
    if (fbx::FbxSurfacePhong* material =
            context.exportMaterial(geometry.editMaterialState(true), geometry.editTextureState(true)))
        node->AddMaterial(material);
    parent.AddChild(node);
    // Lets the SDK drop the mesh data from memory, through the peripheral if one was set. It comes
    // last because nothing after it in this method reads the mesh.
    mesh->ContentUnload();
    return node;
}

fbx::FbxNode* oxFbxExportContext::exportLineNode(oxFbxExportContext& context, fbx::FbxNode& parent, oxSpatial& child)
{
    auto& line = static_cast<oxLine&>(child);
    fbx::FbxNode* node = fbx::FbxNode::Create(&parent, child.GetName().c_str());
    context.exportMetadata(*node, child);
    oxVertexBuffer* vertices = line.getVertexBuffer();
    oxIndexBuffer* indices = line.getIndexBuffer();
    if (!vertices || !indices)
        return nullptr;
    // Both are created before the data pointers are tested, and they live until the method
    // returns.
    oxDataLoader keepVertices(vertices);
    oxDataLoader keepIndices(indices);
    if (!vertices->getDataByte() || !indices->getData())
        return nullptr;
    node->SetNodeAttribute(fbx::FbxNurbsCurve::Create(node, "Super name"));
    parent.AddChild(node);
    return node;
}

// Returns the mesh for a geometry, or null when a buffer or its data is absent. Geometries with
// the same material state, index buffer and vertex buffer get the same mesh, which keeps the name
// and metadata of the geometry that first created it.
fbx::FbxMesh* oxFbxExportContext::exportMesh(oxGeometry& geometry)
{
    oxVertexBuffer* vertices = geometry.getVertexBuffer();
    oxIndexBuffer* indices = geometry.getIndexBuffer();
    if (!vertices || !indices)
        return nullptr;
    const auto key = std::make_tuple(const_cast<oxMaterialState*>(geometry.getMaterialState()), indices, vertices);
    const auto cached = mMeshCache.find(key);
    if (cached != mMeshCache.end())
        return cached->second;
    // The loaders stay in scope to the end of the method, since positions, indices and the other
    // vertex channels are read through raw pointers down to the last loop.
    oxDataLoader keepVertices(vertices);
    oxDataLoader keepIndices(indices);
    if (!vertices->getDataByte() || !indices->rawData())
        return nullptr;

    fbx::FbxMesh* mesh = fbx::FbxMesh::Create(mScene, geometry.GetName().c_str());
    exportMetadata(*mesh, geometry);
    const int count = vertices->GetVertexQuantity();
    mesh->InitControlPoints(count);
    for (int v = 0; v < count; ++v) {
        const float* p = vertices->PositionTuple(v);
        mesh->SetControlPointAt(fbx::FbxVector4{p[0], p[1], p[2], 1.0}, v);
    }
    const int triangles = geometry.GetTriangleQuantity();
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    const int entries = indices->GetIndexQuantity();
    // A negative triangle count is raised to 0 before the cast, because as a size_t it would turn
    // into an enormous reservation.
    mesh->ReservePolygons(size_t(std::max(triangles, 0)), size_t(std::max(triangles, 0)) * 3);
    // The second condition stops at the last complete triple of indices. With 4 triangles
    // announced but 10 indices present, t runs from 0 to 2, as 3 * 3 + 2 = 11 is past the end.
    for (int t = 0; t < triangles && 3 * t + 2 < entries; ++t) {
        mesh->BeginPolygon(-1, -1, -1, true);
        // The buffer holds 16-bit or 32-bit indices, and reading it through the wrong accessor
        // would misplace each corner. The values index the control points set above, so vertex
        // order must not change between the two loops.
        for (int k = 0; k < 3; ++k)
            mesh->AddPolygon(wide ? indices->getData()[3 * t + k] : int(indices->GetShortData()[3 * t + k]), -1);
        mesh->EndPolygon();
    }

    const oxAttributes& layout = vertices->GetAttributes();
    // Finds the first layer that does not yet hold the given kind of element, and adds a layer
    // when each one has it. A layer has one slot per kind, so normals, tangents and the first UV
    // set can share layer 0, while a second UV set opens layer 1.
    auto layerWithout = [&](auto has) {
        for (int l = 0; l < mesh->GetLayerCount(); ++l)
            if (!has(*mesh->GetLayer(l)))
                return mesh->GetLayer(l);
        return mesh->GetLayer(mesh->CreateLayer());
    };
    // Makes an element with one vector per control point, stored directly, so entry v belongs to
    // vertex v. Normals, tangents and bitangents are built by this same code and differ only in
    // the tuple function passed in.
    auto vectors = [&](auto tuple) {
        auto* element = new fbx::FbxLayerElementNormal("");
        element->SetMappingMode(fbx::FbxLayerElement::eByControlPoint);
        element->SetReferenceMode(fbx::FbxLayerElement::eDirect);
        auto& values = element->GetDirectArray().values();
        values.resize(size_t(count));
        for (int v = 0; v < count; ++v) {
            const float* n = tuple(v);
            values[size_t(v)] = fbx::FbxVector4{n[0], n[1], n[2], 1.0};
        }
        return element;
    };
    if (layout.GetNormalChannels() == 3)
        layerWithout([](const fbx::FbxLayer& l) { return l.GetNormals() != nullptr; })
            ->SetNormals(vectors([&](int v) { return vertices->NormalTuple(v); }));
    if (layout.GetTangentChannels() == 3)
        layerWithout([](const fbx::FbxLayer& l) { return l.GetTangents() != nullptr; })
            ->SetTangents(vectors([&](int v) { return vertices->TangentTuple(v); }));
    if (layout.GetBitangentChannels() == 3)
        layerWithout([](const fbx::FbxLayer& l) { return l.GetBinormals() != nullptr; })
            ->SetBinormals(vectors([&](int v) { return vertices->BitangentTuple(v); }));
    for (int set = 0; set < layout.GetMaxSets(oxAttributes::CH_TCOORD); ++set) {
        // An FBX UV has two components, so sets of another width are left out. The names keep the
        // original set number: if set 1 is skipped, sets 0 and 2 are still called texture_0 and
        // texture_2, which exportMaterial depends on.
        if (layout.GetChannels(oxAttributes::CH_TCOORD, set) != 2)
            continue;
        auto* uv = new fbx::FbxLayerElementUV(("texture_" + std::to_string(set)).c_str());
        uv->SetMappingMode(fbx::FbxLayerElement::eByControlPoint);
        uv->SetReferenceMode(fbx::FbxLayerElement::eDirect);
        auto& values = uv->GetDirectArray().values();
        values.resize(size_t(count));
        for (int v = 0; v < count; ++v) {
            const float* t = vertices->TCoordTuple(set, v);
            values[size_t(v)] = fbx::FbxVector2{t[0], t[1]};
        }
        layerWithout([](const fbx::FbxLayer& l) { return l.GetUVs() != nullptr; })->SetUVs(uv);
    }
    // The whole mesh uses one material, so a single index 0 stands for all polygons and points to
    // the first material of the node that carries the mesh.
    auto* materials = new fbx::FbxLayerElementMaterial("");
    materials->SetMappingMode(fbx::FbxLayerElement::eAllSame);
    materials->SetReferenceMode(fbx::FbxLayerElement::eIndexToDirect);
    materials->GetIndexArray().Add(0);
    // A mesh without normals, tangents, bitangents or two-component UVs has no layer yet, and the
    // material element needs one.
    if (mesh->GetLayerCount() == 0)
        mesh->CreateLayer();
    mesh->GetLayer(0)->SetMaterials(materials);
    // Stored only after the mesh is complete. The null returns above are not remembered, so a
    // later geometry with the same buffers is tested again.
    mMeshCache[key] = mesh;
    return mesh;
}

// Returns one Phong material per pair of material state and texture state. The same material with
// other textures needs its own object, because the textures are connected to the material's
// diffuse property.
fbx::FbxSurfacePhong* oxFbxExportContext::exportMaterial(oxMaterialState* material, oxTextureState* textures)
{
    const auto key = std::make_pair(material, textures);
    const auto cached = mMaterialCache.find(key);
    if (cached != mMaterialCache.end())
        return cached->second;
    // The key above keeps the null pointer, so geometries without a material share one entry per
    // texture state. If there is no default either, the Phong object keeps the SDK's values but
    // can still receive textures.
    const oxMaterialState* source = material ? material : mDefaultMaterial.get();
    fbx::FbxSurfacePhong* phong = fbx::FbxSurfacePhong::Create(mScene, source ? source->GetName().c_str() : "");
    if (source) {
        phong->ShadingModel.Set(std::string("Phong"));
        const Wm4::ColorRGB& emissive = source->getEmissive();
        const Wm4::ColorRGB& diffuse = source->getDiffuse();
        phong->Emissive.Set(fbx::FbxDouble3{emissive[0], emissive[1], emissive[2]});
        phong->Diffuse.Set(fbx::FbxDouble3{diffuse[0], diffuse[1], diffuse[2]});
        // FBX stores transparency and the scene graph opacity: an alpha of 0.25 becomes a factor
        // of 0.75.
        phong->TransparencyFactor.Set(1.0 - double(source->getAlpha()));
        phong->Shininess.Set(double(source->getShininess()));
    }
    for (unsigned k = 0; textures && k < textures->getNbTexture(); ++k) {
        oxTexture* texture = textures->editTexture(k);
        // Only plain diffuse textures that have an image are exported, as the one target below is
        // the diffuse property.
        if (!texture || texture->getBaseTexType() != oxTexture::DIFFUSE || texture->getCompoundType() != 0 ||
            !texture->GetImage())
            continue;
        oxImage* image = texture->GetImage();
        // Files are shared per image, so two textures that use the same image with different
        // offsets or wrapping refer to one file.
        auto file = mImageFiles.find(image);
        if (file == mImageFiles.end()) {
            // Collada refers to its textures as separate files, so they go beside the target. FBX
            // images are temporary and go to the media folder if the driver has one.
            const std::string folder = !mCollada && !mDriver.getUtf8MediaFolder().empty()
                                           ? mDriver.getUtf8MediaFolder()
                                           : mOutputFolder;
            // The image name comes from the scene: it becomes one safe
            // component, and an existing file is never replaced.
            std::string path;
            for (int attempt = 0; attempt < 10000 && path.empty(); ++attempt) {
                // The counter rises on each attempt and carries on across images, so an image
                // named wood may try wood_3.png and then wood_4.png, and two images with the same
                // name do not collide.
                const std::string candidate = folder + "/" + fbx::safeFileComponent(image->GetName()) + "_" +
                                              std::to_string(mTextureCounter++) + ".png";
                const std::string system = oxStringUtils::convertCharset(candidate, oxStringUtils::CHARSET_UTF8,
                                                                          oxStringUtils::CHARSET_SYSTEM);
                // O_EXCL makes the existence test and the creation one step, so the name is
                // reserved before the image is written. A failure to open, for whatever reason,
                // moves on to the next number, up to 10000 attempts.
                const int fd = ::open(system.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (fd < 0)
                    continue;
                ::close(fd);
                // The writer fills the file just reserved. If it fails, the empty file is removed
                // and the loop ends, because another name would not help an image that cannot be
                // saved.
                if (oxIoManager::msInstance && oxIoManager::get().getImageIOManager().saveImage(*image, system))
                    path = candidate;
                else
                    ::unlink(system.c_str());
                break;
            }
            // An empty path is stored too and marks the image as failed, so other textures with
            // this image do not try to write it again.
            file = mImageFiles.emplace(image, path).first;
            if (mCollada && !path.empty())
                mKeptFiles.push_back(path);
        }
        if (file->second.empty())
            continue;
        fbx::FbxFileTexture* out = fbx::FbxFileTexture::Create(mScene, texture->GetName().c_str());
        out->SetFileName(file->second.c_str());
        out->SetTextureUse(fbx::FbxTexture::eStandard);
        out->SetMappingType(fbx::FbxTexture::eUV);
        out->SetMaterialUse(fbx::FbxFileTexture::eModelMaterial);
        out->SetSwapUV(false);
        out->SetTranslation(texture->GetUVOffset()[0], texture->GetUVOffset()[1]);
        out->SetScale(1.0, 1.0);
        out->SetRotation(0.0, 0.0, 0.0);
        // FBX knows just these two modes here, so each wrap type other than CLAMP becomes repeat,
        // separately for U and V.
        out->SetWrapMode(texture->GetWrapType(0) == oxTexture::CLAMP ? fbx::FbxTexture::eClamp : fbx::FbxTexture::eRepeat,
                         texture->GetWrapType(1) == oxTexture::CLAMP ? fbx::FbxTexture::eClamp : fbx::FbxTexture::eRepeat);
        // Must match the UV element names given in exportMesh. Texture channels count from 1 and
        // vertex sets from 0, so channel 1 uses texture_0.
        out->UVSet.Set("texture_" + std::to_string(texture->GetChannel() - 1));
        phong->Diffuse.ConnectSrcObject(out);
    }
    mMaterialCache[key] = phong;
    return phong;
}

// Writes one value as a user property of the matching FBX type. A map becomes one property per
// entry with the names joined by dots: size holding w and h gives size.w and size.h. An empty map
// writes nothing.
void oxFbxExportContext::writeVariantProperty(fbx::FbxObject& object, const std::string& name, const oxVariant& value)
{
    // The final true asks the SDK to reuse a property that already has this name, so a repeated
    // name replaces the value instead of adding a second property.
    auto create = [&](const fbx::FbxDataType& type) { return fbx::FbxProperty::Create(&object, type, name.c_str(), "", true); };
    switch (value.getType()) {
    case oxVariant::INTEGER: create(fbx::FbxLongLongDT).Set(value.toInteger()); break;
    case oxVariant::REAL: create(fbx::FbxDoubleDT).Set(value.toReal()); break;
    case oxVariant::STRING: create(fbx::FbxStringDT).Set(value.getString()); break;
    case oxVariant::BOOL: create(fbx::FbxBoolDT).Set(value.toBool()); break;
    case oxVariant::VEC2D: create(fbx::FbxDouble2DT).Set(fbx::FbxDouble2{value.getVec2d()[0], value.getVec2d()[1]}); break;
    case oxVariant::VEC3D: {
        const double* v = value.getVec3d();
        create(fbx::FbxDouble3DT).Set(fbx::FbxDouble3{v[0], v[1], v[2]});
        break;
    }
    case oxVariant::VEC4D: {
        const double* v = value.getVec4d();
        create(fbx::FbxDouble4DT).Set(fbx::FbxDouble4{v[0], v[1], v[2], v[3]});
        break;
    }
    case oxVariant::MAP:
        for (const auto& [key, entry] : value.getMap())
            writeVariantProperty(object, name + "." + key, entry);
        break;
    // Types without an FBX counterpart above are kept as text.
    default: create(fbx::FbxStringDT).Set(value.toString()); break;
    }
}

// Connects up to three metadata objects to a node or mesh: the component's values, the instance's
// values and a marker for the instance definition. mScene must exist, since the objects are
// created in it.
void oxFbxExportContext::exportMetadata(fbx::FbxObject& object, oxSpatial& spatial)
{
    std::vector<fbx::FbxObject*> sources;
    auto* semantic =
        static_cast<oxSemanticMetaData*>(spatial.findMetadata(oxSemanticMetaData::MetadataTypeId));
    if (semantic && semantic->get().begin() != semantic->get().end()) {
        // The reference is the map slot itself, so filling it also stores the result. Spatials
        // that share one semantic metadata object are connected to a single FBX object, and its
        // properties are written once.
        fbx::FbxObject*& cached = mComponentMetadataCache[semantic];
        if (!cached) {
            cached = fbx::FbxObjectMetaData::Create(mScene, kComponentMetadata);
            for (const auto& [name, value] : semantic->get())
                writeVariantProperty(*cached, name, value);
        }
        sources.push_back(cached);
    }
    auto* instance = static_cast<oxInstanceMetaData*>(spatial.findMetadata(oxInstanceMetaData::MetadataTypeId));
    if (instance && instance->getMd().begin() != instance->getMd().end()) {
        // Not cached: the values describe a single instance, so each call makes a new object.
        fbx::FbxObject* values = fbx::FbxObjectMetaData::Create(mScene, kInstanceMetadata);
        for (const auto& [name, value] : instance->getMd())
            writeVariantProperty(*values, name, value);
        sources.push_back(values);
    }
    // Tested apart from the values, so an instance with an empty map is still tied to its
    // definition. The object carries no properties; what matters is that objects with the same
    // definition id connect to the same one.
    if (instance) {
        fbx::FbxObject*& definition = mInstanceDefinitionCache[instance->getInstanceDefId()];
        if (!definition)
            definition = fbx::FbxObjectMetaData::Create(mScene, kInstanceDefinition);
        sources.push_back(definition);
    }
    for (fbx::FbxObject* source : sources)
        object.ConnectSrcObject(source);
}

} // namespace ox
