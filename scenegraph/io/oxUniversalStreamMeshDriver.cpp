/*
 * Loads and saves scene objects through one long-lived universal stream that every call shares.
 * Each call sets the stream's version and notifier first, then runs the stream. Once a load has
 * succeeded or a save has been prepared, the call also empties the top-level list before it
 * returns. The file-name load wraps the file in a device and hands over to the device load. Both
 * saves go through prepareSave and differ in what they check before writing. Because the stream is
 * shared state, two calls on one driver must not overlap.
 */
#include "scenegraph/io/oxUniversalStreamMeshDriver.h"

#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/stream/oxUniversalStream.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxLog.h"
#include "system/oxSystem.h"

#include <cstdio>
#include <fstream>

namespace ox {

namespace {

const char* const kEmptySaveMessage = "oxUniversalStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n";

} // namespace

// The stream is created here and never replaced, so editStream has a valid target for the driver's
// whole life.
oxUniversalStreamMeshDriver::oxUniversalStreamMeshDriver() : mStream(std::make_unique<oxUniversalStream>())
{
    mLoadExtensions = {"vub"};
    mSaveExtensions = {"vub"};
}

// Defined here, where oxUniversalStream is a complete type: the header only forward-declares it,
// and unique_ptr cannot delete an incomplete type.
oxUniversalStreamMeshDriver::~oxUniversalStreamMeshDriver() = default;

bool oxUniversalStreamMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                             oxProgressNotifierInterface* notifier, const oxVariantMapImpl&,
                                             oxCatalog<oxImage>& images)
{
    // An earlier save may have left the version from its own options on the shared stream, so it
    // is set again for each load.
    mStream->SetVersion(oxStreamVersion(oxMajorOutputStreamVersion, oxMinorOutputStreamVersion));
    mStream->setNotifierInterface(notifier);
    const bool loaded = mStream->Load(device, std::string());
    // The notifier belongs to the caller and may die after this call, while the stream keeps any
    // pointer it is given.
    mStream->setNotifierInterface(nullptr);
    // Comes before the result is tested, so a failed load passes through it too.
    publishRefusal(*mStream);
    if (!loaded)
        return false;
    images.CopyMissingFrom(mStream->GetImgCatalog());
    bool appended = false;
    for (int i = 0; i < mStream->GetObjectCount(); ++i) {
        oxRttiInterface* object = mStream->GetObjectAt(i);
        // The type test makes the static_cast below valid; null entries and objects of other types
        // are passed over.
        if (object && object->IsDerived(oxObject::TYPE)) {
            // The oxPointer in out must hold the object before the stream's list is emptied below,
            // or the object could go with the list.
            out.emplace_back(static_cast<oxObject*>(object));
            appended = true;
        }
    }
    // The driver's stream lives on: it must not keep the scene alive.
    mStream->RemoveAllToLevel();
    // False also covers a stream that loaded well but held no scene object; its images have been
    // copied by then.
    return appended;
}

bool oxUniversalStreamMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                             oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                             oxCatalog<oxImage>& images)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return false;
    oxIoDeviceStdStreamProxy device(&file, nullptr);
    return loadMeshes(out, device, notifier, options, images);
}

bool oxUniversalStreamMeshDriver::prepareSave(const std::vector<oxPointer<oxObject>>& objects,
                                              oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                              bool append)
{
    // Both refusals come before the stream is touched, so a caller that gets false has nothing to
    // undo. After true, the caller must clear the notifier and the list itself.
    if (objects.empty()) {
        std::fputs(kEmptySaveMessage, stdout);
        return false;
    }
    if (append) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "oxUniversalStreamMeshDriver::saveMeshes : appending to a universal stream is not supported; nothing "
               "saved";
        return false;
    }
    mStream->SetVersion(oxFileStreamMeshDriver::GetVersionFromOptions(options));
    mStream->setNotifierInterface(notifier);
    // Drops whatever the list still holds, so that only this call's objects are saved.
    mStream->RemoveAllToLevel();
    // InsertTopLevel skips null and a second occurrence of an object.
    for (const oxPointer<oxObject>& object : objects)
        mStream->InsertTopLevel(object.get());
    return true;
}

bool oxUniversalStreamMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                             oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                             bool append)
{
    if (!prepareSave(objects, notifier, options, append))
        return false;
    // A device already in a failed state is not written to, but the clean-up below still runs.
    const bool saved = device.good() && mStream->Save(device, std::string(), false);
    mStream->setNotifierInterface(nullptr);
    mStream->RemoveAllToLevel();
    return saved;
}

bool oxUniversalStreamMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects,
                                             const std::string& fileName, oxProgressNotifierInterface* notifier,
                                             const oxVariantMapImpl& options, bool append)
{
    if (!prepareSave(objects, notifier, options, append))
        return false;
    bool saved = false;
    // Opening the file empties it: what refuses the save is checked before.
    if (mStream->getSaveDelegableChain().size() <= oxUniversalStream::kMaxChainLength && mStream->CanSave(false)) {
        // The inner scope closes the file before the stream is reset and the result returned.
        std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
        if (file) {
            oxIoDeviceStdStreamProxy device(nullptr, &file);
            saved = mStream->Save(device, std::string(), false);
        }
    }
    mStream->setNotifierInterface(nullptr);
    mStream->RemoveAllToLevel();
    return saved;
}

} // namespace ox
