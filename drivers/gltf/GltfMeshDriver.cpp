/*
 * Turns glTF content into one scene. The overload taking a file name opens the file and passes the
 * name on as an option, so both ways of loading share the device path: read everything into
 * memory, check it, prepare Draco primitives, parse with tinygltf and let the builder convert one
 * scene. Any stage can end the load, and the caller's list is touched only after the last one.
 * Cancelling is looked for between the stages and returns false without a message.
 */
#include "drivers/gltf/GltfMeshDriver.h"

#include "drivers/gltf/detail/GltfContentCheck.h"
#include "drivers/gltf/detail/GltfDracoPrimitive.h"
#include "drivers/gltf/detail/GltfFolderFiles.h"
#include "drivers/gltf/detail/GltfSceneBuilder.h"
#include "drivers/gltf/detail/TinyGltf.h"

#include "scenegraph/nodes/oxScene.h"
#include "system/oxIoDevice.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"
#include "system/oxVariant.h"

#include <fstream>
#include <limits>
#include <memory>

namespace ox {

namespace {

// Images are never decoded: the scene takes no textures from glTF.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*)
{
    // True tells the parser that the image was handled, so a picture in an unknown or damaged
    // format cannot fail the whole load.
    return true;
}

} // namespace

GltfMeshDriver::GltfMeshDriver()
{
    mSaveExtensions = {"gltf", "glb"};
    mLoadExtensions = {"gltf", "glb"};
}

// Only the extension decides; the device is not looked at. ".glb" loses its dot and matches,
// "..glb" keeps one and does not.
oxMeshDriverBase::HandleRequestResult GltfMeshDriver::canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                                              const oxVariantMapImpl&) const
{
    std::string extension = request.second;
    if (extension.empty())
        return CANNOT_HANDLE;
    if (extension.front() == '.')
        extension.erase(0, 1);
    for (const std::string& own : mLoadExtensions)
        if (own == extension)
            return CAN_HANDLE;
    return CANNOT_HANDLE;
}

oxMeshDriverBase::HandleRequestResult GltfMeshDriver::canSave(const std::string& extension,
                                                              const oxVariantMapImpl& options) const
{
    // The base class's PREFERRED is lowered to CAN_HANDLE, and any other answer from it becomes
    // CANNOT_HANDLE.
    return oxCoreMeshDriver::canSave(extension, options) == PREFERRED ? CAN_HANDLE : CANNOT_HANDLE;
}

bool GltfMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                oxCatalog<oxImage>& images)
{
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file)
        return false;
    oxIoDeviceStdStreamProxy device(&file, nullptr);
    // The options are const, so the name goes into a copy, where it replaces any "original_file"
    // the caller had set.
    oxVariantMapImpl withFile(options);
    withFile["original_file"] = oxVariant(fileName);
    return loadMeshes(out, device, notifier, withFile, images);
}

bool GltfMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                oxCatalog<oxImage>&)
{
    // The name serves the messages and the folder for external buffers; the content itself comes
    // from the device alone.
    std::string fileName;
    const auto file = options.find("original_file");
    if (file != options.end())
        fileName = file->second.toString();
    // Every refusal says why, to the caller and in the log.
    const auto refuse = [&](const std::string& reason) {
        // The result is false every time, so a stage can report and leave in one return statement.
        addErrorMessage(0, 0, reason);
        oxLogObject(oxLogType::WARNING, "gltf", oxLog::msInstance, nullptr)
            << (fileName.empty() ? std::string("glTF data") : fileName) << " not loaded: " << reason;
        return false;
    };

    std::unique_ptr<oxProgressNotifier> localNotifier;
    if (!notifier) {
        localNotifier = std::make_unique<oxProgressNotifier>(nullptr, nullptr);
        notifier = localNotifier.get();
    }
    notifier->setCurrentStepMaxProgress(1.0);
    notifier->setCurrentStepProgress(0.0);
    if (notifier->shouldCancel())
        return false;

    (void)device.seekg(0, oxIoDevice::SeekFromEnd);
    if (device.hasError())
        return refuse("Gltf library requirements during loading are not met by the current oxIoDevice");
    // The position at the end is the length in bytes; the device then goes back to the start for
    // the read.
    const uint64_t size = device.tellg();
    (void)device.seekg(0, oxIoDevice::SeekFromBeginning);
    // An empty file has to stop here, since content[0] is read further down to choose the parser.
    if (size == 0)
        return refuse("No data to load");
    // The parser takes a 32-bit length.
    if (size > std::numeric_limits<uint32_t>::max())
        return refuse("Gltf file too large: the glTF library reads at most 4 GiB");
    gltf::GltfBytes content(size);
    if (device.readBytes(reinterpret_cast<char*>(content.data()), size) != size)
        return refuse("Read error while loading gltf file");
    notifier->setCurrentStepProgress(0.1);
    if (notifier->shouldCancel())
        return false;

    std::string reason;
    // The check runs on the raw bytes, so the parser only gets content that passed it.
    if (!gltf::GltfContentCheck::acceptable(content, reason))
        return refuse(reason);

    const std::string folder = oxStringUtils::ExtractFolder(fileName);
    // This has to come before the parse, which reads the same bytes.
    gltf::GltfDracoPrimitive::detachIndices(content);
    // The parser calls back into this object while it reads, so the object must outlive the parse.
    // Afterwards it is asked whether a path was refused.
    gltf::GltfFolderFiles files(folder);
    tinygltf::Model model;
    std::string error;
    tinygltf::TinyGLTF parser;
    parser.SetFsCallbacks(files.callbacks());
    parser.SetImageLoader(&skipImage, this);
    std::string warning;
    // A binary container starts with the letters "glTF", while JSON text starts with a brace or
    // white space, so one byte is enough to choose. The length fits in unsigned because larger
    // sizes were refused above.
    const bool parsed =
        content[0] == 'g'
            ? parser.LoadBinaryFromMemory(&model, &error, &warning, content.data(), unsigned(content.size()), folder, 0)
            : parser.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(content.data()),
                                         unsigned(content.size()), folder, 0);
    if (!parsed) {
        // A refused path is looked at first, as it names the cause more exactly than the library's
        // error text.
        if (!files.refusedOutside().empty())
            return refuse("A buffer lies outside the model's folder: " + files.refusedOutside());
        return refuse(gltf::GltfContentCheck::describeLibraryError(error));
    }
    // The model holds its own copy of the buffers, so the file's bytes are released before the
    // conversion needs memory of its own.
    content = gltf::GltfBytes();
    // Reading takes progress to 0.1 and parsing to 0.5; the builder gets the notifier for the
    // rest.
    notifier->setCurrentStepProgress(0.5);
    if (notifier->shouldCancel())
        return false;
    if (model.scenes.empty())
        return refuse("The file has no scene");
    // The parser gives -1 when the file names no default scene. That case, and an index past the
    // end such as 5 with two scenes, both fall back to scene 0.
    size_t sceneIndex = model.defaultScene < 0 ? 0 : size_t(model.defaultScene);
    if (sceneIndex >= model.scenes.size())
        sceneIndex = 0;

    GltfSceneBuilder builder;
    // The parser may have written to this string, and the builder's reason must stand alone if the
    // conversion is refused.
    error.clear();
    oxPointer<oxScene> scene = builder.convertScene(model, model.scenes[sceneIndex], notifier, error);
    if (!scene)
        return refuse(error);
    // Drops are no failure: the rest of the model loads, and the user is told.
    for (const std::string& dropped : builder.report()) {
        addErrorMessage(1, 0, dropped);
        oxLogObject(oxLogType::WARNING, "gltf", oxLog::msInstance, nullptr)
            << (fileName.empty() ? std::string("glTF data") : fileName) << ": " << dropped;
    }
    // The scene is appended last, so a refused or cancelled load leaves out as it was.
    out.emplace_back(scene.get());
    return true;
}

} // namespace ox
