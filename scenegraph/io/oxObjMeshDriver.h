#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxCoreMeshDriver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace ox {

class oxMaterialState;

// Reads Wavefront OBJ files with their MTL libraries into one node holding a
// geometry per group, and writes a subtree back as OBJ, MTL and PNG files.
// One instance serves every load and save of the process: the state of a
// load or save lives in an object of its own, so loads and saves may run at
// the same time on different threads. The settings are shared under a lock;
// each load or save hands its messages to the driver as it ends, so with
// several at once getLastErrorsAndWarnings gives those of whichever ended
// last, and is read while no other load or save of the driver ends.
class OX_SCENEGRAPH_API oxObjMeshDriver : public oxCoreMeshDriver {
public:
    // What a line of an OBJ file does, chosen by its first word.
    enum ObjStatement : int32_t {
        OBJ_VERTEX,
        OBJ_NORMAL,
        OBJ_TCOORD,
        OBJ_MTLLIB,
        OBJ_USEMTL,
        OBJ_GROUP,
        OBJ_FACE,
        OBJ_SMOOTHING,
    };
    // The same for MTL lines; the values are the kinds of the parsed lines.
    enum MtlStatement : int32_t {
        MTL_NEWMTL = 0,
        MTL_AMBIENT = 1,
        MTL_DIFFUSE = 2,
        MTL_SPECULAR = 3,
        MTL_EMISSIVE = 4,
        MTL_SPECULAR_LEVEL = 5,
        MTL_ALPHA = 6,
        MTL_LIGHT_TYPE = 7,
        MTL_DIFFUSE_MAP = 8,
        MTL_SPECULAR_MAP = 9,
        MTL_EMISSIVE_MAP = 10,
        MTL_SPECULAR_LEVEL_MAP = 11,
        MTL_OPACITY_MAP = 12,
        MTL_BUMP_MAP = 13,
        MTL_REFLECTION_MAP = 14,
        MTL_DISCARD = 15,
    };
    // Keywords compare byte by byte, case-sensitive.
    using ObjStatementTable = std::map<std::string, ObjStatement, std::less<>>;
    using MtlStatementTable = std::map<std::string, MtlStatement, std::less<>>;

    // Everything a load or a save reads of the driver, copied once at its start.
    struct Settings {
        std::string tempFolder;
        std::string defaultGeometryName = "Unnamed";
        std::string defaultImageName = "img";
        uint64_t coordinatePages = 100;
        uint64_t facePages = 50;
        bool addNodeInBetween = false;
        bool outOfCore = true;
        bool maximizeCompatibility = false;
    };

    static constexpr uint32_t kReadBufferSize = 0x100000;
    // Longest line, line end included, is one less than this.
    static constexpr uint32_t kLineBufferSize = 2048;

    oxObjMeshDriver();
    ~oxObjMeshDriver() override;
    oxObjMeshDriver(const oxObjMeshDriver&) = delete;
    oxObjMeshDriver& operator=(const oxObjMeshDriver&) = delete;

    // Reading from a device is not supported: false, nothing changes.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // fileName in the narrow path encoding. On success exactly one node is
    // appended to out and the texture images enter images.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    // Writes the one spatial of objects as OBJ, with its MTL library and PNG
    // textures beside it. A null or non-spatial object is refused.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;

    void addNodeInBetween(bool add);
    bool shouldAddNodeInBetween() const;

    // Loads need a default material: a null one is accepted here and makes
    // later loads fail until another is set.
    void setDefaultMaterial(oxMaterialState* material);
    oxMaterialState* getDefaultMaterial() const;
    void setDefaultUtf8MaterialName(const std::string& name);
    std::string getDefaultUtf8MaterialName() const;

    void setDefaultUtf8GeometryName(const std::string& name);
    std::string getDefaultUtf8GeometryName() const;
    void setDefaultUtf8ImageName(const std::string& name);
    std::string getDefaultUtf8ImageName() const;

    void setUseOutOfCore(bool use);
    bool usesOutOfCore() const;
    void maximizeCompatibility(bool maximize);
    bool isCompatibilityMaximized() const;
    // Pages kept in memory per coordinate store and per group's face store;
    // 0 is taken as 1.
    void setNbMaxPagesInMemory(uint64_t coordinatePages, uint64_t facePages);
    void getNbMaxPagesInMemory(uint64_t& coordinatePages, uint64_t& facePages) const;
    // Each load makes a private folder of its own inside this one.
    void setUtf8TempFolder(const std::string& folder);
    std::string getUtf8TempFolder() const;

    Settings getSettings() const;
    // A copy of the default material (null when there is none).
    oxPointer<oxMaterialState> cloneDefaultMaterial() const;

    const ObjStatementTable& getObjStatements() const { return mObjStatements; }
    const MtlStatementTable& getMtlStatements() const { return mMtlStatements; }
    // Rank of a texture usage when the writer chooses the coordinates of a
    // material; -1 (or absent) for usages that never choose.
    const std::map<int32_t, int32_t>& getTextureUsageRanks() const { return mTextureUsageRanks; }

    // A name not yet in used ("material" for the empty name, then "_0",
    // "_1" ... appended), recorded in used.
    static std::string GetUniqueName(const std::string& name, std::set<std::string>& used);
    // path itself when absolute, else folder + "/" + path.
    static std::string GetCanonicalName(const std::string& path, const std::string& folder);

private:
    // A load or save hands its messages over when it ends.
    void publishMessages(std::vector<oxErrorMessage> messages);

    ObjStatementTable mObjStatements;
    MtlStatementTable mMtlStatements;
    std::map<int32_t, int32_t> mTextureUsageRanks;

    mutable std::mutex mMutex;
    Settings mSettings;
    oxPointer<oxMaterialState> mDefaultMaterial;
};

} // namespace ox
