#include "scenegraph/io/oxFileStreamMeshDriver.h"

#include "scenegraph/stream/oxFileStream.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxSystem.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace ox {

const std::string oxFileStreamMeshDriver::sOptionFileName = "filename";
const std::string oxFileStreamMeshDriver::sOptionVersionMajor = "versionMajor";
const std::string oxFileStreamMeshDriver::sOptionVersionMinor = "versionMinor";

namespace {

const char* const kEmptySaveMessage = "oxFileStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n";

std::string fileNameOption(const oxVariantMapImpl& options)
{
    auto it = options.find(oxFileStreamMeshDriver::sOptionFileName);
    if (it == options.end())
        return std::string();
    return it->second.getType() == oxVariant::STRING ? it->second.getString() : it->second.toString();
}

} // namespace

oxFileStreamMeshDriver::oxFileStreamMeshDriver()
{
    mLoadExtensions = {"veb", "vab", "oxs", "fx"};
    mSaveExtensions = mLoadExtensions;
}

oxFileStreamMeshDriver::~oxFileStreamMeshDriver() = default;

void oxFileStreamMeshDriver::setStreamBufferSize(int readSize, int writeSize)
{
    mReadBufferSize = std::max(readSize, 8);
    mWriteBufferSize = std::max(writeSize, 8);
}

void oxFileStreamMeshDriver::getStreamBufferSize(int& readSize, int& writeSize) const
{
    readSize = mReadBufferSize;
    writeSize = mWriteBufferSize;
}

bool oxFileStreamMeshDriver::registerStreamLoader(const oxRtti* type, oxDataStreamLoader* loader)
{
    return mStreamLoaders.emplace(type, loader).second;
}

bool oxFileStreamMeshDriver::unregisterStreamLoader(const oxRtti* type)
{
    return mStreamLoaders.erase(type) != 0;
}

oxVariantMapImpl oxFileStreamMeshDriver::SetVersionToOptions(const oxStreamVersion& version)
{
    oxVariantMapImpl options;
    SetVersionToOptions(version, options);
    return options;
}

void oxFileStreamMeshDriver::SetVersionToOptions(const oxStreamVersion& version, oxVariantMapImpl& options)
{
    options[sOptionVersionMajor] = oxVariant(int64_t(version.GetMajor()));
    options[sOptionVersionMinor] = oxVariant(int64_t(version.GetMinor()));
}

oxStreamVersion oxFileStreamMeshDriver::GetVersionFromOptions(const oxVariantMapImpl& options)
{
    auto major = options.find(sOptionVersionMajor);
    auto minor = options.find(sOptionVersionMinor);
    if (major == options.end() || minor == options.end())
        return oxStreamVersion(oxMajorOutputStreamVersion, oxMinorOutputStreamVersion);
    return oxStreamVersion(int(major->second.toInteger() & 0xFFFF), int(minor->second.toInteger() & 0xFFFF));
}

bool oxFileStreamMeshDriver::loadFromDevice(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                            const std::string& fileName, oxProgressNotifierInterface* notifier,
                                            oxCatalog<oxImage>& images)
{
    oxFileStream stream(mReadBufferSize, &images);
    for (const auto& [type, loader] : mStreamLoaders)
        stream.registerStreamLoader(type, loader);
    stream.setNotifierInterface(notifier);
    if (!stream.Load(device, fileName))
        return false;

    images.CopyMissingFrom(stream.GetImgCatalog());
    bool appended = false;
    for (int i = 0; i < stream.GetObjectCount(); ++i) {
        oxRttiInterface* object = stream.GetObjectAt(i);
        if (object && object->IsDerived(oxObject::TYPE)) {
            out.emplace_back(static_cast<oxObject*>(object));
            appended = true;
        }
    }
    return appended;
}

bool oxFileStreamMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                        oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                        oxCatalog<oxImage>& images)
{
    return loadFromDevice(out, device, fileNameOption(options), notifier, images);
}

bool oxFileStreamMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                        oxProgressNotifierInterface* notifier, const oxVariantMapImpl&,
                                        oxCatalog<oxImage>& images)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return false;
    oxIoDeviceStdStreamProxy device(&file, nullptr);
    return loadFromDevice(out, device, fileName, notifier, images);
}

bool oxFileStreamMeshDriver::saveToDevice(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                          const std::string& fileName, oxProgressNotifierInterface* notifier,
                                          const oxVariantMapImpl& options, bool append)
{
    oxFileStream stream(mWriteBufferSize);
    stream.SetVersion(GetVersionFromOptions(options));
    stream.setNotifierInterface(notifier);
    // InsertTopLevel skips null and a second occurrence of an object.
    for (const oxPointer<oxObject>& object : objects)
        stream.InsertTopLevel(object.get());
    return stream.Save(device, fileName, append);
}

bool oxFileStreamMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                        oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                        bool append)
{
    if (objects.empty()) {
        std::fputs(kEmptySaveMessage, stdout);
        return false;
    }
    if (!device.good())
        return false;
    return saveToDevice(objects, device, fileNameOption(options), notifier, options, append);
}

bool oxFileStreamMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                        oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                        bool append)
{
    if (objects.empty()) {
        std::fputs(kEmptySaveMessage, stdout);
        return false;
    }
    std::ofstream file(fileName,
                       append ? std::ios::binary | std::ios::app | std::ios::ate : std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    oxIoDeviceStdStreamProxy device(nullptr, &file);
    return saveToDevice(objects, device, fileName, notifier, options, append);
}

} // namespace ox
