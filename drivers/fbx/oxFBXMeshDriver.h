#pragma once

#include "drivers/fbx/oxFBXApi.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxCoreMeshDriver.h"

#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxFbxExportContext;
class oxFbxImportContext;
class oxMaterialState;
class oxSpatial;

// Reads FBX, 3DS and Collada files into one scene tree and writes a
// spatial as FBX or Collada. One load or save at a time: the state of the
// running one lives in its context. Mesh content may wait in the block
// files of an out-of-core store while a file is read or written.
class OX_FBX_API oxFBXMeshDriver : public oxCoreMeshDriver {
public:
    oxFBXMeshDriver();
    ~oxFBXMeshDriver() override;
    oxFBXMeshDriver(const oxFBXMeshDriver&) = delete;
    oxFBXMeshDriver& operator=(const oxFBXMeshDriver&) = delete;

    // Devices are not read: false, nothing happens.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // fileName in the system code page; on success exactly one spatial is
    // appended. The only option read is "loadhiddenobjects".
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    // Writes the one spatial of objects. The file is written under a
    // temporary name and renamed at the end: a failed or cancelled save
    // leaves an earlier file as it was.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;

    void setUseOutOfCore(bool use) { mUseOutOfCore = use; }
    bool usesOutOfCore() const { return mUseOutOfCore; }
    // A null material is ignored.
    void setDefaultMaterial(oxMaterialState* material);
    oxMaterialState* getDefaultMaterial() const { return mDefaultMaterial.get(); }
    void setUtf8MediaFolder(const std::string& folder) { mMediaFolder = folder; }
    const std::string& getUtf8MediaFolder() const { return mMediaFolder; }
    void setUtf8OutOfCoreFolder(const std::string& folder) { mOutOfCoreFolder = folder; }
    const std::string& getUtf8OutOfCoreFolder() const { return mOutOfCoreFolder; }

    // Error entries of the running load (the contexts report through it).
    void addError(int64_t kind, const std::string& text) { addErrorMessage(kind, -1, text); }

    // A copy sharing the source's buffers, without material or texture
    // state, its children copied alike; null for a null source.
    static oxPointer<oxSpatial> copyNode(const oxSpatial* source);

protected:
    friend class oxFbxImportContext;
    // Another occurrence of a converted component.
    virtual oxPointer<oxSpatial> instanciateComponent(oxSpatial* component);

private:
    oxPointer<oxMaterialState> cloneDefaultMaterial() const;

    oxPointer<oxMaterialState> mDefaultMaterial;
    std::string mMediaFolder;
    std::string mOutOfCoreFolder;
    std::unique_ptr<oxFbxImportContext> mImportContext;
    std::unique_ptr<oxFbxExportContext> mExportContext;
    bool mUseOutOfCore = false;
};

} // namespace ox
