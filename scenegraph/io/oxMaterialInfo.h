#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

namespace ox {

// Description of one material library file: its materials by name, each with
// techniques made of rendering passes.
class OX_SCENEGRAPH_API oxMaterialInfo {
public:
    struct Pass {
        std::string vertexShader;
        std::string hullShader;
        std::string domainShader;
        std::string geometryShader;
        std::string geometryInput;
        std::string geometryOutput;
        std::string maxVerticesOut;
        std::string pixelShader;
        std::string typeShader;
        // (kind, name): kind 0 for a "vec4" variable, 1 otherwise.
        std::list<std::pair<int32_t, std::string>> variables;
        std::list<std::string> formats;
        std::list<std::string> defines;
        std::list<std::string> transformFeedbackVaryings;
    };

    struct Technique {
        std::string name;
        std::list<Pass> passes;
    };

    struct Material {
        std::string name;
        std::map<std::string, Technique> techniques;
    };

    // Keeps an existing material of the same name; the new one is dropped.
    void putNewMaterial(Material material);
    uint64_t getMaterialQuantity() const { return mMaterials.size(); }
    bool getMaterial(const std::string& name, Material& out) const;
    // The material at that position in name order; null when out of range.
    // Walks the materials from the first: a loop over every material takes
    // getMaterials instead.
    Material* getMaterial(int index);
    const std::map<std::string, Material>& getMaterials() const { return mMaterials; }
    bool deleteMaterial(const std::string& name);
    // Erases every material; the file name stays.
    void deleteAll() { mMaterials.clear(); }
    const std::string& getXMLName() const { return mXMLName; }
    // Remembers the file name and fills the description through the material manager.
    void updateInfo(const std::string& fileName);

private:
    std::map<std::string, Material> mMaterials;
    std::string mXMLName;
};

} // namespace ox
