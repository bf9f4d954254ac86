#pragma once

#include "platform/fbxsdk/FbxLayer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "system/oxVariant.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ox::fbx {
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxObject;
class FbxScene;
class FbxSurfaceMaterial;
} // namespace ox::fbx

namespace ox {

class oxFBXMeshDriver;
class oxFbxPeripheral;
class oxGeometry;
class oxImage;
class oxInstanceDefId;
class oxMaterialState;
class oxProgressNotifierInterface;
class oxSemanticMetaData;
class oxSpatial;
class oxTextureState;

// The converted material of a node: a texture state or none, and the UV set
// name of each texture, which binds it to the mesh's coordinates.
struct oxFbxMaterialEntry {
    oxPointer<oxMaterialState> material;
    oxPointer<oxTextureState> textures;
    std::vector<std::string> uvSetNames;
};
using oxFbxMaterialList = std::vector<oxFbxMaterialEntry>;

// The fields of a polygon corner: control point, normal, tangent, binormal,
// texture coordinates of sets 0 to 3 and colour; -1 unset. Equal corners are one
// vertex. A mesh's corners keep only the fields its layers can set (the
// others are -1 in every corner and tell no two apart), each a 32-bit
// index as in the file.
enum oxFbxCornerField : uint8_t {
    kCornerPoint,
    kCornerNormal,
    kCornerTangent,
    kCornerBinormal,
    kCornerTCoord0,
    kCornerColor = kCornerTCoord0 + 4,
    kCornerFieldCount
};

// Makes elements by default-initialisation, so a resize of a trivial type
// writes nothing.
template <class T>
struct oxDefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = oxDefaultInitAllocator<U>;
    };
    oxDefaultInitAllocator() = default;
    template <class U>
    oxDefaultInitAllocator(const oxDefaultInitAllocator<U>&) noexcept
    {}
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// The corners of each polygon once, polygon after polygon, with the size of
// each: the triangles are the polygons' fans. The corner list runs to
// hundreds of megabytes and every corner is written whole when its polygon
// is added: it is left unset when made.
struct oxFbxSubMesh {
    std::vector<int32_t, oxDefaultInitAllocator<int32_t>> corners; // the mesh's corner width per corner
    size_t used = 0; // corners filled so far; the list is sized once
    std::vector<uint32_t> polygonSizes;
    size_t triangleIndices = 0; // three per triangle of the fans
    bool hasNormals = false, hasTangents = false, hasBinormals = false, hasColors = false;
    std::array<bool, 4> hasTCoords{};
};

// The state of one load: the SDK objects, the caches that keep shared
// materials, meshes, images and metadata shared, and the mesh in hand.
class oxFbxImportContext {
public:
    oxFbxImportContext(oxFBXMeshDriver& driver, bool loadHiddenObjects);
    ~oxFbxImportContext();
    oxFbxImportContext(const oxFbxImportContext&) = delete;
    oxFbxImportContext& operator=(const oxFbxImportContext&) = delete;

    [[nodiscard]] bool importFile(oxPointer<oxSpatial>& out, const std::string& utf8FileName,
                                  oxProgressNotifierInterface* notifier, oxMaterialState* defaultMaterial,
                                  std::string& error);

    // Called for every mesh the importer makes: the one before goes to the store.
    void onMeshCreated(fbx::FbxMesh* mesh);
    static bool importProgressCallback(void* context, float percentage, const char* status);

    struct NodeWalkState {
        oxPointer<oxSpatial> parent;
        oxFbxMaterialList materials;
    };

    // Exposed for the tests of the conversion steps.
    oxPointer<oxSpatial> convertMesh(fbx::FbxMesh* mesh, const oxFbxMaterialList& materials);
    int convertMaterials(fbx::FbxNode* node, oxFbxMaterialList& materials);
    void importMetadata(fbx::FbxNode* node, oxSpatial* spatial);
    void setNotifier(oxProgressNotifierInterface* notifier) { mNotifier = notifier; }
    void setDefaultMaterial(oxMaterialState* material);
    void setFileFolder(const std::string& folder) { mFileFolder = folder; }
    static const char* attributeTypeText(int type);
    static void applyMaterialEntry(oxGeometry* geometry, const oxFbxMaterialEntry& entry,
                                   const std::array<std::string, 4>& names);

private:
    struct MeshCacheEntry {
        oxPointer<oxSpatial> component;
        std::array<std::string, 4> uvSetNames;
        std::vector<size_t> positions;
    };

    oxPointer<oxSpatial> convertNodeTree(NodeWalkState state, fbx::FbxNode* node);
    oxPointer<oxSpatial> convertNode(fbx::FbxNode* node, NodeWalkState& state);
    void applyLocalTransform(fbx::FbxNode* node, oxSpatial* spatial);
    oxPointer<oxImage> loadTextureImage(const std::string& path);
    size_t subMeshOf(int polygon, int firstVertex, int firstPoint) const;
    void addPolygon(int polygon, int firstVertex, const int* points, int size);
    void fillCornerIndices(int32_t* corners, int size, int polygon, int firstVertex, const int* points);
    oxPointer<oxGeometry> buildGeometry(oxFbxSubMesh& subMesh, fbx::FbxMesh& mesh);
    void readProperties(fbx::FbxObject* object, oxVariantMapImpl& values);
    bool cancelled() const;

    oxProgressNotifierInterface* mNotifier = nullptr;
    oxFBXMeshDriver& mDriver;
    fbx::FbxManager* mManager = nullptr;
    fbx::FbxScene* mScene = nullptr;
    fbx::FbxMesh* mLastMesh = nullptr;
    oxPointer<oxMaterialState> mDefaultMaterial;
    std::map<fbx::FbxSurfaceMaterial*, oxFbxMaterialEntry> mMaterialCache;
    std::string mFileFolder;
    std::vector<const fbx::FbxLayerElementUV*> mDiffuseUVSets;
    std::map<fbx::FbxMesh*, MeshCacheEntry> mMeshCache;
    // What each file and each name written in the model came to, null for
    // none: a texture named by thousands of materials is looked for and
    // decoded once, also when it is missing or damaged.
    struct NamedImage {
        oxPointer<oxImage> image;
        // What a failure is reported as: the path, with the driver's reason.
        std::string path;
    };
    struct LoadedImage {
        oxPointer<oxImage> image;
        std::string refusal;
    };
    std::map<std::string, LoadedImage> mImageCache;
    std::map<std::string, NamedImage> mImageOfName;
    std::map<fbx::FbxObject*, oxPointer<oxSemanticMetaData>> mComponentMetadataCache;
    std::map<fbx::FbxObject*, oxPointer<oxInstanceDefId>> mInstanceDefinitionCache;
    float mLastProgress = 0.0f;
    const fbx::FbxLayerElement* mFirstNormals = nullptr;
    const fbx::FbxLayerElement* mFirstTangents = nullptr;
    const fbx::FbxLayerElement* mFirstBinormals = nullptr;
    const fbx::FbxLayerElement* mFirstMaterials = nullptr;
    const fbx::FbxLayerElement* mFirstColors = nullptr;
    int mMeshCount = 0;
    bool mLoadHiddenObjects;
    std::unique_ptr<oxFbxPeripheral> mPeripheral;
    std::vector<oxFbxSubMesh> mSubMeshes;
    oxFbxSubMesh mCornerFlags;
    // The corner fields the mesh in hand keeps, in field order, and where
    // each field is in a corner (-1 not kept).
    std::vector<oxFbxCornerField> mCornerFields;
    std::array<int, kCornerFieldCount> mCornerOffset{};
    bool mStoreFailed = false;
};

} // namespace ox
