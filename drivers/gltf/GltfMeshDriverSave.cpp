#include "drivers/gltf/GltfMeshDriver.h"

#include "drivers/gltf/detail/GltfGenerator.h"
#include "drivers/gltf/detail/GltfMeshDriverSavePrivate.h"
#include "drivers/gltf/detail/TinyGltf.h"
#include "drivers/gltf/detail/oxstreambuf.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxSafeSave.h"
#include "system/oxStringUtils.h"
#include "system/oxVariant.h"

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

namespace ox {

bool GltfMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append)
{
    // Written beside the target and renamed over it once complete: a refused
    // or failed save leaves the earlier file as it was.
    oxSafeSave target;
    if (!target.open(fileName)) {
        addErrorMessage(0, 0, "The file " + fileName + " cannot be written");
        return false;
    }
    std::ofstream file(target.temporaryPath(), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file) {
        addErrorMessage(0, 0, "The file " + fileName + " cannot be written");
        return false;
    }
    oxIoDeviceStdStreamProxy device(nullptr, &file);
    oxVariantMapImpl withFile(options);
    // The target's name, not the temporary one, chooses the form.
    withFile["original_file"] = oxVariant(fileName);
    const bool saved = saveMeshes(objects, device, notifier, withFile, append);
    file.close();
    if (!saved || file.fail())
        return false;
    if (!target.commit()) {
        addErrorMessage(0, 0, "The file " + fileName + " cannot be written");
        return false;
    }
    return true;
}

bool GltfMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool)
{
    bool binary = false;
    if (options.find("format") == options.end()) {
        const auto file = options.find("original_file");
        binary = file != options.end() && oxStringUtils::ExtractFileExtension(file->second.toString()) == "glb";
    }
    if (objects.size() != 1) {
        addErrorMessage(0, 0, "gltf write is used only with one node (scene)");
        return false;
    }
    oxSpatial* root = oxStaticCast<oxSpatial>(objects[0].get());
    // A reader puts the file's scene below a root of its own: a save never
    // writes what a load would refuse.
    if (const size_t levels = root ? oxBaseStream::NodeLevels(root) + 1 : 0; levels > oxBaseStream::kMaxNodeNesting) {
        addErrorMessage(0, 0,
                        "nodes nest " + std::to_string(levels) + " levels deep, more than " +
                            std::to_string(oxBaseStream::kMaxNodeNesting));
        return false;
    }
    GltfMeshDriverSavePrivate collected(notifier);
    oxSceneGraphVisitor visitor(collected);
    if (root)
        visitor.apply(root);

    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = gltf::kGenerator;
    collected.sortAndUnique();
    collected.writeMaterials(model);
    std::string error;
    if (!collected.writeBuffers(model, error) || !collected.writeMeshes(model) || !collected.writeNodes(model, root) ||
        !collected.writeScene(model, root)) {
        addErrorMessage(0, 0, error);
        return false;
    }

    // tinygltf puts only the first buffer in the binary chunk and the others
    // in data URIs, which GLB readers do not all take.
    if (binary)
        GltfMeshDriverSavePrivate::mergeBuffers(model);

    ooxstream stream(&device);
    tinygltf::TinyGLTF writer;
    const bool written = writer.WriteGltfSceneToStream(&model, stream, false, binary);
    stream.flush();
    return written;
}

} // namespace ox
