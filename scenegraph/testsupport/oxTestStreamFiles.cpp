#include "scenegraph/testsupport/oxTestStreamFiles.h"

#include "scenegraph/stream/oxFileStream.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/oxIoDeviceStdStreamProxy.h"

#include <fstream>

namespace ox::test {

namespace {

std::vector<oxPointer<oxObject>> topLevelObjects(oxFileStream& stream, bool loaded, bool* ok)
{
    if (ok)
        *ok = loaded;
    std::vector<oxPointer<oxObject>> objects;
    if (!loaded)
        return objects;
    for (int i = 0; i < stream.GetObjectCount(); ++i)
        objects.emplace_back(oxStaticCast<oxObject>(stream.GetObjectAt(i)));
    return objects;
}

} // namespace

bool saveStreamFile(const std::string& path, const std::vector<oxRttiInterface*>& topLevel, uint32_t version)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    oxIoDeviceStdStreamProxy device(nullptr, &file);
    oxFileStream stream(256);
    stream.SetVersion(oxStreamVersion::fromPacked(version));
    for (oxRttiInterface* object : topLevel)
        stream.InsertTopLevel(object);
    const bool saved = stream.Save(device, path, false);
    file.close();
    return saved && file.good();
}

std::vector<oxPointer<oxObject>> loadStreamFile(const std::string& path, bool* ok)
{
    std::ifstream file(path, std::ios::binary);
    oxIoDeviceStdStreamProxy device(&file, nullptr);
    oxFileStream stream(256);
    const bool loaded = file && stream.Load(device, path);
    return topLevelObjects(stream, loaded, ok);
}

std::vector<oxPointer<oxObject>> loadStreamBytes(const std::vector<char>& bytes, bool* ok)
{
    oxTestMemoryDevice device(bytes);
    oxFileStream stream(256);
    const bool loaded = stream.Load(device, "");
    return topLevelObjects(stream, loaded, ok);
}

std::vector<char> saveStreamBytes(const std::vector<oxRttiInterface*>& topLevel, uint32_t version, bool* ok)
{
    oxTestMemoryDevice device;
    oxFileStream stream(256);
    stream.SetVersion(oxStreamVersion::fromPacked(version));
    for (oxRttiInterface* object : topLevel)
        stream.InsertTopLevel(object);
    const bool saved = stream.Save(device, "", false);
    if (ok)
        *ok = saved;
    return device.bytes();
}

} // namespace ox::test
