/*
 * Reads and writes the component, instance and converted-file tables of a model as sections of a
 * stream. InitializeStreamer sets the id offsets and project version that Load uses to shift ids
 * and to expect old blocks, so it must come before Load. Load fills the tables, and PostLink then
 * ties instances to components, but only after a complete read. GetDiskUsed keeps the size, counts
 * and instance parts of its walk; Save reuses them, and can then write instance records to a file
 * on several threads. SaveRefusal applies the loader's limits to tables before they are written.
 */
#include "kernel/document/kydDMStreamedDatabase.h"

#include "kernel/document/oxQStream.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/database/detail/oxDMLog.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace kyd {

OX_IMPLEMENT_RTTI(kydDMStreamedDatabase, "kyd.kydDMStreamedDatabase", ox::oxObject)
OX_IMPLEMENT_FACTORY(kydDMStreamedDatabase)

namespace {

// Added to the ids read from a stream, so that a document can be read into a model that already
// uses lower ids. They are shared by all databases and stay in force until the next
// InitializeStreamer.
oxDMComponentId gStartComponent;
oxDMInstanceId gStartInstance;
ProjectVersion gProjectVersion(4, 1);
// The text of the first refusal since InitializeStreamer; empty when nothing has been refused.
std::string gRefusal;

constexpr uint32_t kNamesAndMetadata = 0x60013; // 6.19
// Smallest records: id, name length, flag, metadata count; id, component,
// parent, flag (an instance's fixed part, moved in one piece); name length, component, time, name length; string length and
// list length of the old block.
constexpr uint64_t kMinComponent = 4 + 4 + 1 + 4;
constexpr uint64_t kMinInstance = 4 + 4 + 4 + 1;
constexpr uint64_t kMinFile = 4 + 4 + 8 + 4;
constexpr uint64_t kMinLegacyEntry = 4 + 4;
constexpr uint64_t kTrailingBytes = 80;
// Ids allowed whatever the record count: even a table with a single record may use ids up to
// 262143.
constexpr uint64_t kChunk = 262144;

bool hasNamesAndMetadata(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(kNamesAndMetadata);
}
bool hasLegacyBlock()
{
    return gProjectVersion < ProjectVersion(3, 6);
}
bool hasTrailingBytes()
{
    return gProjectVersion < ProjectVersion(4, 1);
}

// Logs the reason, marks the stream as failed and returns false, so that a loader can stop with
// one return statement. Later refusals are logged too but do not replace the text kept, because
// the first one names the cause.
bool refuse(ox::oxBaseStream& stream, const char* what, uint64_t value)
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
        << "kydDMStreamedDatabase: " << what << " (" << value << ")";
    if (gRefusal.empty())
        gRefusal = std::string(what) + " (" + std::to_string(value) + ")";
    stream.setStreamError();
    return false;
}

// A count of records of at least minimumSize bytes each that the section can hold.
bool readCount(ox::oxBaseStream& stream, uint64_t minimumSize, uint32_t& count)
{
    // Checked before anything is reserved or looped over: a count of 1000 instances at 13 bytes
    // each needs 13000 bytes left in the section, so a damaged count is turned down before it
    // costs memory.
    count = 0;
    stream.Read(count);
    return !stream.HasReadFailed() && stream.CheckRemaining(int64_t(count), minimumSize);
}

// The bytes of a string in the stream: a 4-byte length, then its characters. "abc" takes 7.
int64_t stringSize(const std::string& text)
{
    return 4 + int64_t(text.size());
}

// Sizes and records both go through this conversion, since the stream holds UTF-8 bytes and not
// QString characters: "é" is one character but two bytes.
std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The ids a load takes from count records, ids written unshifted.
uint64_t justifiedIds(uint64_t count)
{
    return kChunk + count * kydDMStreamedDatabase::kIdsPerRecord;
}

// The shifted id of a record, or false: 0, an id past what count records
// justify, or one that passes 2^32 - 1 once shifted.
bool shiftId(ox::oxBaseStream& stream, const char* kind, uint32_t id, uint32_t start, uint32_t count,
             uint32_t& shifted)
{
    if (id == 0)
        return refuse(stream, kind, 0);
    if (id >= justifiedIds(count))
        return refuse(stream, kind, id);
    // Added in 64 bits, so that a sum past the 32-bit range is seen instead of wrapping round to a
    // low id. With start 500, id 3 becomes 503; with start 4294967295, id 3 is refused.
    const uint64_t value = uint64_t(id) + start;
    if (value > std::numeric_limits<uint32_t>::max())
        return refuse(stream, kind, value);
    shifted = uint32_t(value);
    return true;
}

// The levels of the instances of order (a root is at level 1), found by
// walking up from each; a climb that meets an instance of its own walk is a
// cycle, and fails. Each instance is finished once, so the whole is linear.
// Every parent named must be a used slot of the table.
bool instanceLevels(const kydDMStreamedDatabase::InstanceTable& instances, const std::vector<uint32_t>& order,
                    uint32_t& deepest)
{
    // kOnWalk marks only instances of the current climb, because a finished climb turns all its
    // marks into kDone. Meeting kOnWalk therefore proves a cycle: with 4 under 5 and 5 under 4,
    // the climb from 4 returns to 4.
    enum : uint8_t { kOpen = 0, kOnWalk = 1, kDone = 2 };
    std::vector<uint8_t> state(size_t(instances.size()), kOpen);
    std::vector<uint32_t> levels(size_t(instances.size()), 0);
    std::vector<uint32_t> walk;
    deepest = 0;
    for (const uint32_t start : order) {
        walk.clear();
        uint32_t id = start;
        while (id != 0 && state[id] == kOpen) {
            state[id] = kOnWalk;
            walk.push_back(id);
            id = instances[id].parentId.id;
        }
        if (id != 0 && state[id] == kOnWalk)
            return false;
        // The walk ends at a root's parent or at an instance done before.
        uint32_t level = id == 0 ? 0 : levels[id];
        // Levels are given from the top down. If 3 is under 2 and 2 under root 1, the walk holds
        // 3, 2, 1 and they get levels 3, 2, 1. A later instance 4 under 2 stops at once at level 2
        // and gets 3.
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            state[*it] = kDone;
            levels[*it] = ++level;
        }
        deepest = std::max(deepest, level);
    }
    return true;
}

std::string nestingRefusal(uint64_t deepest)
{
    return "instances nest " + std::to_string(deepest) + " levels deep, more than " +
           std::to_string(ox::oxBaseStream::kMaxNodeNesting);
}

std::string sparseRefusal(const char* kind, uint64_t last, uint64_t count)
{
    // justifiedIds is the first id refused, so the highest one that is read back is one less.
    return std::string(kind) + " ids reach " + std::to_string(last) + " for " + std::to_string(count) + " " + kind +
           "s, more than the " + std::to_string(justifiedIds(count) - 1) + " a project reads back";
}

using SizedPart = kydDMStreamedDatabase::SizedPart;

// The used instances of the part's ids and the bytes their records take.
void sizeInstanceRange(const kydDMStreamedDatabase::InstanceTable& instances, const ox::oxBaseStream& stream,
                       SizedPart& part)
{
    // The bytes added here must match what writeInstanceRange writes, field by field: file offsets
    // of later parts are built from these sums. A named instance "abc" takes 13 + 7 bytes plus its
    // metadata map.
    const bool named = hasNamesAndMetadata(stream);
    part.bytes = 0;
    part.count = 0;
    for (uint64_t id = part.first; id < part.end; ++id) {
        const InstanceData& instance = instances[id];
        if (!instance.used)
            continue;
        ++part.count;
        part.bytes += int64_t(kMinInstance);
        if (named)
            part.bytes += stringSize(instance.details->name) +
                          ox::oxSemanticMetaData::GetDiskUsedVariantMap(stream, instance.details->metadata);
    }
}

// A million metadata maps take longer to walk than the scene takes to write,
// and the walk only reads: the table is cut at chunk bounds into parts
// walked on threads of their own. Without threads to spare the walk stays
// on this one.
std::vector<SizedPart> sizeInstances(const kydDMStreamedDatabase::InstanceTable& instances,
                                     const ox::oxBaseStream& stream)
{
    const uint64_t chunk = instances.chunkSize();
    const uint64_t chunks = instances.chunks().size();
    // Returns before the clamp below, whose upper bound would otherwise be 0 and lie under its
    // lower bound of 1, which std::clamp does not allow.
    if (chunks == 0)
        return {};
    // hardware_concurrency may give 0 when it is unknown, which becomes one part. No more than 8
    // parts are made and none without a chunk: 16 threads and 3 chunks give 3 parts.
    const uint64_t count = std::clamp<uint64_t>(std::thread::hardware_concurrency(), 1, std::min<uint64_t>(chunks, 8));
    std::vector<SizedPart> parts(static_cast<size_t>(count));
    for (uint64_t p = 0; p < count; ++p) {
        // Multiplying before dividing spreads the remainder and makes each part start where the
        // previous one ends. 10 chunks in 4 parts are cut at chunks 0, 2, 5, 7 and 10. The first
        // part starts at id 1, as id 0 means no instance.
        parts[p].first = std::max<uint64_t>(1, p * chunks / count * chunk);
        parts[p].end = (p + 1) * chunks / count * chunk;
    }
    std::vector<std::jthread> walkers;
    // Parts [1, threaded) have a thread; the others are walked here.
    size_t threaded = 1;
    for (; threaded < parts.size(); ++threaded) {
        try {
            walkers.emplace_back([&, p = threaded] { sizeInstanceRange(instances, stream, parts[p]); });
        } catch (const std::system_error&) {
            break;
        }
    }
    sizeInstanceRange(instances, stream, parts[0]);
    for (size_t p = threaded; p < parts.size(); ++p)
        sizeInstanceRange(instances, stream, parts[p]);
    // Destroying the jthreads joins them, so the parts are complete before they are returned. Each
    // thread writes only to its own part, which is why no lock is needed.
    walkers.clear();
    return parts;
}

// Writes the used instances with ids in [first, end) in ascending order. Ids go out as they stand
// in the table; the start ids are added only on loading.
void writeInstanceRange(ox::oxBaseStream& stream, const kydDMStreamedDatabase::InstanceTable& instances,
                        uint64_t first, uint64_t end)
{
    const bool named = hasNamesAndMetadata(stream);
    for (uint64_t id = first; id < end; ++id) {
        const InstanceData& instance = instances[id];
        if (!instance.used)
            continue;
        // Thirteen bytes in explicit little-endian order, whatever the machine: id at 0, component
        // at 4, parent at 8, flag at 12. loadInstances picks them apart at the same offsets, so
        // both must change together.
        char fixed[kMinInstance];
        qToLittleEndian<quint32>(quint32(id), fixed);
        qToLittleEndian<quint32>(instance.componentId.id, fixed + 4);
        qToLittleEndian<quint32>(instance.parentId.id, fixed + 8);
        fixed[12] = instance.unreachable ? 1 : 0;
        stream.Write(int(kMinInstance), fixed);
        if (named) {
            stream.Write(instance.details->name);
            ox::oxSemanticMetaData::SaveVariantMap(stream, instance.details->metadata);
        }
    }
}

// One part's records at offset of the file, through a handle of this thread's
// own: 0, or the system's error number of the write that failed (EIO when it
// gave none).
int writeInstancePartAt(const QString& path, qint64 offset, const ox::oxStreamVersion& version,
                        const kydDMStreamedDatabase::InstanceTable& instances, const SizedPart& part)
{
    // Read and write: a write-only open would empty the file.
    QFile file(path);
    // Cleared because a Qt call can fail without setting errno; a value left by some earlier call
    // would then be reported as the cause.
    errno = 0;
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return errno != 0 ? errno : EIO;
    oxQStream records;
    records.beginRecords(file, version);
    writeInstanceRange(records, instances, part.first, part.end);
    const uint64_t written = records.GetBufferNext();
    const bool ended = records.endRecords();
    // Asked first, because the stream's own error number is more exact than the EIO fallback
    // below.
    if (records.writeError() != 0)
        return records.writeError();
    errno = 0;
    // A byte count other than the sized one fails the part even if each write succeeded: the next
    // part starts at an offset computed from that size, so the records would overlap it or leave a
    // gap.
    if (!ended || written != uint64_t(part.bytes) || !file.flush())
        return errno != 0 ? errno : EIO;
    return 0;
}

} // namespace

kydDMStreamedDatabase::kydDMStreamedDatabase() = default;
kydDMStreamedDatabase::~kydDMStreamedDatabase() = default;

// Exchanges the tables with the caller's, so that nothing is copied. The size, counts and parts
// describe the old tables and are dropped; with the size at -1, the next GetDiskUsed or Save
// counts afresh.
void kydDMStreamedDatabase::swapContent(kydCacheItems& files, ComponentTable& components, InstanceTable& instances)
{
    mFiles.swap(files);
    mComponents.swap(components);
    mInstances.swap(instances);
    mSizedBytes = -1;
    mSizedParts.clear();
    mComponentCount = 0;
    mInstanceCount = 0;
}

void kydDMStreamedDatabase::InitializeStreamer(oxDMComponentId startComponent, oxDMInstanceId startInstance,
                                               const ProjectVersion& version)
{
    gStartComponent = startComponent;
    gStartInstance = startInstance;
    gProjectVersion = version;
    gRefusal.clear();
}

const std::string& kydDMStreamedDatabase::LastRefusal()
{
    return gRefusal;
}

// Counts used slots for a Save that no GetDiskUsed preceded. Slot 0 is left out, since id 0 stands
// for no record.
void kydDMStreamedDatabase::recount() const
{
    mComponentCount = 0;
    for (uint64_t id = 1; id < mComponents.size(); ++id)
        mComponentCount += mComponents[id].used ? 1 : 0;
    mInstanceCount = 0;
    for (uint64_t id = 1; id < mInstances.size(); ++id)
        mInstanceCount += mInstances[id].used ? 1 : 0;
}

uint32_t kydDMStreamedDatabase::sizingKey(const ox::oxBaseStream& stream)
{
    return stream.GetVersion().GetPacked() ^ (hasLegacyBlock() ? 0x80000000u : 0) ^
           (hasTrailingBytes() ? 0x40000000u : 0);
}

int64_t kydDMStreamedDatabase::GetDiskUsed(const ox::oxBaseStream& stream) const
{
    const uint32_t version = sizingKey(stream);
    // A size of -1 means not sized yet. The parts kept from the earlier walk stay valid with it,
    // as they are made under the same key.
    if (mSizedBytes >= 0 && mSizedVersion == version)
        return mSizedBytes;
    // The counts Save writes are taken on the same walk: a million records
    // are worth visiting once before the write.
    mComponentCount = 0;
    mInstanceCount = 0;
    // The 4 bytes are the component count that Save writes before the records; the instance and
    // file sections add theirs in the same way.
    int64_t size = ox::oxObject::GetDiskUsed(stream) + 4;
    for (uint64_t id = 1; id < mComponents.size(); ++id) {
        const ComponentData& component = mComponents[id];
        if (!component.used)
            continue;
        ++mComponentCount;
        // A component "abc" without metadata takes 13 + 3 = 16 bytes: the length field of the name
        // is already part of kMinComponent.
        size += int64_t(kMinComponent) + int64_t(component.details->name.size());
        if (component.details->metadata)
            for (const auto& [key, value] : component.details->metadata->get())
                size += stringSize(key) + ox::oxSemanticMetaData::GetDiskUsedVariant(stream, value);
    }
    size += 4;
    mSizedParts = sizeInstances(mInstances, stream);
    for (const SizedPart& part : mSizedParts) {
        mInstanceCount += part.count;
        size += part.bytes;
    }
    if (hasLegacyBlock())
        size += mLegacySize;
    size += 4;
    for (const auto& [key, file] : mFiles)
        size += int64_t(kMinFile) + int64_t(toUtf8(key.name).size()) + int64_t(toUtf8(file.cacheName).size());
    if (hasTrailingBytes())
        size += int64_t(kTrailingBytes);
    mSizedBytes = size;
    mSizedVersion = version;
    return size;
}

void kydDMStreamedDatabase::Save(ox::oxBaseStream& stream) const
{
    ox::oxObject::Save(stream);
    // A size that is kept means GetDiskUsed has set both counts already. Otherwise they must be
    // taken now, because each count is written ahead of its records.
    if (mSizedBytes < 0)
        recount();
    stream.Write(mComponentCount);
    for (uint64_t id = 1; id < mComponents.size(); ++id) {
        const ComponentData& component = mComponents[id];
        if (!component.used)
            continue;
        stream.Write(uint32_t(id));
        stream.Write(component.details->name);
        stream.Write(component.unreachable);
        const ox::oxSemanticMetaData* metadata = component.details->metadata.get();
        stream.Write(uint32_t(metadata ? metadata->get().size() : 0));
        if (metadata)
            for (const auto& [key, value] : metadata->get()) {
                stream.Write(key);
                ox::oxSemanticMetaData::SaveVariant(stream, value);
            }
    }
    stream.Write(mInstanceCount);
    // False means that nothing has been written yet, so the whole table goes through the stream
    // here. True means the records are dealt with, even if writing failed; the failure is then on
    // the stream.
    if (!writeInstanceParts(stream))
        writeInstanceRange(stream, mInstances, 1, mInstances.size());
    // Sections are written in the current form only: no old blocks.
    stream.Write(uint32_t(mFiles.size()));
    for (const auto& [key, file] : mFiles) {
        stream.Write(toUtf8(key.name));
        stream.Write(file.componentId.id);
        stream.Write(key.time);
        stream.Write(toUtf8(file.cacheName));
    }
}

// Serialising the records costs more than writing them: the parts go to the
// file at once, at the offsets their sized bytes give. Part 0 is written
// through the stream; parts that got no thread follow the threaded ones and
// are written through it as well, so the stream ends past them all.
bool kydDMStreamedDatabase::writeInstanceParts(ox::oxBaseStream& stream) const
{
    auto* records = dynamic_cast<oxQStream*>(&stream);
    auto* file = records ? qobject_cast<QFile*>(records->device()) : nullptr;
    // Writing in parts needs a named file that other handles can open, at least two parts, and
    // sizes taken for this very version. Sizes of another version would put the parts at wrong
    // offsets.
    if (!file || file->fileName().isEmpty() || mSizedParts.size() < 2 || mSizedBytes < 0 ||
        mSizedVersion != sizingKey(stream))
        return false;
    // Comes before the file position is read below, since that position is taken as the start of
    // part 0 and all other offsets build on it.
    records->skipWritten(0);
    if (records->hasStreamError())
        return true;
    const QString path = file->fileName();
    const ox::oxStreamVersion version = stream.GetVersion();
    std::vector<qint64> offsets(mSizedParts.size());
    offsets[0] = file->pos();
    // With the file at 1000 and parts of 100, 60 and 40 bytes, the offsets are 1000, 1100 and
    // 1160.
    for (size_t p = 1; p < mSizedParts.size(); ++p)
        offsets[p] = offsets[p - 1] + qint64(mSizedParts[p - 1].bytes);
    // One slot for each part, so the threads never write to the same element. It is declared
    // before the writers and thus outlives them, also when an exception leaves this method.
    std::vector<int> failed(mSizedParts.size(), 0);
    std::vector<std::jthread> writers;
    size_t threaded = 1;
    // When the system gives no further thread, the loop stops and threaded marks the first part
    // without one. Parts [1, threaded) are then written by threads, and the rest by this thread.
    for (; threaded < mSizedParts.size(); ++threaded) {
        try {
            writers.emplace_back([&, p = threaded] {
                failed[p] = writeInstancePartAt(path, offsets[p], version, mInstances, mSizedParts[p]);
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    writeInstanceRange(stream, mInstances, mSizedParts[0].first, mSizedParts[0].end);
    // Moves the stream past the bytes the threads write, from the start of part 1 to the end of
    // the last threaded part. With parts of 100, 60 and 40 bytes and both later ones threaded that
    // is 100 bytes; with only part 1 threaded it is 60, and part 2 follows through the stream.
    if (threaded > 1)
        records->skipWritten(uint64_t(offsets[threaded - 1] + mSizedParts[threaded - 1].bytes - offsets[1]));
    for (size_t p = threaded; p < mSizedParts.size(); ++p)
        writeInstanceRange(stream, mInstances, mSizedParts[p].first, mSizedParts[p].end);
    // Joins the threads. The results in failed may be read only after this.
    writers.clear();
    for (size_t p = 1; p < threaded; ++p)
        if (failed[p] != 0) {
            ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
                << "kydDMStreamedDatabase: instance records " << mSizedParts[p].first << " to "
                << mSizedParts[p].end - 1 << " could not be written (error " << failed[p] << ")";
            // Passes the failure to the document's stream, which knows nothing of the other
            // handles. The first failed part is enough to fail the save.
            records->failWrite(failed[p]);
            break;
        }
    return true;
}

void kydDMStreamedDatabase::Load(ox::oxBaseStream& stream, ox::oxLink* link)
{
    ox::oxObject::Load(stream, link);
    // Stays false until the last section has been read, so that after an early return PostLink
    // refuses the partly filled tables.
    mConsistent = false;
    mComponents.clear();
    mInstances.clear();
    mFiles.clear();
    mLegacySize = 0;
    mSizedBytes = -1;
    mSizedParts.clear();
    // The sections have no index and follow one another in this order, so each must be read or
    // skipped to its end before the next can start.
    if (stream.HasReadFailed() || !loadComponents(stream) || !loadInstances(stream) || !skipLegacyBlock(stream) ||
        !loadFiles(stream))
        return;
    if (hasTrailingBytes()) {
        if (!stream.CheckRemaining(1, kTrailingBytes))
            return;
        stream.Skip(kTrailingBytes);
    }
    mConsistent = !stream.HasReadFailed();
}

bool kydDMStreamedDatabase::loadComponents(ox::oxBaseStream& stream)
{
    uint32_t count = 0;
    if (!readCount(stream, kMinComponent, count))
        return false;
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t id = 0, metadataCount = 0;
        std::string name;
        bool unreachable = false;
        stream.Read(id);
        stream.Read(name);
        stream.Read(unreachable);
        if (stream.HasReadFailed() || !readCount(stream, 4 + 4, metadataCount))
            return false;
        // The shifted id is needed before the name is settled, because an empty name is replaced
        // by a default that contains it.
        uint32_t shifted = 0;
        if (!shiftId(stream, "component id refused", id, gStartComponent.id, count, shifted))
            return false;
        if (name.empty())
            name = toUtf8(QCoreApplication::translate("oxDMDatabase", "3DTrelk default %1").arg(shifted));
        ox::oxPointer<ox::oxSemanticMetaData> metadata;
        if (metadataCount > 0)
            metadata = new ox::oxSemanticMetaData;
        for (uint32_t entry = 0; entry < metadataCount; ++entry) {
            std::string key;
            ox::oxVariant value;
            stream.Read(key);
            ox::oxSemanticMetaData::LoadVariant(stream, value);
            if (stream.HasReadFailed())
                return false;
            // An entry without a name or of unknown type is logged and left out, but the load goes
            // on: its bytes have been read, so the stream stands at the next entry.
            if (key.empty())
                detail::logDatabase("oxDMDatabase::readMetaData failed, metadata name is empty");
            else if (value.getType() == ox::oxVariant::UNKNOWN)
                detail::logDatabase("oxDMDatabase::readMetaData failed, unknown metadata type");
            else
                metadata->edit().insert({std::move(key), std::move(value)});
        }
        if (!mComponents.makeAddressable(shifted))
            return refuse(stream, "component table cannot grow to", shifted);
        // Slots are filled in place, so a used one means that the stream repeats an id or that two
        // records would share a slot; the second is refused rather than overwriting the first.
        ComponentData& record = mComponents[shifted];
        if (record.used)
            return refuse(stream, "component id repeated", shifted);
        record.instanciateData();
        record.details->metadata = metadata;
        record.details->name = std::move(name);
        record.unreachable = unreachable;
    }
    return true;
}

bool kydDMStreamedDatabase::loadInstances(ox::oxBaseStream& stream)
{
    uint32_t count = 0;
    if (!readCount(stream, kMinInstance, count))
        return false;
    // The shifted ids in reading order. linkParents needs them, as it can check and link parents
    // only once all instances are in the table.
    std::vector<uint32_t> order;
    order.reserve(count);
    const bool named = hasNamesAndMetadata(stream);
    for (uint32_t n = 0; n < count; ++n) {
        char fixed[kMinInstance];
        stream.Read(int(kMinInstance), fixed);
        if (stream.HasReadFailed())
            return false;
        const uint32_t id = qFromLittleEndian<quint32>(fixed), component = qFromLittleEndian<quint32>(fixed + 4),
                       parent = qFromLittleEndian<quint32>(fixed + 8);
        const bool unreachable = fixed[12] != 0;
        uint32_t shifted = 0, shiftedParent = 0;
        if (!shiftId(stream, "instance id refused", id, gStartInstance.id, count, shifted))
            return false;
        // Parent 0 marks a root and must stay 0. With a start instance of 100, parent 3 becomes
        // 103, but a shifted 0 would hang the root under instance 100.
        if (parent != 0 && !shiftId(stream, "parent id refused", parent, gStartInstance.id, count, shiftedParent))
            return false;
        // Only the range is checked here; whether the component exists is left to PostLink, which
        // has both tables.
        const uint64_t shiftedComponent = uint64_t(component) + gStartComponent.id;
        if (component == 0 || shiftedComponent > std::numeric_limits<uint32_t>::max())
            return refuse(stream, "component id of an instance refused", shiftedComponent);
        if (!mInstances.makeAddressable(shifted))
            return refuse(stream, "instance table cannot grow to", shifted);
        InstanceData& record = mInstances[shifted];
        if (record.used)
            return refuse(stream, "instance id repeated", shifted);
        record.instanciateData();
        record.componentId = oxDMComponentId(uint32_t(shiftedComponent));
        record.parentId = oxDMInstanceId(shiftedParent);
        record.unreachable = unreachable;
        if (named) {
            stream.Read(record.details->name);
            ox::oxSemanticMetaData::LoadVariantMap(stream, record.details->metadata);
            if (stream.HasReadFailed())
                return false;
        }
        order.push_back(shifted);
    }
    uint32_t deepest = 0;
    if (!linkParents(order, deepest))
        return refuse(stream, "instance parents do not form a tree", 0);
    // The instance tree becomes nodes that every walk of the scene recurses
    // through: it takes no more levels than a scene stream does.
    if (deepest > ox::oxBaseStream::kMaxNodeNesting) {
        // Set before refuse, which keeps a text that is already there: the caller gets the full
        // sentence with the limit, while the log gets the short form.
        gRefusal = nestingRefusal(deepest);
        return refuse(stream, "instances nest deeper than a scene may, levels", deepest);
    }
    return true;
}

// Children are appended in the order the instances were read, once all are
// there: a parent read after its child keeps it.
bool kydDMStreamedDatabase::linkParents(const std::vector<uint32_t>& order, uint32_t& deepest)
{
    // Must precede instanceLevels, which uses parent ids as indices into vectors as long as the
    // table. An unused or out-of-range parent, or an instance that is its own parent, ends the
    // load here.
    for (const uint32_t id : order) {
        const uint32_t parent = mInstances[id].parentId.id;
        if (parent != 0 && (parent == id || !isUsedSlot(mInstances, parent)))
            return false;
    }
    if (!instanceLevels(mInstances, order, deepest))
        return false;
    // Children are added only after all checks have passed, so a refused tree leaves no child
    // lists behind.
    for (const uint32_t id : order)
        if (const uint32_t parent = mInstances[id].parentId.id; parent != 0)
            mInstances[parent].details->children.push_back(oxDMInstanceId(id));
    return true;
}

// Returns the reason why the tables could not be read back, or an empty string if these checks
// find none. It changes nothing and needs no stream, so it can be asked before a file is touched.
std::string kydDMStreamedDatabase::SaveRefusal(const ComponentTable& components, const InstanceTable& instances)
{
    uint64_t componentCount = 0, lastComponent = 0;
    for (uint64_t id = 1; id < components.size(); ++id) {
        const ComponentData& component = components[id];
        if (!component.used)
            continue;
        ++componentCount;
        lastComponent = id;
        if (const ox::oxSemanticMetaData* metadata = component.details->metadata.get())
            for (const auto& [key, value] : metadata->get())
                if (!ox::oxSemanticMetaData::FitsVariantDepth(value))
                    return "the metadata \"" + key + "\" of component " + std::to_string(id) + " nests deeper than " +
                           std::to_string(ox::oxSemanticMetaData::kMaxVariantDepth) + " levels";
    }
    if (lastComponent >= justifiedIds(componentCount))
        return sparseRefusal("component", lastComponent, componentCount);

    std::vector<uint32_t> order;
    for (uint64_t id = 1; id < instances.size(); ++id) {
        const InstanceData& instance = instances[id];
        if (!instance.used)
            continue;
        order.push_back(uint32_t(id));
        if (instance.componentId.id == 0)
            return "instance " + std::to_string(id) + " belongs to no component";
        const uint32_t parent = instance.parentId.id;
        if (parent != 0 && (parent == id || !isUsedSlot(instances, parent)))
            return "the parent of instance " + std::to_string(id) + " is not an instance of the model";
        if (!ox::oxSemanticMetaData::FitsVariantDepth(instance.details->metadata))
            return "the metadata of instance " + std::to_string(id) + " nests deeper than " +
                   std::to_string(ox::oxSemanticMetaData::kMaxVariantDepth) + " levels";
    }
    // Ids were collected in ascending order, so the last is the highest. The test for empty comes
    // first because back must not be called on an empty vector.
    if (!order.empty() && order.back() >= justifiedIds(order.size()))
        return sparseRefusal("instance", order.back(), order.size());
    uint32_t deepest = 0;
    if (!instanceLevels(instances, order, deepest))
        return "the instance parents do not form a tree";
    if (deepest > ox::oxBaseStream::kMaxNodeNesting)
        return nestingRefusal(deepest);
    return std::string();
}

bool kydDMStreamedDatabase::skipLegacyBlock(ox::oxBaseStream& stream)
{
    if (!hasLegacyBlock())
        return true;
    uint32_t count = 0;
    if (!readCount(stream, kMinLegacyEntry, count))
        return false;
    // Adds up the block as it stands in the stream: its 4-byte count, then each entry. One entry
    // "ab" with a list of 3 takes 4 + 4 + 2 + 4 + 12 = 26 bytes. GetDiskUsed adds this size for
    // projects before 3.6.
    uint64_t size = 4;
    for (uint32_t n = 0; n < count; ++n) {
        std::string name;
        uint32_t length = 0;
        stream.Read(name);
        if (stream.HasReadFailed() || !readCount(stream, 4, length))
            return false;
        // Widened before multiplying, since a length above 1073741823 times 4 would not fit in 32
        // bits.
        stream.Skip(uint64_t(length) * 4);
        size += 4 + name.size() + 4 + uint64_t(length) * 4;
        if (stream.HasReadFailed())
            return false;
    }
    if (size > std::numeric_limits<uint32_t>::max())
        return refuse(stream, "old block too large", size);
    mLegacySize = uint32_t(size);
    return true;
}

bool kydDMStreamedDatabase::loadFiles(ox::oxBaseStream& stream)
{
    uint32_t count = 0;
    if (!readCount(stream, kMinFile, count))
        return false;
    for (uint32_t n = 0; n < count; ++n) {
        std::string source, cacheName;
        uint32_t component = 0;
        uint64_t time = 0;
        stream.Read(source);
        stream.Read(component);
        stream.Read(time);
        stream.Read(cacheName);
        if (stream.HasReadFailed())
            return false;
        // 0 stays "no component": shifted it would name a component of the
        // model the document is read into.
        const uint64_t shifted = component == 0 ? 0 : uint64_t(component) + gStartComponent.id;
        if (shifted > std::numeric_limits<uint32_t>::max())
            return refuse(stream, "component id of a converted file refused", shifted);
        tCacheItem key{QString::fromUtf8(source.data(), int(source.size())), time};
        FileComponent value{QString::fromUtf8(cacheName.data(), int(cacheName.size())),
                            oxDMComponentId(uint32_t(shifted))};
        mFiles.emplace(std::move(key), std::move(value));
    }
    return true;
}

// To be called after Load. False means that the read was incomplete or that linking failed; the
// result is kept, so a later call after a failure gives false again.
bool kydDMStreamedDatabase::PostLink()
{
    if (!mConsistent)
        return false;
    mConsistent = oxDMDatabase::LinkInstancesToComponents(mInstances, mComponents);
    return mConsistent;
}

bool kydDMStreamedDatabase::Equals(const ox::oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && ox::oxObject::Equals(other);
}

// A null target gets a new database, which the caller receives through the reference. A target of
// another type is left untouched and gives false.
bool kydDMStreamedDatabase::Clone(ox::oxRttiInterface*& target) const
{
    if (!target)
        target = new kydDMStreamedDatabase;
    else if (!target->IsDerived(TYPE))
        return false;
    return ox::oxObject::Clone(target);
}

} // namespace kyd
