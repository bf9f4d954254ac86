#pragma once

#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/core/oxPointer.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ox {
class oxImage;
class oxIndexBuffer;
class oxMaterialState;
class oxNode;
class oxProgressNotifierInterface;
class oxSpatial;
class oxTextureState;
class oxTriMesh;
class oxVertexBuffer;
} // namespace ox

namespace ox::vrml {

// The writer's options and the state of the running save: the output, the
// DEF names of group nodes, geometries and appearances, and the texture
// names of the images written so far.
class VrmlSaveContext {
public:
    struct NamedEntry {
        std::string name;
        bool final = false;
    };
    struct GeometryEntry {
        int32_t written = 0;
        std::string name;
        bool final = false;
    };
    using MaterialKey = std::pair<const oxMaterialState*, const oxTextureState*>;
    using GeometryKey = std::pair<const oxVertexBuffer*, const oxIndexBuffer*>;

    VrmlSaveContext() = default;
    ~VrmlSaveContext();
    VrmlSaveContext(const VrmlSaveContext&) = delete;
    VrmlSaveContext& operator=(const VrmlSaveContext&) = delete;

    // Writes root as VRML97 into the open output (see open).
    [[nodiscard]] bool writeScene(oxSpatial* root, const std::string& utf8Name, const oxMaterialState* defaultMaterial,
                                  oxProgressNotifierInterface* notifier);
    [[nodiscard]] bool open(const std::string& systemPath, bool compressed);
    // Closes the output; false when the last bytes could not be written.
    bool resetSaveContext();
    [[nodiscard]] bool writeBytes(const char* data, size_t length);
    [[nodiscard]] bool write(const std::string& text) { return writeBytes(text.data(), text.size()); }

    // Library entries.
    [[nodiscard]] bool writeMaterialEntry(const oxMaterialState& material, const oxTextureState* textures,
                                          const std::string& appearanceName, const std::string& sampleName,
                                          bool defineSample, const float* samplePoint,
                                          const std::string& texturePrefix);
    [[nodiscard]] bool writeMeshEntry(const oxTriMesh& mesh, const std::string& defaultAppearanceName);

    std::string number(float value) const;

    // Options.
    std::string materialNamingScheme = "VrmlMaterial";
    std::string spatialNamingScheme = "VrmlNode";
    int32_t precision = 99;
    bool removeMeshTransformIfPossible = false;

    // The levels of groups the file written from root takes when read back:
    // a node is a Transform, and so is a mesh unless its transform may go;
    // a reference is a Transform holding an Inline.
    size_t writtenLevels(const oxSpatial* root) const;
    bool writeTextures = true;

private:
    bool cancelled() const;
    void progress(double step) const;
    bool buildNames(oxSpatial* root, const std::vector<oxTriMesh*>& meshes);
    void registerNodeNames(oxSpatial* spatial);
    bool writeMaterialLibrary(const std::string& folder, const float* samplePoint);
    bool writeMeshLibrary(const std::vector<oxTriMesh*>& meshes);
    bool writeNode(oxSpatial* spatial, int depth);
    // A file name for image not yet taken in the folder.
    std::string textureNameFor(const oxImage& image, const std::string& texturePrefix);

    FILE* mPlain = nullptr;
    void* mCompressed = nullptr;
    std::map<const oxImage*, std::string> mImages;
    std::map<MaterialKey, NamedEntry> mMaterials;
    oxPointer<oxMaterialState> mDefaultMaterial;
    std::map<GeometryKey, GeometryEntry> mGeometries;
    std::map<const oxNode*, NamedEntry> mNodes;

    oxVrmlMeshDriver::tUsedNames mUsedNames;
    std::vector<char> mScratch;
    oxProgressNotifierInterface* mNotifier = nullptr;
    std::string mSampleName;
    std::string mDefaultAppearanceName;
    int mTextureCounter = 0;
};

} // namespace ox::vrml
