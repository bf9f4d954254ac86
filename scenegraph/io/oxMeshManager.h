#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreMeshDriver.h"
#include "scenegraph/io/oxTemplateManager.h"

#include <string>
#include <vector>

namespace ox {

// Registry of the mesh and scene drivers; picks the driver by the file's
// extension and forwards loads and saves to it.
class OX_SCENEGRAPH_API oxMeshManager : public oxTemplateManager<oxCoreMeshDriver> {
public:
    // Option keys callers put in the options map and drivers read.
    static const std::string sOptionLoadAnnotations;               // "loadannotations"
    static const std::string sOptionReturnOriginalAnnotationData;  // "returnoriginalannotationdata"
    static const std::string sOptionLoadMetadata;                  // "loadmetadata"
    static const std::string sOptionLoadXRef;                      // "loadxref"
    static const std::string sOptionAddOriginalFileNameInMetadata; // "addfilenametometadata"
    static const std::string sOptionLoadGeometry;                  // "loadgeometry"
    static const std::string sSandboxDirectoryUtf8;                // "sandboxdirectory"
    static const std::string sOptionLoadHiddenObjects;             // "loadhiddenobjects"

    // A numeric last extension (model.obj.2) stands for a numbered copy: the
    // extension before it chooses the driver. messages, when given, receives
    // the driver's messages whatever the result.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>* images, std::vector<oxErrorMessage>* messages);
    // Succeeds only when exactly one object comes back; out is untouched otherwise.
    [[nodiscard]] bool loadMesh(oxPointer<oxObject>& out, const std::string& fileName,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                oxCatalog<oxImage>* images, std::vector<oxErrorMessage>* messages);

    // The device form takes the extension itself.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  const std::string& extension, oxProgressNotifierInterface* notifier,
                                  const oxVariantMapImpl& options, bool append);
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append);
    [[nodiscard]] bool saveMesh(const oxPointer<oxObject>& object, oxIoDevice& device, const std::string& extension,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append);
    [[nodiscard]] bool saveMesh(const oxPointer<oxObject>& object, const std::string& fileName,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append);

    // Of all drivers: load extensions sorted, save extensions in registry order.
    std::vector<std::string> getLoadExtensions() const;
    std::vector<std::string> getSaveExtensions() const;

    // Copies the file into the sandbox directory (UTF-8) as <base>.<ext in
    // lower case> and answers the copy's path; an empty directory answers the
    // file name itself.
    static std::string CopyFileToSandbox(const std::string& fileName, const std::string& sandboxDirectoryUtf8);

    // The extension that chooses the load driver of fileName.
    static std::string LoadExtensionOf(const std::string& fileName);

private:
    friend class oxIoManager;
    oxMeshManager() = default;
    ~oxMeshManager() = default;
};

} // namespace ox
