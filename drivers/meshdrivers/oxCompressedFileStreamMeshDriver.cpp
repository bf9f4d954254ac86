/*
 * Turns a list of scene objects into a deflated scene stream and back, with a fresh
 * oxCompressedFileStream for each load or save, so no stream state carries over between calls.
 * Loading by file name opens the file and hands it to the device overload, which filters the
 * stream's objects into the caller's vector. Saving fills the stream through prepareSave first and
 * only then lets it write, either straight to the device or through saveFileSafely.
 */
#include "drivers/meshdrivers/oxCompressedFileStreamMeshDriver.h"

#include "drivers/meshdrivers/detail/oxSafeFileWriter.h"
#include "drivers/meshdrivers/oxCompressedFileStream.h"

#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "system/oxIoDeviceStdStreamProxy.h"

#include <cstdio>
#include <fstream>

namespace ox {

namespace {

const char* const kEmptySaveMessage = "oxFileStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n";
// zlib's own default.
constexpr int kCompressionLevel = -1;

void prepareSave(oxCompressedFileStream& stream, const std::vector<oxPointer<oxObject>>& objects,
                 oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options)
{
    stream.setNotifierInterface(notifier);
    stream.SetVersion(oxFileStreamMeshDriver::GetVersionFromOptions(options));
    // Nulls and repeats are refused by the stream.
    for (const oxPointer<oxObject>& object : objects)
        stream.InsertTopLevel(object.get());
}

} // namespace

oxCompressedFileStreamMeshDriver::oxCompressedFileStreamMeshDriver()
{
    mLoadExtensions = {"vez"};
    mSaveExtensions = {"vez"};
}

oxCompressedFileStreamMeshDriver::~oxCompressedFileStreamMeshDriver() = default;

bool oxCompressedFileStreamMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl&,
                                                  oxCatalog<oxImage>& images)
{
    // kBufferSize is 1048576, which is 8 times 131072, so the stream's rounding to a multiple of 8
    // changes nothing and prints no warning.
    oxCompressedFileStream stream(kBufferSize, kCompressionLevel, &images);
    stream.setNotifierInterface(notifier);
    const bool loaded = stream.Load(device, std::string());
    // Runs before the result is tested, so that a failed load passes through it as well as a
    // successful one.
    publishRefusal(stream);
    if (!loaded)
        return false;
    images.CopyMissingFrom(stream.GetImgCatalog());
    bool appended = false;
    for (int i = 0; i < stream.GetObjectCount(); ++i) {
        oxRttiInterface* object = stream.GetObjectAt(i);
        // The type test makes the static_cast below valid; null entries and objects of other types
        // are passed over.
        if (object && object->IsDerived(oxObject::TYPE)) {
            out.emplace_back(static_cast<oxObject*>(object));
            appended = true;
        }
    }
    // Tells whether this call added something, not whether out is non-empty, since out may already
    // hold objects from earlier loads. A stream that loads but has no oxObject at its top level
    // therefore gives false.
    return appended;
}

bool oxCompressedFileStreamMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                                  oxProgressNotifierInterface* notifier,
                                                  const oxVariantMapImpl& options, oxCatalog<oxImage>& images)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return false;
    oxIoDeviceStdStreamProxy device(&file, nullptr);
    return loadMeshes(out, device, notifier, options, images);
}

bool oxCompressedFileStreamMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                                  oxProgressNotifierInterface* notifier,
                                                  const oxVariantMapImpl& options, bool omitHeader)
{
    if (objects.empty()) {
        std::fputs(kEmptySaveMessage, stdout);
        return false;
    }
    oxCompressedFileStream stream(kBufferSize, kCompressionLevel);
    prepareSave(stream, objects, notifier, options);
    return stream.Save(device, std::string(), omitHeader);
}

bool oxCompressedFileStreamMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects,
                                                  const std::string& fileName, oxProgressNotifierInterface* notifier,
                                                  const oxVariantMapImpl& options, bool omitHeader)
{
    // Tested here too, because this overload does not go through the other one, and before
    // saveFileSafely, so that an empty list touches no file.
    if (objects.empty()) {
        std::fputs(kEmptySaveMessage, stdout);
        return false;
    }
    oxCompressedFileStream stream(kBufferSize, kCompressionLevel);
    prepareSave(stream, objects, notifier, options);
    // A save the stream is going to refuse must not even create the new file.
    if (!stream.CanSave(omitHeader))
        return false;
    return meshdrivers::saveFileSafely(
        fileName, [&](oxIoDevice& device) { return stream.Save(device, std::string(), omitHeader); });
}

} // namespace ox
