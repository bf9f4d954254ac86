/*
 * Saves, loads and re-encodes a scene stream through a chain of registered devices, behind a clear
 * header that names the chain. Save writes the header with size 0, links the devices, lets the
 * base class write its records through writeData, and patches the counted size in once the devices
 * are ended. Load reads the header, links the reading devices and hands the base class its bytes
 * through readData, with mRemaining as the limit. Delegations that were begun must be ended on
 * success and failure alike, and cleanup then drops the state of the run.
 */
#include "scenegraph/stream/oxUniversalStream.h"

#include "system/oxLog.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace ox {

namespace {

// The NUL is part of the magic: all four bytes are written and compared.
constexpr char kMagic[4] = {'V', 'U', 'B', '\0'};

oxLogObject critical()
{
    return oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr);
}

// A short transfer counts as failure here and in readAll, so callers need no byte counts of their
// own.
bool writeAll(oxIoDevice& device, const void* data, uint64_t size)
{
    return device.writeBytes(static_cast<const char*>(data), size) == size;
}

bool readAll(oxIoDevice& device, void* data, uint64_t size)
{
    return device.readBytes(static_cast<char*>(data), size) == size;
}

// Ends every delegation from the first device to the last, each once, even
// after a refusal: a device left delegating would hold on to the target.
bool endDelegations(const std::vector<oxIoDeviceDelegable*>& devices)
{
    bool ok = true;
    for (oxIoDeviceDelegable* device : devices)
        ok = device->endDelegation() && ok;
    return ok;
}

} // namespace

oxUniversalStream::oxUniversalStream(oxCatalog<oxImage>* images)
    : oxStream(images), mScratch(std::make_unique<char[]>(kScratchSize))
{}

oxUniversalStream::~oxUniversalStream() = default;

bool oxUniversalStream::registerIoDeviceDelegable(oxIoDeviceDelegable* device)
{
    if (!device)
        return false;
    for (const oxIoDeviceDelegable* registered : mRegistered) {
        if (registered == device)
            return false;
        // Refusing a shared flag bit keeps the lookup in getDeviceChain unambiguous: for one type
        // and one direction at most one registered device can match.
        if (registered->getType() == device->getType() && (registered->getFlags() & device->getFlags()) != 0)
            return false;
    }
    mRegistered.push_back(device);
    return true;
}

// The save chain is left as it is. If it still names a type that no writing device serves, the
// next Save fails in getDeviceChain.
bool oxUniversalStream::unregisterIoDeviceDelegable(oxIoDeviceDelegable* device)
{
    const auto it = std::find(mRegistered.begin(), mRegistered.end(), device);
    if (it == mRegistered.end())
        return false;
    mRegistered.erase(it);
    return true;
}

// Reads the fields in the order WriteVubHeader puts them: magic 4 bytes, version 4, inner size 8,
// count 1, then 4 bytes for each chain entry. Numbers are taken as raw memory, so both methods
// must change together. On success the device stands at the first byte of the encoded stream.
bool oxUniversalStream::ReadVubHeader(oxIoDevice& device, Chain& chain, uint64_t& innerSize)
{
    char magic[4] = {};
    if (!readAll(device, magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(magic)) != 0)
        return false;
    uint32_t version = 0;
    if (!readAll(device, &version, sizeof(version)) || version != kHeaderVersion)
        return false;
    uint8_t count = 0;
    if (!readAll(device, &innerSize, sizeof(innerSize)) || !readAll(device, &count, sizeof(count)))
        return false;
    // The count is one byte, so even a damaged header makes this allocate no more than 255
    // entries.
    chain.assign(count, 0);
    if (count != 0 && !readAll(device, chain.data(), sizeof(DelegableType) * count))
        return false;
    return !device.hasError();
}

uint64_t oxUniversalStream::WriteVubHeader(oxIoDevice& device, const Chain& chain, uint64_t innerSize)
{
    // Refused before the first byte: a header cut after its size field is a
    // file no reader accepts.
    if (chain.size() > kMaxChainLength)
        return 0;
    if (!writeAll(device, kMagic, sizeof(kMagic)) || !writeAll(device, &kHeaderVersion, sizeof(kHeaderVersion)))
        return 0;
    // The magic and the version lie before this position, so in a target that starts at 0 it is 8,
    // and 0 stays free to mean failure.
    const uint64_t sizeField = device.tellp();
    const uint8_t count = uint8_t(chain.size());
    if (!writeAll(device, &innerSize, sizeof(innerSize)) || !writeAll(device, &count, sizeof(count)))
        return 0;
    if (count != 0 && !writeAll(device, chain.data(), sizeof(DelegableType) * count))
        return 0;
    return device.hasError() ? 0 : sizeField;
}

// Maps chain types to registered devices in chain order, without beginning any delegation. After a
// failure the list may be partly filled, but nothing in it needs ending.
bool oxUniversalStream::getDeviceChain(Devices& devices, const Chain& chain, int flag) const
{
    devices.clear();
    for (const DelegableType type : chain) {
        const auto it = std::find_if(mRegistered.begin(), mRegistered.end(), [&](const oxIoDeviceDelegable* device) {
            return device->getType() == type && (device->getFlags() & flag) == flag;
        });
        if (it == mRegistered.end()) {
            critical() << "Missing oxIoDeviceDelegable of type " << type << " with flags " << flag;
            return false;
        }
        // A device is linked to one neighbour by beginDelegation, so it cannot stand at two places
        // of the same chain.
        if (std::find(devices.begin(), devices.end(), *it) != devices.end()) {
            critical() << "Missing oxIoDeviceDelegable could not be used twice";
            return false;
        }
        devices.push_back(*it);
    }
    return true;
}

bool oxUniversalStream::InitializeDelegationChain(const Devices& devices, oxIoDevice& target, oxIoDevice*& first)
{
    first = nullptr;
    // Runs from the last entry to the first, so the neighbour a device receives has already begun.
    // For devices {A, B} B is linked to the target, then A to B, and first becomes A, where plain
    // bytes go in or come out. An empty chain makes the target itself first.
    for (size_t i = devices.size(); i-- > 0;) {
        oxIoDevice* next = i + 1 < devices.size() ? static_cast<oxIoDevice*>(devices[i + 1]) : &target;
        if (!devices[i]->beginDelegation(next)) {
            oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr)
                << "oxUniversalStream::InitializeDelegationChain fail to beginDelegation of " << devices[i]->getType();
            // The outer layers begun already are handed back.
            endDelegations(Devices(devices.begin() + std::ptrdiff_t(i) + 1, devices.end()));
            return false;
        }
    }
    first = devices.empty() ? &target : static_cast<oxIoDevice*>(devices.front());
    return true;
}

// Ending from the innermost device outwards means that bytes a layer still writes while ending can
// pass through the layers around it. The target is checked last, for errors the devices did not
// report.
bool oxUniversalStream::FinalizeDelegationChain(const Devices& devices, oxIoDevice& target)
{
    if (!endDelegations(devices))
        return false;
    return target.good();
}

// Runs before and after each save and load, so stream size and offset read 0 once Load or Save has
// returned. The device pointers must go because they may point to the caller's target.
void oxUniversalStream::cleanup()
{
    mReadDevice = nullptr;
    mWriteDevice = nullptr;
    mRemaining = 0;
    mStreamSize = 0;
    mLayered = false;
    // clear alone would keep the capacity, which can be as large as the biggest array read ahead.
    mAhead.clear();
    mAhead.shrink_to_fit();
    mAheadNext = 0;
}

bool oxUniversalStream::Save(oxIoDevice& target, const std::string&, bool noHeader)
{
    setFilenameToLoad(std::string());
    clearObjectMap();
    clearStreamError();
    cleanup();

    if (noHeader) {
        // An inner stream without its "VEB" text cannot be loaded, on its own
        // or behind another part.
        critical() << "oxUniversalStream::Save : a universal stream is always written with its header; nothing saved";
        setStreamError();
        return false;
    }
    // The version and the records are checked before the header is written.
    if (target.hasError() || !CanSave(false)) {
        setStreamError();
        RemoveAllToLevel();
        return false;
    }
    // The inner size is unknown until the records are written, so 0 holds its place and sizeField
    // remembers where.
    const uint64_t sizeField = WriteVubHeader(target, mSaveChain, 0);
    if (sizeField == 0) {
        setStreamError();
        return false;
    }

    Devices devices;
    bool begun = false;
    bool result = false;
    if (getDeviceChain(devices, mSaveChain, oxIoDeviceDelegable::DelegableWrite)
        && InitializeDelegationChain(devices, target, mWriteDevice)) {
        begun = true;
        mBufferNext = target.tellp();
        if (mWriteDevice->good() && save(false)) {
            // Cleared before the call, because FinalizeDelegationChain ends the devices even when
            // it reports failure; the branch below must not end them a second time.
            begun = false;
            if (FinalizeDelegationChain(devices, target)) {
                // Taken after the devices have ended, so it also covers what they wrote while
                // ending. The size is patched directly in the target, in the clear header, and
                // counts the plain bytes given to writeData, not the encoded ones.
                const uint64_t end = target.tellp();
                result = target.seekp(int64_t(sizeField), oxIoDevice::SeekFromBeginning)
                      && writeAll(target, &mStreamSize, sizeof(mStreamSize))
                      && target.seekp(int64_t(end), oxIoDevice::SeekFromBeginning) && target.good();
            }
        }
    }
    if (!result) {
        setStreamError();
        RemoveAllToLevel();
        if (begun)
            endDelegations(devices);
    }
    cleanup();
    return result;
}

// For exits where no delegation is open: either none was begun or the caller has ended them.
bool oxUniversalStream::failLoad()
{
    setStreamError();
    cleanup();
    return false;
}

bool oxUniversalStream::Load(oxIoDevice& target, const std::string&)
{
    setFilenameToLoad(std::string());
    clearObjectMap();
    RemoveAllToLevel();
    clearStreamError();
    cleanup();
    mBufferNext = 0;

    Chain chain;
    uint64_t innerSize = 0;
    if (target.hasError() || !ReadVubHeader(target, chain, innerSize))
        return failLoad();
    if (chain.empty()) {
        // Without layers the inner stream is the rest of the target: a size
        // beyond it would let every count in the records pass its check.
        const uint64_t at = target.tellg();
        // A target that cannot seek to its end skips this check. Otherwise the position is put
        // back to the first inner byte before reading goes on.
        if (target.seekg(0, oxIoDevice::SeekFromEnd)) {
            const uint64_t end = target.tellg();
            if (!target.seekg(int64_t(at), oxIoDevice::SeekFromBeginning) || end < at || innerSize > end - at)
                return failLoad();
        }
    }
    // The offset is the difference of these two, so they start equal and just mRemaining falls
    // while reading.
    mStreamSize = innerSize;
    mRemaining = innerSize;
    mLayered = !chain.empty();

    Devices devices;
    if (!getDeviceChain(devices, chain, oxIoDeviceDelegable::DelegableRead)
        || !InitializeDelegationChain(devices, target, mReadDevice))
        return failLoad();
    if (mReadDevice->hasError()) {
        endDelegations(devices);
        return failLoad();
    }

    bool result = false;
    int length = 0;
    char* text = nullptr;
    readNullTerminatedString(length, text);
    // The length includes the NUL: "VEB 6.30" has 8 characters and arrives as 9. Other lengths are
    // refused before parsing.
    if (!hasStreamError() && (length == oxStreamVersion::LENGTH_V6 || length == oxStreamVersion::LENGTH_V4)) {
        const oxStreamVersion version(text, length);
        SetVersion(version);
        // An unparsable text gives version 0 and is refused, as is a version newer than the newest
        // one known here.
        if (version.IsValid() && version.GetPacked() <= oxStreamVersionNewest)
            result = load();
    }
    // Runs whatever the result so far, since the devices were begun above and must be released.
    if (!FinalizeDelegationChain(devices, target))
        result = false;
    if (!result) {
        // What came before the damage is not handed out as if it were the scene.
        setStreamError();
        RemoveAllToLevel();
    }
    cleanup();
    return result;
}

bool oxUniversalStream::convertDelegableChain(oxIoDevice& source, oxIoDevice& destination, const Chain& given,
                                              bool replace, bool unique)
{
    Chain sourceChain;
    uint64_t innerSize = 0;
    bool result = ReadVubHeader(source, sourceChain, innerSize);

    Devices readDevices;
    Devices writeDevices;
    bool readBegun = false;
    bool writeBegun = false;
    if (result) {
        Chain targetChain = replace ? given : sourceChain;
        if (!replace)
            targetChain.insert(targetChain.end(), given.begin(), given.end());
        if (unique) {
            // Keeps first occurrences in order: {1, 2, 1} becomes {1, 2}.
            Chain kept;
            std::unordered_set<DelegableType> seen;
            for (const DelegableType type : targetChain)
                if (seen.insert(type).second)
                    kept.push_back(type);
            targetChain.swap(kept);
        }
        // The inner size is carried over unchanged, because it counts the plain bytes and these
        // stay the same under any chain.
        result = WriteVubHeader(destination, targetChain, innerSize) != 0;

        if (result) {
            // Entry 0 is the innermost layer, so a common prefix can stay encoded. With source {1,
            // 2} and target {1, 3}, layer 2 is undone, layer 3 applied, and the bytes of layer 1
            // pass through untouched. When {3} is appended to {1, 2}, nothing is undone and the
            // reader is the source itself.
            size_t common = 0;
            while (common < sourceChain.size() && common < targetChain.size()
                   && sourceChain[common] == targetChain[common])
                ++common;
            sourceChain.erase(sourceChain.begin(), sourceChain.begin() + std::ptrdiff_t(common));
            targetChain.erase(targetChain.begin(), targetChain.begin() + std::ptrdiff_t(common));

            oxIoDevice* reader = nullptr;
            oxIoDevice* writer = nullptr;
            result = getDeviceChain(readDevices, sourceChain, oxIoDeviceDelegable::DelegableRead)
                  && getDeviceChain(writeDevices, targetChain, oxIoDeviceDelegable::DelegableWrite);
            // A device cannot be both an undoing and an applying layer at once.
            for (const oxIoDeviceDelegable* device : readDevices)
                if (result && std::find(writeDevices.begin(), writeDevices.end(), device) != writeDevices.end()) {
                    critical() << "Missing oxIoDeviceDelegable could not be used twice";
                    result = false;
                }
            if (result) {
                readBegun = InitializeDelegationChain(readDevices, source, reader);
                writeBegun = readBegun && InitializeDelegationChain(writeDevices, destination, writer);
                result = readBegun && writeBegun;
            }
            if (result) {
                std::unique_ptr<char[]> block = std::make_unique<char[]>(kCopyBlockSize);
                while (!reader->atEnd() && reader->good() && writer->good()) {
                    const uint64_t got = reader->readBytes(block.get(), kCopyBlockSize);
                    // An empty read ends the copy even if the device does not report its end,
                    // which would otherwise loop forever.
                    if (got == 0)
                        break;
                    if (writer->writeBytes(block.get(), got) < got) {
                        result = false;
                        break;
                    }
                }
            }
        }
    }
    // Both chains are ended on every path on which they were begun, and their results count: a
    // failure reported while ending fails the conversion even after a complete copy.
    if (readBegun && !endDelegations(readDevices))
        result = false;
    if (!source.good())
        result = false;
    if (writeBegun && !endDelegations(writeDevices))
        result = false;
    if (!destination.good())
        result = false;
    return result;
}

// Delivers the full amount or sets the stream error; the counters move just on success. Once an
// error is set, further reads return without touching the destination, so callers must check the
// error before using it.
void oxUniversalStream::readData(int elementSize, int count, void* destination)
{
    if (elementSize <= 0 || count <= 0)
        return;
    // Widened before multiplying, since the product of two positive ints can exceed an int.
    const uint64_t n = uint64_t(elementSize) * uint64_t(count);
    // Never past the inner size: the bytes behind it are not the stream's.
    if (!mReadDevice || hasStreamError() || n > mRemaining) {
        setStreamError();
        return;
    }
    if (pull(static_cast<char*>(destination), n) != n) {
        setStreamError();
        return;
    }
    mBufferNext += n;
    mRemaining -= n;
}

uint64_t oxUniversalStream::pull(char* destination, uint64_t count)
{
    const uint64_t ahead = std::min<uint64_t>(count, mAhead.size() - mAheadNext);
    if (ahead > 0) {
        std::memcpy(destination, mAhead.data() + mAheadNext, ahead);
        mAheadNext += ahead;
        // Once used up, the buffer is reset, and later reads go straight to the device.
        if (mAheadNext == mAhead.size()) {
            mAhead.clear();
            mAheadNext = 0;
        }
    }
    if (ahead == count)
        return count;
    if (!mReadDevice)
        return ahead;
    const uint64_t got = mReadDevice->readBytes(destination + ahead, count - ahead);
    // After a device error the bytes of that read are not counted, but those from the buffer still
    // are.
    return mReadDevice->hasError() ? ahead : ahead + got;
}

uint64_t oxUniversalStream::confirmRemainingBytes(uint64_t wanted)
{
    if (!mLayered || !mReadDevice)
        return GetRemainingBytes();
    // Capped at mRemaining, so reading ahead cannot take bytes behind the inner stream.
    const uint64_t target = std::min(wanted, mRemaining);
    if (mAhead.size() - mAheadNext >= target)
        return GetRemainingBytes();
    // Drops the consumed front, so that the buffer size equals the number of confirmed bytes in
    // the loop below.
    mAhead.erase(mAhead.begin(), mAhead.begin() + std::ptrdiff_t(mAheadNext));
    mAheadNext = 0;
    constexpr uint64_t kBlock = 1 << 16;
    while (mAhead.size() < target) {
        const size_t before = mAhead.size();
        const uint64_t block = std::min(kBlock, target - before);
        mAhead.resize(before + size_t(block));
        const uint64_t got = mReadDevice->readBytes(mAhead.data() + before, block);
        // Growth is limited to one block beyond what has arrived. If 200000 bytes are wanted and
        // 100 exist, the first block of 65536 shrinks to 100 and 100 is returned, less than the
        // caller wanted. These bytes stay buffered for pull.
        mAhead.resize(before + size_t(mReadDevice->hasError() ? 0 : got));
        if (mAhead.size() < before + block)
            return mAhead.size(); // the data ends before its stated size
    }
    return GetRemainingBytes();
}

void oxUniversalStream::writeData(int elementSize, int count, const void* source)
{
    if (elementSize <= 0 || count <= 0)
        return;
    const uint64_t n = uint64_t(elementSize) * uint64_t(count);
    if (!mWriteDevice || mWriteDevice->writeBytes(static_cast<const char*>(source), n) != n
        || mWriteDevice->hasError()) {
        setStreamError();
        return;
    }
    mBufferNext += n;
    // This sum becomes the size field of the header, so bytes that bypass writeData would be
    // missing from it.
    mStreamSize += n;
}

// Swapped output is not supported: a call writes nothing and marks the stream as failed.
void oxUniversalStream::writeSwappedData(int, int, const void*)
{
    setStreamError();
}

// Reads byte by byte, because the length is known only once the NUL is found and bytes behind it
// belong to the next read. The returned length counts the NUL. The text lies in mScratch, so the
// next call of this method or of Skip overwrites it.
void oxUniversalStream::readNullTerminatedString(int& length, char*& text)
{
    text = mScratch.get();
    length = 0;
    text[0] = '\0';
    size_t taken = 0;
    while (taken < kScratchSize) {
        if (mRemaining == 0 || !mReadDevice || pull(text + taken, 1) != 1) {
            setStreamError();
            break;
        }
        --mRemaining;
        ++mBufferNext;
        if (text[taken++] == '\0')
            break;
    }
    // A full buffer without a NUL is an error; a string whose NUL is the last byte of the buffer
    // still passes.
    if (taken == kScratchSize && text[taken - 1] != '\0')
        setStreamError();
    length = int(taken);
    // The caller reads the text up to its NUL: one is always there.
    if (hasStreamError())
        text[std::min(taken, kScratchSize - 1)] = '\0';
}

void oxUniversalStream::writeNullTerminatedString(int length, const char* text)
{
    // The caller counts these bytes into the position itself (oxStream::save).
    const uint64_t position = mBufferNext;
    writeData(1, length, text);
    // Just the position is put back. mStreamSize keeps the bytes, since the size field covers the
    // version text too.
    mBufferNext = position;
}

// Reads and discards instead of seeking, which keeps mRemaining, the position and the read-ahead
// buffer in step. Skip(70000) takes 32768, 32768 and 4464 bytes.
void oxUniversalStream::Skip(uint64_t count)
{
    if (count > mRemaining) {
        setStreamError();
        return;
    }
    while (count > 0 && !hasStreamError()) {
        const uint64_t chunk = std::min<uint64_t>(count, kScratchSize);
        readData(1, int(chunk), mScratch.get());
        count -= chunk;
    }
}

} // namespace ox
