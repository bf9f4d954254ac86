#pragma once

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/states/oxMaterialObject.h"
#include "scenegraph/states/oxMaterialState.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ox {

class oxImage;
class oxIndexBuffer;
class oxProgressNotifierInterface;
class oxSpatial;
class oxTriMesh;

// How the writer names one (material, texture state) pair, and which
// texture-coordinate set (counted from 1) its textures use; 0 or less: none.
struct TexMatInfo {
    std::string name;
    int32_t channel = -1;
};

namespace detail {

// The state of one OBJ save; made per save, so saves never share it.
class oxObjWriter {
public:
    oxObjWriter(const oxObjMeshDriver& driver, std::vector<oxErrorMessage>& messages);
    oxObjWriter(const oxObjWriter&) = delete;
    oxObjWriter& operator=(const oxObjWriter&) = delete;

    // False when anything of the OBJ or its material library failed; the
    // files this save created are then removed again.
    [[nodiscard]] bool save(oxSpatial* root, const std::string& utf8FileName, oxProgressNotifierInterface* progress);

private:
    bool saveToObj(oxSpatial* root, const std::string& utf8FileName, oxProgressNotifierInterface* progress);
    bool writeHeader(std::ofstream& out);
    // Flushes what was written; a failed stream records error 11.
    bool flushed(std::ofstream& out);
    bool writeMesh(oxTriMesh* mesh, std::ofstream& out, std::set<std::string>& groupNames, unsigned& positions,
                   unsigned& normals, unsigned& tcoords);
    bool writeMaterialLibrary(const std::vector<oxTriMesh*>& meshes, const std::string& objFileName,
                              std::string& mtlFileName, oxProgressNotifierInterface* progress);
    bool writeMaterialLibraryToFile(const std::string& folder, const std::string& mtlFileName);
    bool writeMaterial(std::ofstream& out, const std::string& folder, const oxMaterialObject& key, TexMatInfo& info,
                       std::set<std::string>& imageNames, std::map<oxImage*, std::string>& imageTable);
    oxMaterialObject keyOf(const oxTriMesh& mesh);
    void error(int64_t code, const std::string& text = std::string());

    const oxObjMeshDriver& mDriver;
    std::vector<oxErrorMessage>& mMessages;
    oxObjMeshDriver::Settings mSettings;
    oxPointer<oxMaterialState> mWriterMaterial;
    std::string mDefaultMaterialName;
    std::map<oxMaterialObject, TexMatInfo> mMaterials;
    bool mLibraryInUse = false;
    bool mSomeTCoords = false;
    bool mSomeNormals = false;
    bool mMtlCreated = false;
    bool mObjCreated = false;
    std::string mMtlPath;
    std::vector<uint64_t> mUsed;
    std::vector<uint32_t> mPrefix;
};

} // namespace detail
} // namespace ox
