#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"

#include "platform/fbxsdk/FbxRecords.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ox::fbx {

// What the import takes from an FBX file's own records, beside assimp's
// scene: the objects assimp drops and what it merges.
struct OX_FBXSDK_API FbxRecordIndex {
    struct Model {
        int64_t id = 0;
        std::string type;
        std::optional<bool> show;
        std::optional<double> visibility;
        std::vector<int64_t> materials;
        int64_t geometry = 0;
        std::vector<int64_t> metadata;
    };
    struct Texture {
        std::string uvSet;
        std::string fileName;
        std::optional<int> wrapU, wrapV;
        std::optional<std::pair<double, double>> translation;
    };
    struct MetaData {
        std::string name;
        const FbxRecord* properties = nullptr;
    };

    // Models by name; models of one name (CAD parts name all their bodies
    // alike) are merged here, and told apart by modelsById and childModels.
    std::map<std::string, Model> models;
    std::map<int64_t, Model> modelsById;
    std::map<int64_t, std::string> modelNames;
    // The models below each model (0: the scene's root), in the order of
    // the file's connections, which is the order of assimp's child nodes.
    std::map<int64_t, std::vector<int64_t>> childModels;
    // Every connection of a model to a model (or to the root), whatever its
    // kind: assimp places a model below any object it names, so these are
    // what the file's tree may nest through.
    std::map<int64_t, std::vector<int64_t>> modelLinks;
    std::map<int64_t, std::string> materialNames;
    std::map<int64_t, const FbxRecord*> materialRecords;
    // Material slots of a geometry in the order assimp splits it: each slot
    // where the polygons use it first.
    std::map<int64_t, std::vector<int>> geometrySlots;
    // UV set names of a geometry, in layer element order.
    std::map<int64_t, std::vector<std::string>> geometryUVNames;
    std::map<int64_t, Texture> textures;
    std::map<int64_t, std::vector<int64_t>> materialTextures;
    std::map<int64_t, MetaData> metadata;
    // Metadata objects on the scene's root (connected to object 0).
    std::vector<int64_t> rootMetadata;

    int upAxis = 1, upSign = 1, frontAxis = 2, frontSign = 1, coordAxis = 0, coordSign = 1;
    double unitScale = 1.0;
    bool hasAxes = false;

    void build(const FbxRecordFile& file);
};

// The value of a Properties70 entry ("P" record) from its fifth value on.
OX_FBXSDK_API const FbxRecord* findP(const FbxRecord* properties70, const std::string& name);

} // namespace ox::fbx
