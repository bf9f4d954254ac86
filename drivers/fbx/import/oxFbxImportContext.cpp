/*
 * Loads one model file into a scene graph: the importer fills an SDK scene, its axes are
 * converted, and a walk over the node tree builds a spatial for each node it keeps. importFile
 * drives this, while the SDK calls back for progress and for new meshes, finding the context
 * through the user pointer of the IO settings. convertNodeTree holds the stack of the walk,
 * convertNode chooses what a node becomes, and applyLocalTransform places it. The SDK objects last
 * until importFile returns; the out-of-core store is a member and outlives them.
 */
#include "drivers/fbx/import/oxFbxImportContext.h"

#include "drivers/fbx/oxFBXMeshDriver.h"
#include "drivers/fbx/store/oxFbxMesh.h"
#include "drivers/fbx/store/oxFbxPeripheral.h"
#include "platform/fbxsdk/FbxImporter.h"
#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxScene.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxDirUtils.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <filesystem>
#include <vector>

namespace ox {

namespace {

// Deletes the manager, and every SDK object with it, on every way out.
struct ManagerGuard {
    // A reference to the context's own member, so the null written after Destroy also keeps the
    // context's destructor from destroying the manager again.
    fbx::FbxManager*& manager;
    ~ManagerGuard()
    {
        if (manager)
            manager->Destroy();
        manager = nullptr;
    }
};

} // namespace

// Takes the place of the SDK's mesh constructor, so the importer's meshes are oxFbxMesh objects.
// The context comes from the manager's IO settings; without settings or user pointer the mesh is
// still made, only not announced.
fbx::FbxMesh* allocateOxFbxMesh(fbx::FbxManager& manager, const char* name, const fbx::FbxMesh*)
{
    auto* mesh = new oxFbxMesh(manager, name);
    mesh->SetObjectFlags(fbx::FbxObject::eInitialized, true);
    fbx::FbxIOSettings* settings = manager.GetIOSettings();
    auto* context = settings ? static_cast<oxFbxImportContext*>(settings->GetUserDataPtr()) : nullptr;
    if (context)
        context->onMeshCreated(mesh);
    return mesh;
}

oxFbxImportContext::oxFbxImportContext(oxFBXMeshDriver& driver, bool loadHiddenObjects)
    : mDriver(driver), mLoadHiddenObjects(loadHiddenObjects)
{}

oxFbxImportContext::~oxFbxImportContext()
{
    if (mManager)
        mManager->Destroy();
}

void oxFbxImportContext::setDefaultMaterial(oxMaterialState* material)
{
    mDefaultMaterial = material;
}

void oxFbxImportContext::onMeshCreated(fbx::FbxMesh* mesh)
{
    // A mesh is announced while still empty, so the one before it is unloaded, not the new one.
    // The last mesh has no successor and is left as it is.
    if (mLastMesh && mLastMesh->ContentIsLoaded())
        mLastMesh->ContentUnload();
    ++mMeshCount;
    mLastMesh = mesh;
}

bool oxFbxImportContext::cancelled() const
{
    return mNotifier && mNotifier->shouldCancel();
}

bool oxFbxImportContext::importProgressCallback(void* context, float percentage, const char*)
{
    auto* self = static_cast<oxFbxImportContext*>(context);
    if (!self->mNotifier)
        return true;
    // The importer reports a running total and the notifier takes increments: reports of 10 and
    // then 25 pass on 10 and 15. This is why importFile resets mLastProgress.
    self->mNotifier->incrementCurrentStepProgress(double(percentage - self->mLastProgress));
    self->mLastProgress = percentage;
    return !self->mNotifier->shouldCancel();
}

bool oxFbxImportContext::importFile(oxPointer<oxSpatial>& out, const std::string& utf8FileName,
                                    oxProgressNotifierInterface* notifier, oxMaterialState* defaultMaterial,
                                    std::string& error)
{
    mNotifier = notifier;
    mDefaultMaterial = defaultMaterial;
    mLastProgress = 0.0f;
    error.clear();

    mManager = fbx::FbxManager::Create();
    // Every return from here on destroys the manager, so the SDK pointers the context holds,
    // mScene among them, are good only until this method ends.
    ManagerGuard guard{mManager};
    const fbx::FbxClassId meshClass =
        mManager->Internal_RegisterFbxClass("oxFbxMesh", fbx::FbxMesh::ClassId, allocateOxFbxMesh);
    // Must come before the importer makes a mesh: one made earlier would be a plain FbxMesh that
    // onMeshCreated is not told of.
    mManager->Internal_OverrideFbxClass(fbx::FbxMesh::ClassId, allocateOxFbxMesh);
    (void)meshClass;
    fbx::FbxIOSettings* settings = fbx::FbxIOSettings::Create(mManager, "IOSRoot");
    mManager->SetIOSettings(settings);
    // allocateOxFbxMesh casts this pointer straight back to oxFbxImportContext, so nothing else
    // may be stored here.
    settings->SetUserDataPtr(this);

    oxProgressNotifierGroupCloser closer;
    if (mNotifier)
        mNotifier->beginStepGroup(1, 201.0, &closer);
    mFileFolder = oxStringUtils::ExtractFolder(utf8FileName);

    mPeripheral = std::make_unique<oxFbxPeripheral>(mDriver.getUtf8OutOfCoreFolder());
    const std::string base = oxStringUtils::ExtractFileBaseName(utf8FileName);
    mScene = fbx::FbxScene::Create(mManager, base.c_str());
    if (mDriver.usesOutOfCore()) {
        // Without its folder the store cannot take anything: the load fails
        // rather than quietly keeping everything in memory.
        if (!mPeripheral->isReady()) {
            error = "Fbx out-of-core store unavailable";
            return false;
        }
        mScene->SetPeripheral(mPeripheral.get());
    }

    fbx::FbxImporter* importer = fbx::FbxImporter::Create(mManager, "");
    importer->SetProgressCallback(importProgressCallback, this);
    // Deeper than a scene stream takes, the scene could not be kept in the
    // cache, and assimp's walks would exhaust the stack first.
    importer->SetMaxNodeLevels(oxBaseStream::kMaxNodeNesting);
    const bool initialized = importer->Initialize(utf8FileName.c_str(), -1, settings);
    const std::string& media = mDriver.getUtf8MediaFolder();
    if (!media.empty())
        importer->SetEmbeddingExtractionFolder(media.c_str());
    if (mNotifier)
        mNotifier->incrementCurrentStepProgress(1.0);
    if (!initialized)
        return false;

    const bool imported = importer->Import(mScene);
    // Only what the importer extracted goes; the folder and anything else in it stay.
    auto removeExtracted = [&] {
        for (const std::string& path : importer->GetExtractedFiles())
            (void)oxDirUtils::RemoveFileUtf8(path);
    };
    if (!imported) {
        error = "Fbx import error (" + std::to_string(int(importer->GetStatus().GetCode())) + ")";
        if (*importer->GetStatus().GetErrorString())
            error += std::string(" ") + importer->GetStatus().GetErrorString();
        removeExtracted();
        return false;
    }

    // Axis system: to Z up, right-handed.
    const fbx::FbxAxisSystem fileAxes = mScene->GetGlobalSettings().GetAxisSystem();
    int upSign = 1, frontSign = 1;
    // With the sign folded into the axis number one comparison covers axis and direction: Z
    // pointing down gives -eZAxis and takes the second branch below.
    const int up = int(fileAxes.GetUpVector(upSign)) * upSign;
    const int front = int(fileAxes.GetFrontVector(frontSign)) * frontSign;
    const bool leftHanded = fileAxes.GetCoorSystem() == fbx::FbxAxisSystem::eLeftHanded;
    using Axes = fbx::FbxAxisSystem;
    // Starting from the file's own axes, a Y-up file that fails the inner condition keeps its up
    // and front. If it is right-handed, target equals fileAxes and nothing is converted; if
    // left-handed, only the handedness changes.
    int targetUp = up, targetFront = front;
    if (up == Axes::eZAxis) {
        targetUp = Axes::eYAxis, targetFront = -Axes::eParityOdd;
    } else if (up == -Axes::eZAxis) {
        targetUp = Axes::eYAxis, targetFront = Axes::eParityOdd;
    } else if (up == Axes::eYAxis) {
        if (!leftHanded && front == Axes::eParityOdd)
            targetUp = Axes::eZAxis, targetFront = -Axes::eParityOdd;
    } else {
        targetUp = -Axes::eZAxis, targetFront = Axes::eParityEven;
    }
    const Axes target(targetUp, targetFront, Axes::eRightHanded);
    if (target != fileAxes || leftHanded)
        target.ConvertScene(mScene);

    ++mMeshCount;
    NodeWalkState top;
    // The walk starts with one untextured entry holding the default material, which nodes inherit
    // until one brings materials of its own.
    top.materials.push_back(oxFbxMaterialEntry{mDefaultMaterial, nullptr, {}});
    out = convertNodeTree(top, mScene->GetRootNode());
    // Textures are read from the extracted files during the walk, so the files can go only after
    // it.
    removeExtracted();
    if (mPeripheral->hasFailed() || mStoreFailed) {
        error = "Fbx out-of-core store error";
        out = nullptr;
        return false;
    }
    if (!out) {
        error = "Fail to parse Fbx scene";
        return false;
    }
    const fbx::FbxSystemUnit& unit = mScene->GetGlobalSettings().GetSystemUnit();
    // The SDK's scale factor is in centimetres per unit, and 0.01 makes it metres: inches, 2.54
    // with multiplier 1, give 0.0254.
    out->setMetadata(new oxWorldUnitsMetaData(unit.GetScaleFactor() * 0.01 * unit.GetMultiplier()));
    return true;
}

const char* oxFbxImportContext::attributeTypeText(int type)
{
    switch (type) {
    case 1: return "Null attribute";
    case 2: return "Marker attribute";
    case 3: return "Skeleton attribute";
    case 5: return "Nurbs attribute";
    case 6: return "Patch attribute";
    case 7: return "Camera attribute";
    case 8: return "Stereo Camera attribute";
    case 9: return "Camera Switcher attribute";
    case 10: return "Light attribute";
    case 11: return "Optical Reference attribute";
    case 12: return "Optical Marker attribute";
    case 13: return "Nurbs Curve attribute";
    case 14: return "Trim Nurbs Surface attribute";
    case 15: return "Boundary attribute";
    case 16: return "Nurbs surface attribute";
    case 17: return "Shape attribute";
    case 18: return "LOD group attribute";
    case 19: return "Subdiv attribute";
    case 20: return "Cached effect attribute";
    case 21: return "Line attribute";
    default: return "Unspecified attribute";
    }
}

oxPointer<oxSpatial> oxFbxImportContext::convertNodeTree(NodeWalkState state, fbx::FbxNode* node)
{
    // Depth first, children in order, the open nodes an explicit stack: the
    // tree nests as deep as a file may, and a frame a level of a recursion
    // through the conversion of one node would overflow the stack first.
    // Each node's children start from the state its own conversion left.
    struct Open {
        fbx::FbxNode* node;
        NodeWalkState childState;
        int next;
    };
    std::vector<Open> open;
    // Converts one node and pushes it if it is a group with children. A null result, as from a
    // skipped hidden node or a cancel, pushes nothing and so drops the whole subtree. The state is
    // taken by value: a node's materials reach its children but not its siblings.
    const auto convertOne = [&](fbx::FbxNode* source, NodeWalkState walk) -> oxPointer<oxSpatial> {
        if (!source || cancelled())
            return nullptr;
        oxPointer<oxSpatial> result = convertNode(source, walk);
        if (!result)
            return nullptr;
        applyLocalTransform(source, result.get());
        if (source->GetChildCount() > 0 && result->IsDerived(oxNode::TYPE)) {
            // Only results derived from oxNode become a parent, and the static_cast of
            // state.parent in convertNode relies on it.
            walk.parent = result;
            open.push_back({source, std::move(walk), 0});
        }
        return result;
    };
    oxPointer<oxSpatial> top = convertOne(node, std::move(state));
    while (!open.empty()) {
        Open& at = open.back();
        if (at.next == at.node->GetChildCount()) {
            open.pop_back();
            continue;
        }
        // The child is fetched and next advanced before convertOne runs, because its push_back may
        // reallocate the stack and leave at dangling. childState is copied into the parameter
        // before that too.
        fbx::FbxNode* child = at.node->GetChild(at.next++);
        (void)convertOne(child, at.childState);
    }
    return top;
}

oxPointer<oxSpatial> oxFbxImportContext::convertNode(fbx::FbxNode* node, NodeWalkState& state)
{
    // A visibility of 0.05 hides a node even when Show is set. If hidden objects are loaded, the
    // node is converted as usual and marked as culled at the end.
    const bool hidden = !node->Show.Get<bool>() || node->Visibility.Get<double>() < 0.1;
    if (hidden && !mLoadHiddenObjects)
        return nullptr;
    convertMaterials(node, state.materials);

    auto* parentNode = state.parent ? static_cast<oxNode*>(state.parent.get()) : nullptr;
    auto newGroup = [&]() -> oxPointer<oxSpatial> {
        if (!parentNode)
            return oxPointer<oxSpatial>(new oxScene);
        oxPointer<oxSpatial> group = new oxNode;
        parentNode->attachChild(group.get());
        return group;
    };
    fbx::FbxNodeAttribute* attribute = node->GetNodeAttribute();
    const int type = attribute ? int(attribute->GetAttributeType()) : 0;
    oxPointer<oxSpatial> result;
    if (type == 0 || type == 1) {
        result = newGroup();
    } else if (type == fbx::FbxNodeAttribute::eMesh) {
        // A childless mesh hangs straight from its parent, one with children gets a group to hold
        // both, and one at the root gets an oxScene.
        oxPointer<oxSpatial> holder;
        if (!parentNode)
            holder = new oxScene;
        else if (node->GetChildCount() == 0)
            holder = state.parent;
        else
            holder = newGroup();
        oxPointer<oxSpatial> component = convertMesh(static_cast<fbx::FbxMesh*>(attribute), state.materials);
        if (component && holder->IsDerived(oxNode::TYPE))
            static_cast<oxNode*>(holder.get())->attachChild(component.get());
        // For a childless mesh below the root the component itself is returned, and takes the
        // node's name and transform; it may be null. Otherwise the holder is returned even without
        // geometry, so the children are still walked.
        result = holder == state.parent ? component : holder;
    } else {
        mDriver.addError(3, attributeTypeText(type));
        // What hangs below a camera or a light (3DS files put objects under
        // their camera) is still part of the model: a plain group in the
        // node's place keeps it where the file puts it.
        if (node->GetChildCount() == 0)
            return nullptr;
        result = newGroup();
    }
    if (!result)
        return nullptr;
    importMetadata(node, result.get());
    result->setCullingMode(hidden ? oxSpatial::CULLING_HIDDEN : oxSpatial::CULLING_BY_BOUND);
    return result;
}

void oxFbxImportContext::applyLocalTransform(fbx::FbxNode* node, oxSpatial* spatial)
{
    if (*node->GetName())
        spatial->SetName(node->GetName());
    oxGenericTransformation<float>& local = spatial->editLocalTransform(false);
    local.MakeIdentity();
    const fbx::FbxAMatrix matrix = node->EvaluateLocalTransform(0.0);
    const fbx::FbxDouble3 t = matrix.GetT();
    fbx::FbxAMatrix rotation;
    // Rebuilt from the angles alone, so that the scale does not enter both the rotation and the
    // scale set below.
    rotation.SetR(matrix.GetR());
    const fbx::FbxDouble3 k = matrix.GetS();
    // The rotation part of the row-vector form, transposed for ours.
    Wm4::Matrix3<float> r;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r[row][column] = float(rotation.Get(column, row));
    local.SetRotate(r);
    if (t[0] != 0.0 || t[1] != 0.0 || t[2] != 0.0)
        local.SetTranslate(Wm4::Vector3<float>(float(t[0]), float(t[1]), float(t[2])));
    // Unit scale is left to the identity; (2, 2, 2) is set as uniform and (1, 2, 1) per axis. The
    // comparisons are exact.
    if (!(k[0] == 1.0 && k[1] == 1.0 && k[2] == 1.0)) {
        if (k[0] == k[1] && k[1] == k[2])
            local.SetUniformScale(float(k[0]));
        else
            local.SetScale(Wm4::Vector3<float>(float(k[0]), float(k[1]), float(k[2])));
    }
    spatial->setDirty(0, true, false);
}

} // namespace ox
