/*
 * Implements the record level of the scene stream on top of the byte primitives its subclasses
 * supply. Saving checks the version and registers the objects before the first byte, then writes
 * each record and compares its real size with the declared one. Loading creates objects record by
 * record through their factories, and links them once all records are in, since a link may lead to
 * a later record. Raw transfers, device failures, cancellation and loaders report through the
 * shared stream error flag, which decides whether linking runs and what load returns.
 */
#include "scenegraph/stream/oxStream.h"

#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace ox {

oxStream::oxStream(oxCatalog<oxImage>* images) : oxBaseStream(images)
{}

oxStream::~oxStream() = default;

uint64_t oxStream::GetImageBufferNext() const
{
    return mBufferNext;
}

void oxStream::setStreamError()
{
    mStreamError = true;
}

uint64_t oxStream::GetRemainingBytes() const
{
    const uint64_t size = getStreamSize();
    const uint64_t offset = getCurrentStreamOffset();
    // The sizes are unsigned, so an offset at or past the end must give 0 and not wrap to a huge
    // remainder.
    return offset < size ? size - offset : 0;
}

bool oxStream::Load(oxIoDevice&, const std::string&)
{
    // The base class has no device handling of its own, so it refuses without touching the device;
    // subclasses override this.
    return false;
}

bool oxStream::Save(oxIoDevice&, const std::string&, bool)
{
    return false;
}

void oxStream::readRaw(int elementSize, int count, void* destination)
{
    if (count <= 0 || elementSize <= 0)
        return;
    // The product is formed in 64 bits, as two large ints could overflow 32. A request that is too
    // long is refused whole, with the destination untouched.
    if (uint64_t(elementSize) * uint64_t(count) > GetRemainingBytes()) {
        markReadFailure("read beyond the end of the data");
        return;
    }
    // The remaining size is what the stream's header claims; only the device
    // knows where the data really ends. Its failure must reach the callers
    // that test HasReadFailed, or a damaged length keeps them reading.
    const bool failedBefore = hasStreamError();
    readle(elementSize, count, destination);
    // Reports just an error raised by this very read; an older one keeps the cause already
    // recorded for it.
    if (!failedBefore && hasStreamError())
        markReadFailure("the data ended before its stated size");
}

void oxStream::writeRaw(int elementSize, int count, const void* source)
{
    if (count <= 0 || elementSize <= 0)
        return;
    writele(elementSize, count, source);
}

namespace {

std::string versionText(const oxStreamVersion& version)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%d.%02d", version.GetMajor(), version.GetMinor());
    return text;
}

} // namespace

bool oxStream::checkVersionToWrite(bool noHeader, char (&header)[oxStreamVersion::LENGTH_V6])
{
    const oxStreamVersion version = GetVersion();
    // Readers refuse anything newer, and a class cannot know what fields a
    // newer version would give it.
    if (version.GetPacked() > oxStreamVersionNewest) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Scene stream '" << mFileName << "': version " << versionText(version)
            << " is newer than this library writes (" << versionText(oxStreamVersion::fromPacked(oxStreamVersionNewest))
            << "); nothing saved";
        return false;
    }
    if (noHeader)
        return true;
    if (version.GetMajor() < 6) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "Too old version to save file stream";
        return false;
    }
    // The header must read back as the version the records are written in:
    // a text cut to the 9 bytes of the field ("VEB 6.100" as "VEB 6.10")
    // would be read with the wrong version gates.
    char text[32] = {};
    std::snprintf(text, sizeof(text), "VEB %01d.%02d", version.GetMajor(), version.GetMinor());
    const size_t length = std::strlen(text) + 1;
    // The length counts the NUL: "VEB 6.05" takes 9 bytes and fits, while "VEB 10.00" needs 10 and
    // is refused. Parsing the text again confirms that it gives the same version.
    if (length > sizeof(header) || oxStreamVersion(text, int(length)) != version) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Scene stream '" << mFileName << "': version " << versionText(version)
            << " cannot be written in the header; nothing saved";
        return false;
    }
    std::memcpy(header, text, length);
    return true;
}

bool oxStream::CanSave(bool noHeader)
{
    // Registration starts from an empty map, so objects of an earlier pass are not counted again.
    clearObjectMap();
    char header[oxStreamVersion::LENGTH_V6] = {};
    uint64_t size = 0;
    return checkVersionToWrite(noHeader, header) && registerTopLevelObjects(size);
}

bool oxStream::save(bool noHeader)
{
    // Everything that can refuse the save is checked before the first byte.
    char header[oxStreamVersion::LENGTH_V6] = {};
    uint64_t size = 0;
    if (!checkVersionToWrite(noHeader, header) || !registerTopLevelObjects(size))
        return false;

    if (!noHeader) {
        // The string writer leaves mBufferNext unchanged, so the header is added by hand. A 9-byte
        // header puts the first record at offset 9.
        mBufferNext = 0;
        const int length = static_cast<int>(std::strlen(header)) + 1;
        writeNullTerminatedString(length, header);
        mBufferNext += uint64_t(length);
    }

    oxProgressNotifierGroupCloser closer;
    if (mNotifier)
        mNotifier->beginStepGroup(1, double(mOrdered.size()), &closer);

    for (const oxRttiInterface* object : mOrdered) {
        if (IsTopLevel(object))
            Write(ms_acTopLevel);
        // Taken after the top-level marker, so the marker does not count towards the size of the
        // record.
        const uint64_t start = mBufferNext;
        object->Save(*this);
        // Tested before the size comparison, because a failed write would make the measured size
        // meaningless.
        if (mStreamError)
            return false;
        // The record size written into the stream must be the truth, or
        // readers that skip the record land in the middle of the next one.
        const uint64_t written = mBufferNext - start;
        const int64_t declared = object->GetDiskUsed(*this);
        if (written != uint64_t(declared)) {
            std::cerr << "The record of " << object->GetType().GetName() << " is " << written << " bytes but declares "
                      << declared << " (GetDiskUsed)" << std::endl;
            setStreamError();
            return false;
        }
        if (mNotifier) {
            mNotifier->incrementCurrentStepProgress(1.0);
            if (mNotifier->shouldCancel())
                return false;
        }
    }
    // The last, partly filled block reaches the device here. A failure shows up in mStreamError
    // alone, hence the final test.
    flushWriteBuffer();
    return !mStreamError;
}

bool oxStream::load()
{
    oxProgressNotifierGroupCloser closer;
    if (mNotifier)
        mNotifier->beginStepGroup(1, double(getStreamSize()), &closer);

    std::string name;
    while (hasRemainingData()) {
        Read(name);
        if (mStreamError)
            break;
        bool topLevel = false;
        // The marker stands in front of the type name, so a second string has to be read to get
        // the name itself.
        if (name == ms_acTopLevel) {
            topLevel = true;
            Read(name);
            if (mStreamError)
                break;
        }
        oxFactoryFunction factory = oxRttiInterface::GetFactory(name);
        if (!factory) {
            // An unknown type can be passed over from version 6.00 on; in an older stream it ends
            // the load with an error.
            if (!IsVersionAtLeast(oxStreamVersion600)) {
                std::cerr << "oxBaseStream error : cannot find the factory function(" << name << ")." << std::endl
                          << "Make sure you have called"
                          << " RegisterFactory() to the each class in the init library function." << std::endl;
                setStreamError();
                break;
            }
            if (!skipRecord(name) || mStreamError)
                break;
            continue;
        }
        // Tells two null results apart: a factory that consumed nothing left its record to be
        // skipped, while one that read something has already moved on, and skipping then would
        // lose the next record.
        const uint64_t before = GetRemainingBytes();
        oxRttiInterface* object = factory(*this);
        if (!object && GetRemainingBytes() == before) {
            // An abstract type's factory reads nothing: the rest of its record
            // must not be taken for the next records.
            if (!IsVersionAtLeast(oxStreamVersion600)) {
                markReadFailure("record of a type that cannot be created");
                break;
            }
            if (!skipRecord(name) || mStreamError)
                break;
            continue;
        }
        // The test keeps an object that is already top level from being inserted twice.
        if (topLevel && object && !IsTopLevel(object))
            InsertTopLevel(object);
        if (mStreamError)
            break;
        if (mNotifier) {
            // The progress is the absolute stream offset, matching the step group that was opened
            // with the stream size.
            mNotifier->setCurrentStepProgress(double(getCurrentStreamOffset()));
            if (mNotifier->shouldCancel()) {
                // Cancelling counts as a stream error, so linking is skipped, the loaders are
                // cancelled and load returns false.
                setStreamError();
                break;
            }
        }
        if (!onObjectLoad()) {
            setStreamError();
            break;
        }
    }

    removeUnreferencedObjects();
    // Runs before linking, so a refused cycle also keeps every Link and PostLink call from being
    // made.
    if (!mStreamError && !refuseOwningCycles())
        setStreamError();
    if (!mStreamError) {
        for (uint64_t i = 0; i < getLinkSize(); ++i)
            if (oxRttiInterface* object = getLinkFromOffset(i)->getObject())
                object->Link(*this, getLinkFromOffset(i));
    }
    // Collected after Link, when the objects have had their chance to take references, and before
    // the object map is cleared. This also runs after an error, so that unreferenced objects of a
    // broken load are deleted too.
    const std::vector<oxRttiInterface*> orphans = collectUnreferencedObjects();
    if (!mStreamError) {
        // A separate pass, so each PostLink finds all objects already linked. A failure here is
        // logged but does not fail the load.
        for (uint64_t i = 0; i < getLinkSize(); ++i)
            if (oxRttiInterface* object = getLinkFromOffset(i)->getObject())
                if (!object->PostLink())
                    std::cerr << "oxBaseStream error : cannot post link object" << std::endl;
    }
    clearObjectMap();
    if (mStreamError)
        cancelStreamLoaders();
    // Waits after a cancel as well, because loaders may work on threads of their own. The orphans
    // are deleted after this point, when no loader should still be filling them.
    if (!waitForStreamLoaderEnd())
        setStreamError();
    for (oxRttiInterface* object : orphans)
        delete object;
    return !mStreamError;
}

} // namespace ox
