#pragma once

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxVariant.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ox::fbx {
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxObject;
class FbxScene;
class FbxSurfacePhong;
} // namespace ox::fbx

namespace ox {

class oxFBXMeshDriver;
class oxFbxPeripheral;
class oxGeometry;
class oxImage;
class oxIndexBuffer;
class oxInstanceDefId;
class oxMaterialState;
class oxProgressNotifierInterface;
class oxRtti;
class oxSemanticMetaData;
class oxSpatial;
class oxTextureState;
class oxVertexBuffer;

// The state of one save: the SDK scene mirroring the tree, and the caches
// that keep shared meshes, materials, images and metadata shared.
class oxFbxExportContext {
public:
    explicit oxFbxExportContext(oxFBXMeshDriver& driver);
    ~oxFbxExportContext();
    oxFbxExportContext(const oxFbxExportContext&) = delete;
    oxFbxExportContext& operator=(const oxFbxExportContext&) = delete;

    // fileName is where the bytes go (a temporary name); targetName the
    // name the file will have, whose folder takes Collada's textures.
    [[nodiscard]] bool exportScene(oxSpatial* spatial, oxMaterialState* defaultMaterial, const std::string& fileName,
                                   const std::string& targetName, oxProgressNotifierInterface* notifier);
    // Texture files that stay with the saved file (Collada's); the others are
    // gone when exportScene returns.
    const std::vector<std::string>& keptTextureFiles() const { return mKeptFiles; }
    static bool exportProgressCallback(void* context, float percentage, const char* status);

private:
    using ExportFunction = fbx::FbxNode* (*)(oxFbxExportContext&, fbx::FbxNode& parent, oxSpatial& child);
    static fbx::FbxNode* exportGroupNode(oxFbxExportContext& context, fbx::FbxNode& parent, oxSpatial& child);
    static fbx::FbxNode* exportGeometryNode(oxFbxExportContext& context, fbx::FbxNode& parent, oxSpatial& child);
    static fbx::FbxNode* exportLineNode(oxFbxExportContext& context, fbx::FbxNode& parent, oxSpatial& child);

    bool exportNode(oxSpatial& spatial, fbx::FbxNode& node);
    fbx::FbxMesh* exportMesh(oxGeometry& geometry);
    fbx::FbxSurfacePhong* exportMaterial(oxMaterialState* material, oxTextureState* textures);
    void exportMetadata(fbx::FbxObject& object, oxSpatial& spatial);
    void writeVariantProperty(fbx::FbxObject& object, const std::string& name, const oxVariant& value);
    void cleanUp();
    void step();

    oxProgressNotifierInterface* mNotifier = nullptr;
    oxFBXMeshDriver& mDriver;
    fbx::FbxManager* mManager = nullptr;
    fbx::FbxScene* mScene = nullptr;
    int mObjectCount = 1;
    int mTextureCounter = 0;
    oxPointer<oxMaterialState> mDefaultMaterial;
    std::map<const oxRtti*, ExportFunction> mTypeTable;
    std::map<std::tuple<oxMaterialState*, oxIndexBuffer*, oxVertexBuffer*>, fbx::FbxMesh*> mMeshCache;
    std::map<std::pair<oxMaterialState*, oxTextureState*>, fbx::FbxSurfacePhong*> mMaterialCache;
    std::map<oxImage*, std::string> mImageFiles;
    std::map<oxSemanticMetaData*, fbx::FbxObject*> mComponentMetadataCache;
    std::map<oxInstanceDefId*, fbx::FbxObject*> mInstanceDefinitionCache;
    std::string mOutputFolder;
    float mLastProgress = 0.0f;
    bool mCollada = false;
    std::vector<std::string> mKeptFiles;
    std::unique_ptr<oxFbxPeripheral> mPeripheral;
};

} // namespace ox
