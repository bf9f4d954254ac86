/*
 * Loads and saves binary scene streams, from an open device or by file name. Both loads end in
 * loadFromDevice, which reads through a temporary oxFileStream, publishes any refusal and hands
 * over the images and scene objects. Both saves fill a stream through prepareSave and then write
 * it. Saving by file name does more beforehand: an append looks at the existing header to settle
 * the version, and CanSave must agree before the file is opened. Buffer sizes and stream loaders
 * are kept in the driver and applied to the stream of a later call.
 */
#include "scenegraph/io/oxFileStreamMeshDriver.h"

#include "scenegraph/stream/oxFileStream.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxLog.h"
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

// One key alone counts as no version, as in GetVersionFromOptions: the default it then returns was
// not asked for and must not make an append fail.
bool hasVersionOptions(const oxVariantMapImpl& options)
{
    return options.find(oxFileStreamMeshDriver::sOptionVersionMajor) != options.end() &&
           options.find(oxFileStreamMeshDriver::sOptionVersionMinor) != options.end();
}

enum class FileHeader { Empty, Stream, Foreign };

// What a file holds before an append: nothing (or no file), a scene stream
// whose header the reader takes (its version in version), or anything else.
FileHeader readFileHeader(const std::string& fileName, oxStreamVersion& version)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return FileHeader::Empty;
    // Zero-filled, and judged by gcount rather than by the stream state: a file shorter than the
    // buffer sets the fail flag, yet can still hold the shorter of the two headers.
    char text[oxStreamVersion::LENGTH_V4] = {};
    file.read(text, sizeof(text));
    const int got = static_cast<int>(file.gcount());
    if (got == 0)
        return FileHeader::Empty;
    // The reader's own rules: a header of 9 or 28 bytes, NUL included, and a
    // version it reads.
    const int length = oxBaseStream::getVersionSize(text, got);
    if (length != oxStreamVersion::LENGTH_V6 && length != oxStreamVersion::LENGTH_V4)
        return FileHeader::Foreign;
    if (text[length - 1] != '\0')
        return FileHeader::Foreign;
    // version is overwritten before it is checked, so a caller may use it only when the result is
    // Stream.
    version = oxStreamVersion(text, length);
    if (!version.IsValid() || version.GetPacked() > oxStreamVersionNewest)
        return FileHeader::Foreign;
    return FileHeader::Stream;
}

std::string versionText(const oxStreamVersion& version)
{
    char text[32];
    // The minor number is padded to two digits: 6 and 5 give "6.05". Two ints with signs, the
    // point and the NUL take at most 24 of the 32 characters.
    std::snprintf(text, sizeof(text), "%d.%02d", version.GetMajor(), version.GetMinor());
    return text;
}

// Sets the version, name, notifier and objects on the stream. Both saves call it before Save, and
// the file save also before CanSave, so that the check sees the same content that is written.
void prepareSave(oxFileStream& stream, const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                 oxProgressNotifierInterface* notifier, const oxStreamVersion& version)
{
    stream.SetVersion(version);
    stream.setFilenameToLoad(fileName);
    stream.setNotifierInterface(notifier);
    // InsertTopLevel skips null and a second occurrence of an object.
    for (const oxPointer<oxObject>& object : objects)
        stream.InsertTopLevel(object.get());
}

std::string fileNameOption(const oxVariantMapImpl& options)
{
    auto it = options.find(oxFileStreamMeshDriver::sOptionFileName);
    if (it == options.end())
        return std::string();
    // A value of another type is used in its text form, so a number 12 gives a name instead of
    // being ignored.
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
    // emplace leaves an existing entry alone: a second loader for the same type is refused with
    // false, and the first stays until it is unregistered.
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
    // Each part keeps its low 16 bits: 6 stays 6, while 65542 (65536 + 6) also becomes 6.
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
    const bool loaded = stream.Load(device, fileName);
    // Published before the result is tested, so that a failed load leaves its reason behind and a
    // load without refusal clears an older one.
    publishRefusal(stream);
    if (!loaded)
        return false;

    // A failed load has returned by now, so this merge runs for loaded streams alone. It comes
    // before the objects are counted: a stream without scene objects still passes on its images,
    // although the result is false.
    images.CopyMissingFrom(stream.GetImgCatalog());
    bool appended = false;
    for (int i = 0; i < stream.GetObjectCount(); ++i) {
        oxRttiInterface* object = stream.GetObjectAt(i);
        // The cast below is valid only after this type check. With three top-level objects of
        // which one is not an oxObject, two are appended and the result is true; if none passes,
        // out is unchanged and the result is false.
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
    // The proxy is given the address of file, so file is declared first and is destroyed after it.
    oxIoDeviceStdStreamProxy device(&file, nullptr);
    return loadFromDevice(out, device, fileName, notifier, images);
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
    const std::string fileName = fileNameOption(options);
    oxFileStream stream(mWriteBufferSize);
    prepareSave(stream, objects, fileName, notifier, GetVersionFromOptions(options));
    // Records without a header are readable only after one: with nothing
    // before the write position, the header is written.
    const bool noHeader = append && device.tellp() != 0;
    return stream.Save(device, fileName, noHeader);
}

bool oxFileStreamMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                        oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                        bool append)
{
    if (objects.empty()) {
        std::fputs(kEmptySaveMessage, stdout);
        return false;
    }
    // Provisional: an append to an existing stream replaces it below by the version of that file.
    oxStreamVersion version = GetVersionFromOptions(options);
    bool noHeader = false;
    if (append) {
        oxStreamVersion existing;
        const FileHeader header = readFileHeader(fileName, existing);
        if (header == FileHeader::Foreign) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "oxFileStreamMeshDriver::saveMeshes : " << fileName << " is not a scene stream; nothing appended";
            return false;
        }
        if (header == FileHeader::Stream) {
            // Appended records are read with the version of the file's header.
            if (hasVersionOptions(options) && version != existing) {
                oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                    << "oxFileStreamMeshDriver::saveMeshes : " << fileName << " is written in version "
                    << versionText(existing) << ", not " << versionText(version) << "; nothing appended";
                return false;
            }
            // With no version options and a file in 6.20, the default from above gives way to
            // 6.20. The header is already there, so a second one must not be written. An empty or
            // absent file skips this block and gets a header in the requested version.
            version = existing;
            noHeader = true;
        }
    }
    oxFileStream stream(mWriteBufferSize);
    prepareSave(stream, objects, fileName, notifier, version);
    // Opening the file empties it: a save that is going to be refused must
    // be refused before.
    if (!stream.CanSave(noHeader))
        return false;
    // An append keeps the old bytes and writes at the end; any other save starts from an empty
    // file.
    std::ofstream file(fileName,
                       append ? std::ios::binary | std::ios::app | std::ios::ate : std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    oxIoDeviceStdStreamProxy device(nullptr, &file);
    const bool saved = stream.Save(device, fileName, noHeader);
    // The file's own buffer reaches the disk only here: a full disk that
    // refuses it must fail the save, not leave a cut file behind a success.
    file.close();
    return saved && !file.fail();
}

} // namespace ox
