#pragma once

#include "drivers/gltf/oxGltfApi.h"

#include "scenegraph/io/oxCoreMeshDriver.h"

#include <string>
#include <utility>
#include <vector>

namespace ox {

// Reads glTF 2.0 files, JSON (.gltf) or binary (.glb), Draco-compressed
// meshes included, into one scene, and writes a subtree back as glTF. Every
// call builds its own parser and conversion state, so loads and saves may
// run at once; they share only the message list.
class OX_GLTF_API GltfMeshDriver : public oxCoreMeshDriver {
public:
    GltfMeshDriver();
    GltfMeshDriver(const GltfMeshDriver&) = delete;
    GltfMeshDriver& operator=(const GltfMeshDriver&) = delete;

    // CAN (never PREFERRED) for "gltf" and "glb", with or without one leading
    // dot, compared case-sensitively.
    HandleRequestResult canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;

    // The device must seek to its end to tell its size. Content starting
    // with 'g' is read as a binary container, anything else as JSON text.
    // External buffers are read from the folder of the option
    // "original_file" (the current folder without it), never from outside
    // it. On success one oxScene is appended to out.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // objects holds the one root to save. The binary container is written
    // when "original_file" ends in ".glb" (any case) and no "format" option
    // is given, else JSON text.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;

    std::vector<std::string> getLoadExtensions() const override { return mLoadExtensions; }
};

} // namespace ox
