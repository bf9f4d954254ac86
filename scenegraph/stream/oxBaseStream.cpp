/*
 * Saves object graphs into one memory block and rebuilds them from it. A save registers the
 * top-level objects, orders and measures their records, then writes them and compares the written
 * size with the measured one. A load creates objects by the type names of their records, notes
 * references as saved ids, and resolves the ids after the records are read, because a record may
 * name an object that comes later. The link list, the id map and the buffer position are shared by
 * these steps, and clearObjectMap empties the tables before a run. The first read failure is
 * remembered and ends the load.
 */
#include "scenegraph/stream/oxBaseStream.h"

#include "scenegraph/images/oxImage.h"

#include "scenegraph/stream/oxDataStreamLoader.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>
#include <new>

namespace ox {

// Written as a string before the record of a top-level object; Load recognises it where a type
// name would stand, so no type may be registered under this text.
const char* const oxBaseStream::ms_acTopLevel = "Top Level";

namespace {
// Must equal the length of ms_acTopLevel: the size sum of a save and the comparison in Load both
// use it.
constexpr int kTopLevelLength = 9;
}

namespace {

// Whole pages straight from the system: the link records of a load must not
// share the heap with the data the load reads, or their pages would stay
// resident, half empty, for as long as that data lives.
class PageResource final : public std::pmr::memory_resource {
    // Rounds up to whole 4096-byte pages: 5000 becomes 8192, while 4096 stays 4096. Allocation and
    // release both go through it, so munmap gets the length that mmap was given.
    static std::size_t rounded(std::size_t bytes)
    {
        constexpr std::size_t kPage = 4096;
        return (bytes + kPage - 1) & ~(kPage - 1);
    }
    // The requested alignment is ignored because mmap returns page-aligned memory, which covers
    // alignments up to a page.
    void* do_allocate(std::size_t bytes, std::size_t) override
    {
        void* pages = ::mmap(nullptr, rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return pages;
    }
    void do_deallocate(void* pages, std::size_t bytes, std::size_t) override { ::munmap(pages, rounded(bytes)); }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

} // namespace

// Nothing of a load's link records is freed before the load ends, so they
// are carved one after the other and given back together.
class oxBaseStream::LinkStorage {
public:
    std::pmr::memory_resource* resource() { return &mRecords; }
    void release() { mRecords.release(); }

private:
    // Declared before mRecords so that it is destroyed after it: the destructor of mRecords still
    // hands its blocks back to mPages. The first block is sized for 64 KiB, and later ones grow.
    PageResource mPages;
    std::pmr::monotonic_buffer_resource mRecords{std::size_t(64) << 10, &mPages};
};

// Builds a link inside the stream's own storage and hands the same memory resource to its
// constructor. The mStreamStorage mark tells destroyLink that this memory must not go to delete.
oxLink* oxLink::Create(oxBaseStream& stream, oxRttiInterface* object)
{
    std::pmr::memory_resource* memory = stream.mLinkStorage->resource();
    auto* link = new (memory->allocate(sizeof(oxLink), alignof(oxLink))) oxLink(object, memory);
    link->mStreamStorage = true;
    return link;
}

// For a link from oxLink::Create just the destructor runs, as its memory goes back with the whole
// LinkStorage. Other links came from new and are deleted; null ends in delete too, which does
// nothing.
void oxBaseStream::destroyLink(oxLink* link) noexcept
{
    if (link && link->mStreamStorage)
        link->~oxLink();
    else
        delete link;
}

// mLinkMap draws its memory from mLinkStorage, so the storage has to be constructed first; the
// order of the members in the class decides that, not the order written here. A null catalog is
// skipped.
oxBaseStream::oxBaseStream(oxCatalog<oxImage>* images)
    : mImgCatalog(std::make_unique<oxCatalog<oxImage>>("StreamImgCatalog")),
      mLinkStorage(std::make_unique<LinkStorage>()), mLinkMap(mLinkStorage->resource())
{
    if (images)
        mImgCatalog->CopyMissingFrom(*images);
}

// The links go first, then the references held on the top-level objects are released. Registered
// stream loaders are not deleted here.
oxBaseStream::~oxBaseStream()
{
    clearObjectMap();
    RemoveAllToLevel();
}

// Adds the length of the version header to the buffer position, since mBufferNext does not count
// the header. Versions with a major number below 6 use the shorter-lived V4 header length, later
// ones the V6 length.
uint64_t oxBaseStream::GetImageBufferNext() const
{
    return mBufferNext + (GetVersion().GetMajor() < 6 ? oxStreamVersion::LENGTH_V4 : oxStreamVersion::LENGTH_V6);
}

void oxBaseStream::setStreamError()
{}

// Skipping past the end counts as damage. The position then moves to the end, so that the record
// loop of Load has nothing left to go on with.
void oxBaseStream::Skip(uint64_t count)
{
    if (count > GetRemainingBytes()) {
        markReadFailure("skip beyond the end of the data");
        mBufferNext = mBufferSize;
        return;
    }
    mBufferNext += count;
}

// The comparison guards the unsigned subtraction: a position beyond the size, which writeRaw can
// produce, gives 0 instead of wrapping to a huge number.
uint64_t oxBaseStream::GetRemainingBytes() const
{
    return mBufferNext < mBufferSize ? mBufferSize - mBufferNext : 0;
}

// Marks the stream failed; the mark stays while reading goes on, and Load checks it after each
// created record. Only the first failure is logged, since later ones are mostly its consequences.
// A refusal reason that is already set is kept.
void oxBaseStream::markReadFailure(const char* what)
{
    setStreamError();
    if (mReadFailed)
        return;
    mReadFailed = true;
    oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
        << "Damaged scene stream '" << mFileName << "': " << what;
    if (mRefusal.empty())
        mRefusal = std::string("the data is damaged: ") + what;
}

// Records why the load must not succeed, keeping the first reason. mReadFailed is not touched, so
// the remaining records are still read, and refuseOwningCycles then turns the non-empty mRefusal
// into a failed load.
void oxBaseStream::refuseLoad(const std::string& reason)
{
    setStreamError();
    if (!mRefusal.empty())
        return;
    mRefusal = reason;
    oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
        << "Scene stream '" << mFileName << "': " << reason << "; nothing loaded";
}

// CheckRemaining asks here how many bytes it may count on. This implementation ignores the wanted
// size and answers from the buffer alone.
uint64_t oxBaseStream::confirmRemainingBytes(uint64_t)
{
    return GetRemainingBytes();
}

// To be called before allocating for a count taken from the data. It checks that count elements
// fit into what is left, and marks the stream failed when they do not or when the count is
// negative.
bool oxBaseStream::CheckRemaining(int64_t count, uint64_t elementSize)
{
    if (count < 0) {
        markReadFailure("negative count");
        return false;
    }
    // The product saturates at UINT64_MAX instead of wrapping, so an enormous count cannot pass as
    // a small request.
    const uint64_t wanted = elementSize != 0 && uint64_t(count) > UINT64_MAX / elementSize
                                ? UINT64_MAX
                                : uint64_t(count) * elementSize;
    const uint64_t remaining = confirmRemainingBytes(wanted);
    // Dividing avoids the overflow a product could have. With 19 bytes left and elements of 4
    // bytes, 19 / 4 = 4, so a count of 4 passes and 5 fails.
    if (elementSize != 0 && uint64_t(count) > remaining / elementSize) {
        markReadFailure("count beyond the end of the data");
        return false;
    }
    return true;
}

// Reads the whole block or nothing. On a short buffer the destination keeps its old contents,
// which callers rely on by giving their variables a value first, and the position goes to the end
// so that further non-empty reads fail as well. A count of zero or less is no failure.
void oxBaseStream::readRaw(int elementSize, int count, void* destination)
{
    if (count <= 0 || elementSize <= 0)
        return;
    const uint64_t bytes = uint64_t(elementSize) * uint64_t(count);
    if (bytes > GetRemainingBytes()) {
        markReadFailure("read beyond the end of the data");
        mBufferNext = mBufferSize;
        return;
    }
    std::memcpy(destination, mBuffer + mBufferNext, bytes);
    mBufferNext += bytes;
}

// Counterpart of readRaw. The position advances by the full size even when nothing is copied, so
// afterwards it tells how many bytes the records really wanted.
void oxBaseStream::writeRaw(int elementSize, int count, const void* source)
{
    if (count <= 0 || elementSize <= 0)
        return;
    const uint64_t bytes = uint64_t(elementSize) * uint64_t(count);
    // A class that under-reports its size must not write past the buffer; the
    // position still advances so that the size check of the save fails.
    if (mBuffer && mBufferNext <= mBufferSize && bytes <= mBufferSize - mBufferNext)
        std::memcpy(mBuffer + mBufferNext, source, bytes);
    mBufferNext += bytes;
}

// Reads a 32-bit length and then that many characters. A length of zero or less gives an empty
// string and is no failure in itself; on failure the value is empty and the result false.
bool oxBaseStream::readCheckedString(std::string& value)
{
    int32_t length = 0;
    Read(length);
    if (length <= 0) {
        value.clear();
        return !mReadFailed;
    }
    if (!CheckRemaining(length, 1)) {
        value.clear();
        return false;
    }
    // The remaining size need not be the truth either: a universal stream
    // takes it from its own header, which damage reaches as well. So the text
    // grows only as its bytes arrive, and a false length costs the bytes that
    // are really there, not an allocation of up to 2 GiB.
    constexpr int32_t kChunk = 1 << 16;
    value.clear();
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. The loop stops after the first
    // chunk that fails, before the text grows further.
    for (int32_t done = 0; done < length && !mReadFailed;) {
        const int32_t chunk = std::min(kChunk, length - done);
        value.resize(size_t(done) + size_t(chunk));
        Read(chunk, value.data() + done);
        done += chunk;
    }
    if (mReadFailed)
        value.clear();
    return !mReadFailed;
}

// Called when the type name is read but no object can be made of the record. It relies on a size
// field straight after the name, which Load expects from oxStreamVersion600 on.
bool oxBaseStream::skipRecord(const std::string& typeName)
{
    std::cout << "Skipping object type " << typeName << std::endl;
    int32_t recordSize = 0;
    Read(recordSize);
    // The record size counts from the start of the type name, so the part already read comes off:
    // the name, its 4-byte length and the 4-byte size itself. A size of 50 with a 6-letter name
    // leaves 50 - 6 - 8 = 36 bytes. A negative rest means the size is false.
    const int64_t rest = int64_t(recordSize) - int64_t(typeName.size()) - 8;
    if (mReadFailed || rest < 0 || uint64_t(rest) > GetRemainingBytes()) {
        markReadFailure("record size out of range");
        return false;
    }
    Skip(uint64_t(rest));
    return !mReadFailed;
}

// Plain values.

#define OX_STREAM_PLAIN(Type)                               \
    void oxBaseStream::Read(int count, Type* values)        \
    {                                                       \
        readRaw(sizeof(Type), count, values);               \
    }                                                       \
    void oxBaseStream::Read(Type& value)                    \
    {                                                       \
        readRaw(sizeof(Type), 1, &value);                   \
    }                                                       \
    void oxBaseStream::Write(int count, const Type* values) \
    {                                                       \
        writeRaw(sizeof(Type), count, values);              \
    }                                                       \
    void oxBaseStream::Write(const Type& value)             \
    {                                                       \
        writeRaw(sizeof(Type), 1, &value);                  \
    }

// These types are copied as raw memory, in the byte order of the machine and without conversion.
// Reading a value back therefore takes the same type that wrote it.
OX_STREAM_PLAIN(double)
OX_STREAM_PLAIN(float)
OX_STREAM_PLAIN(uint64_t)
OX_STREAM_PLAIN(int64_t)
OX_STREAM_PLAIN(uint32_t)
OX_STREAM_PLAIN(int32_t)
OX_STREAM_PLAIN(uint16_t)
OX_STREAM_PLAIN(int16_t)
OX_STREAM_PLAIN(unsigned char)
OX_STREAM_PLAIN(char)

#undef OX_STREAM_PLAIN

void oxBaseStream::Read(__m128& value)
{
    // The lanes start at zero because readRaw leaves them alone on failure; the value then becomes
    // zero, not undefined. The unaligned load makes no demand on the alignment of the array.
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Read(4, lanes);
    value = _mm_loadu_ps(lanes);
}

void oxBaseStream::Write(const __m128& value)
{
    float lanes[4];
    _mm_storeu_ps(lanes, value);
    Write(4, lanes);
}

void oxBaseStream::Read(int count, bool* values)
{
    if (count <= 0)
        return;
    // Any non-zero byte is true; normalise before anything reads the bools.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    // If the position did not move, no data was left and the array keeps its contents; otherwise
    // the bytes are brought to 0 or 1, the values a bool may hold.
    const uint64_t before = GetRemainingBytes();
    readRaw(1, count, bytes);
    if (GetRemainingBytes() == before)
        return;
    for (int i = 0; i < count; ++i)
        bytes[i] = bytes[i] != 0 ? 1 : 0;
}

void oxBaseStream::Read(bool& value)
{
    // The byte starts from the current value, so a failed read leaves the bool as it was. Reading
    // into a plain byte first keeps values such as 2 out of the bool.
    unsigned char byte = value ? 1 : 0;
    Read(byte);
    value = byte != 0;
}

void oxBaseStream::Write(int count, const bool* values)
{
    if (count <= 0)
        return;
    // Goes through a byte copy so that the stream holds just 0 and 1, whatever non-zero byte the
    // source uses for true.
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    const unsigned char* source = reinterpret_cast<const unsigned char*>(values);
    for (int i = 0; i < count; ++i)
        bytes[size_t(i)] = source[i] != 0 ? 1 : 0;
    Write(count, bytes.data());
}

void oxBaseStream::Write(const bool& value)
{
    const unsigned char byte = *reinterpret_cast<const unsigned char*>(&value) != 0 ? 1 : 0;
    Write(byte);
}

void oxBaseStream::Read(int count, std::string* values)
{
    for (int i = 0; i < count; ++i)
        Read(values[i]);
}

void oxBaseStream::Read(std::string& value)
{
    // A failure marks the stream failed, which the loads check.
    (void)readCheckedString(value);
}

void oxBaseStream::Write(int count, const std::string* values)
{
    for (int i = 0; i < count; ++i)
        Write(values[i]);
}

// Writes the length without a terminator, then the characters; null is written like an empty
// string, as a length of 0. The result is what readCheckedString takes back.
void oxBaseStream::Write(const char* text)
{
    const int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    Write(length);
    Write(length, text);
}

void oxBaseStream::Write(const std::string& value)
{
    const int32_t length = static_cast<int32_t>(value.size());
    Write(length);
    Write(length, value.data());
}

// The value read is an id, the address the object had when it was saved. It is carried in a
// pointer type but must not be dereferenced; it serves as a key into mLinkMap until linking
// replaces it with the loaded object. A failed read gives the null id.
void oxBaseStream::Read(oxRttiInterface*& id)
{
    uint64_t value = 0;
    Read(value);
    id = reinterpret_cast<oxRttiInterface*>(static_cast<uintptr_t>(value));
}

// The address itself is the id, widened to 64 bits. It identifies the object within the saved data
// as long as the object stays alive during the save.
void oxBaseStream::Write(const oxRttiInterface* object)
{
    const uint64_t value = reinterpret_cast<uintptr_t>(object);
    Write(value);
}

// Top-level and ordered lists.

bool oxBaseStream::InsertTopLevel(oxRttiInterface* object)
{
    if (!object || IsTopLevel(object))
        return false;
    mTopLevel.push_back(object);
    object->IncrementReferences();
    return true;
}

bool oxBaseStream::RemoveTopLevel(oxRttiInterface* object)
{
    if (!object)
        return false;
    for (auto it = mTopLevel.begin(); it != mTopLevel.end(); ++it) {
        if (*it == object) {
            // The entry is erased before the reference is given up, because releasing may end the
            // object's life and the list must not point to it by then.
            mTopLevel.erase(it);
            object->DecrementReferences();
            return true;
        }
    }
    return false;
}

void oxBaseStream::RemoveAllToLevel()
{
    std::vector<oxRttiInterface*> objects;
    // The list is emptied by the swap before references are dropped, so whatever a release sets
    // off finds no stale entries in mTopLevel.
    objects.swap(mTopLevel);
    for (oxRttiInterface* object : objects)
        object->DecrementReferences();
}

bool oxBaseStream::IsTopLevel(const oxRttiInterface* object) const
{
    for (const oxRttiInterface* entry : mTopLevel)
        if (entry == object)
            return true;
    return false;
}

oxRttiInterface* oxBaseStream::GetObjectAt(int index) const
{
    if (index < 0 || size_t(index) >= mTopLevel.size())
        return nullptr;
    return mTopLevel[size_t(index)];
}

// Null for an index outside the list. The const is cast away, since the save lists its objects as
// const.
oxRttiInterface* oxBaseStream::GetOrderedObject(int index) const
{
    if (index < 0 || size_t(index) >= mOrdered.size())
        return nullptr;
    return const_cast<oxRttiInterface*>(mOrdered[size_t(index)]);
}

// True the first time an object is seen in a save, false afterwards. This lets shared objects be
// written once and keeps registration from running in circles. Placing the object into the record
// order is a separate step, InsertInOrdered.
bool oxBaseStream::registerObject(const oxRttiInterface* object)
{
    return mRegistered.insert(object).second;
}

// Counts the node levels while objects register. At the limit it returns false without raising the
// level, so a refused entry has nothing to undo; the flag it sets makes registerTopLevelObjects
// refuse the save.
bool oxBaseStream::enterNodeLevel()
{
    if (mNodeLevel >= kMaxNodeNesting) {
        mNodesTooDeep = true;
        return false;
    }
    ++mNodeLevel;
    return true;
}

void oxBaseStream::InsertInOrdered(const oxRttiInterface* object)
{
    mOrdered.push_back(object);
}

// Link machinery.

void oxBaseStream::registerLink(oxRttiInterface* id, oxLink* link)
{
    // The stream owns the link from here on, even when the id is null and the link cannot be found
    // by id.
    mLinks.push_back(std::unique_ptr<oxLink, LinkDeleter>(link));
    // 0 is the null reference: a damaged record claiming it must not turn
    // every null reference into a reference to itself.
    if (!id)
        return;
    // The entry may exist already, created by a reference that was read before this record. Its
    // count is kept and just the object and link are filled in. When two records claim the same
    // id, the later one replaces the earlier.
    LinkEntry& entry = mLinkMap[id];
    entry.object = link->getObject();
    entry.link = link;
}

// Notes the reference in the link and counts it under the id. The target need not be read yet: the
// map then creates an entry without an object, which registerLink completes later.
void oxBaseStream::addObjectReference(oxLink* link, oxRttiInterface* id, oxLinkKind kind)
{
    link->addInterface(id, kind);
    mLinkMap[id].count += 1;
}

// Uses up one counted reference, so it has to be called once for each addObjectReference. With a
// count of 2, the first call leaves 1, the second returns the object and erases the entry, and a
// third would give null.
oxRttiInterface* oxBaseStream::getFromMapAndRemove(oxRttiInterface* id)
{
    auto it = mLinkMap.find(id);
    if (it == mLinkMap.end())
        return nullptr;
    oxRttiInterface* object = it->second.object;
    if (--it->second.count <= 0)
        mLinkMap.erase(it);
    return object;
}

// Checks the type a record claims to refer to, because the ids come from the data. The reference
// is used up before the check, so a wrong type leaves the count correct and gives null with a
// warning.
oxRttiInterface* oxBaseStream::resolveChecked(oxLink* link, const oxRtti& type)
{
    oxRttiInterface* object = getFromMapAndRemove(link->getLinkID());
    if (object && !object->IsDerived(type)) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Scene stream '" << mFileName << "': a reference to " << type.GetName() << " names a "
            << object->GetType().GetName() << "; dropped";
        return nullptr;
    }
    return object;
}

// Drops map entries that no reference names, such as those of plain top-level objects. The objects
// themselves stay, and their links remain in mLinks, so they are still linked.
void oxBaseStream::removeUnreferencedObjects()
{
    for (auto it = mLinkMap.begin(); it != mLinkMap.end();) {
        if (it->second.count == 0)
            it = mLinkMap.erase(it);
        else
            ++it;
    }
}

bool oxBaseStream::refuseOwningCycles()
{
    // Depth-first over the owning references, from every loaded object in
    // load order (the top-level objects of a sound file come first, so the
    // walk follows the tree as it was saved). A reference to an object on
    // the current path closes a cycle; refusing exactly those leaves no
    // cycle. The path is an explicit stack: a hostile file may nest as deep
    // as it likes. The same walk measures the nesting of what is left: an
    // object's levels are known once its last owned object is done, and an
    // object reached again keeps the levels it was given.
    struct Step {
        oxLink* link;
        int next;
        uint32_t below;
        uint32_t nodesBelow;
    };
    std::vector<Step> path;
    uint64_t refused = 0;
    uint32_t deepest = 0;
    uint32_t deepestNodes = 0;
    const oxRttiInterface* firstFrom = nullptr;
    const oxRttiInterface* firstTo = nullptr;
    for (uint64_t i = 0; i < mLinks.size(); ++i) {
        // mWalk is 0 for a link not yet visited, 1 while it is on the current path and 2 when it
        // is done. Starting from each unvisited link also reaches cycles that no top-level object
        // leads to.
        if (mLinks[i]->mWalk != 0)
            continue;
        mLinks[i]->mWalk = 1;
        path.push_back({mLinks[i].get(), 0, 0, 0});
        while (!path.empty()) {
            oxLink* link = path.back().link;
            if (path.back().next == link->getIdCount()) {
                // The references are through, so the levels are final: one more than the deepest
                // owned object, while the node count grows just for nodes. If A owns B and B owns
                // C, C gets 1, B gets 2 and A gets 3; with C not a node, the node levels are 0, 1
                // and 2.
                link->mWalk = 2;
                link->mNesting = path.back().below + 1;
                const oxRttiInterface* object = link->getObject();
                link->mNodeNesting = path.back().nodesBelow + (object && object->IsDerived(oxNode::TYPE) ? 1 : 0);
                deepest = std::max(deepest, link->mNesting);
                deepestNodes = std::max(deepestNodes, link->mNodeNesting);
                path.pop_back();
                // Hands the result to the owner, which is the new top of the path.
                if (!path.empty()) {
                    path.back().below = std::max(path.back().below, link->mNesting);
                    path.back().nodesBelow = std::max(path.back().nodesBelow, link->mNodeNesting);
                }
                continue;
            }
            // The index moves on before a child is pushed, so the walk resumes at the following
            // reference when it comes back. Null and non-owning references cannot close an owning
            // cycle and are passed over.
            const int at = path.back().next++;
            oxRttiInterface* id = link->getIdAt(at);
            if (!id || !link->isOwning(at))
                continue;
            auto it = mLinkMap.find(id);
            // The id may have no record behind it; there is nothing to walk into then.
            if (it == mLinkMap.end() || !it->second.link)
                continue;
            oxLink* target = it->second.link;
            // The target is on the path, so following this reference would lead back to it. If A
            // owns B and B refers to A as owned, it is the reference from B that is refused, and A
            // keeps B.
            if (target->mWalk == 1) {
                link->refuse(at);
                if (refused++ == 0) {
                    firstFrom = link->getObject();
                    firstTo = target->getObject();
                }
            } else if (target->mWalk == 0) {
                target->mWalk = 1;
                path.push_back({target, 0, 0, 0});
            } else {
                // A finished object reached by a second owner is not walked again; its stored
                // levels are enough. This keeps the walk linear in the number of references.
                path.back().below = std::max(path.back().below, target->mNesting);
                path.back().nodesBelow = std::max(path.back().nodesBelow, target->mNodeNesting);
            }
        }
    }
    // The marks and levels belong to this walk alone and are reset so that another one would start
    // from clean links.
    for (uint64_t i = 0; i < mLinks.size(); ++i) {
        mLinks[i]->mWalk = 0;
        mLinks[i]->mNesting = 0;
        mLinks[i]->mNodeNesting = 0;
    }
    if (refused != 0) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Scene stream '" << mFileName << "': " << refused
            << " reference(s) would make an object its own owner, the first from "
            << (firstFrom ? firstFrom->GetType().GetName() : "?") << " to "
            << (firstTo ? firstTo->GetType().GetName() : "?") << "; left null";
    }
    // The node limit is tested first, so its message is the one given when both limits are
    // exceeded. Refused cycles alone do not fail the load; a reason in mRefusal does, including
    // one set by refuseLoad.
    if (deepestNodes > kMaxNodeNesting)
        mRefusal = "nodes nest " + std::to_string(deepestNodes) + " levels deep, more than " +
                   std::to_string(kMaxNodeNesting);
    else if (deepest > kMaxNesting)
        mRefusal = "objects nest " + std::to_string(deepest) + " levels deep, more than " + std::to_string(kMaxNesting);
    if (!mRefusal.empty()) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Scene stream '" << mFileName << "': " << mRefusal << "; nothing loaded";
        return false;
    }
    return true;
}

void oxBaseStream::deleteLinks()
{
    mLinks.clear();
}

// Empties the tables of a save or load. Placements and custom informations go as well, so what an
// object asks for must be asked after this call, while the objects register.
void oxBaseStream::clearObjectMap()
{
    // Links and map entries live in mLinkStorage, so they are destroyed before its memory is
    // released; the other way round their destructors would run on memory already given back.
    deleteLinks();
    mLinkMap.clear();
    mLinkStorage->release();
    mOrdered.clear();
    mRegistered.clear();
    mLastImageOfName.clear();
    mTextureImages.clear();
    mPlaceAfter.clear();
    clearCustomInformations();
}

// Relies on Link having taken the references: an object still at 0 is then held by nobody. After a
// load that failed before linking, this yields the objects read so far apart from those held
// elsewhere, such as by the top-level list.
std::vector<oxRttiInterface*> oxBaseStream::collectUnreferencedObjects() const
{
    std::vector<oxRttiInterface*> objects;
    for (uint64_t i = 0; i < mLinks.size(); ++i) {
        oxRttiInterface* object = mLinks[i]->getObject();
        if (object && object->GetReferences() == 0)
            objects.push_back(object);
    }
    return objects;
}

// Custom informations and stream loaders.

bool oxBaseStream::registerInformations(const oxRttiInterface* object, oxRttiCustomInformation* information)
{
    // A refused record is not taken: it stays the caller's.
    if (mInformations.count(object) != 0)
        return false;
    mInformations.emplace(object, std::unique_ptr<oxRttiCustomInformation>(information));
    return true;
}

oxRttiCustomInformation* oxBaseStream::getInformations(const oxRttiInterface* object) const
{
    auto it = mInformations.find(object);
    return it == mInformations.end() ? nullptr : it->second.get();
}

void oxBaseStream::clearCustomInformations()
{
    mInformations.clear();
}

// One loader per type: a second registration for the same type is refused and the first stays. The
// map keeps a plain pointer, so the loader has to outlive its registration, and unregistering does
// not delete it.
bool oxBaseStream::registerStreamLoader(const oxRtti* type, oxDataStreamLoader* loader)
{
    return mStreamLoaders.emplace(type, loader).second;
}

bool oxBaseStream::unregisterStreamLoader(const oxRtti* type)
{
    return mStreamLoaders.erase(type) == 1;
}

oxDataStreamLoader* oxBaseStream::getStreamLoader(const oxRtti* type) const
{
    auto it = mStreamLoaders.find(type);
    return it == mStreamLoaders.end() ? nullptr : it->second;
}

// Calls the loaders one after another without stopping at a failure, so that each gets its turn;
// the result is false if one of them failed.
bool oxBaseStream::onObjectLoad()
{
    bool ok = true;
    for (auto& [type, loader] : mStreamLoaders)
        if (!loader->onCheckData())
            ok = false;
    return ok;
}

// Waits for the remaining loaders even after one has failed, since Load frees objects afterwards.
bool oxBaseStream::waitForStreamLoaderEnd()
{
    bool ok = true;
    for (auto& [type, loader] : mStreamLoaders)
        if (!loader->onWaitForFinished(mNotifier))
            ok = false;
    return ok;
}

void oxBaseStream::cancelStreamLoaders()
{
    for (auto& [type, loader] : mStreamLoaders)
        loader->cancelLoading();
}

// Memory save and load.

bool oxBaseStream::registerTopLevelObjects(uint64_t& size)
{
    size = 0;
    mNodeLevel = 0;
    mNodesTooDeep = false;
    mRefusal.clear();
    for (oxRttiInterface* object : mTopLevel)
        object->Register(*this);
    if (mNodesTooDeep) {
        mRefusal = "nodes nest more than " + std::to_string(kMaxNodeNesting) + " levels deep";
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Scene stream '" << mFileName << "': nodes nest deeper than " << kMaxNodeNesting
            << " levels, more than a load takes; nothing saved";
        return false;
    }
    applyRecordPlacement();
    // Each top-level object costs a marker of 4 + 9 = 13 bytes besides its record. Two of them
    // with records of 100, 250 and 30 bytes in total take 26 + 380 = 406.
    uint64_t total = uint64_t(kTopLevelLength + 4) * mTopLevel.size();
    for (const oxRttiInterface* object : mOrdered) {
        const int64_t record = object->GetDiskUsed(*this);
        // Checked for each record before anything is written, so an oversized one stops the save
        // and not the later load.
        if (record < 0 || record > kMaxRecordSize) {
            mRefusal = std::string("the record of ") + object->GetType().GetName() + " takes " +
                       std::to_string(record) + " bytes, more than a record holds (" +
                       std::to_string(kMaxRecordSize) + ")";
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "Scene stream '" << mFileName << "': the record of " << object->GetType().GetName() << " is "
                << record << " bytes, more than a record can hold (" << kMaxRecordSize << "); nothing saved";
            return false;
        }
        total += uint64_t(record);
    }
    size = total;
    return true;
}

void oxBaseStream::placeRecordAfter(const oxRttiInterface* object, const oxRttiInterface* anchor)
{
    // Null and an object placed after itself are ignored; a later request for the same object
    // replaces the earlier one. applyRecordPlacement carries the requests out once registration is
    // done.
    if (object && anchor && object != anchor)
        mPlaceAfter[object] = anchor;
}

void oxBaseStream::applyRecordPlacement()
{
    if (mPlaceAfter.empty())
        return;
    // Placed records leave their place and follow their anchor, in their
    // registration order; an anchor that is itself placed carries its
    // followers along. An anchor that is not written leaves the record where
    // it was.
    std::set<const oxRttiInterface*> written(mOrdered.begin(), mOrdered.end());
    std::map<const oxRttiInterface*, std::vector<const oxRttiInterface*>> followers;
    std::vector<const oxRttiInterface*> roots;
    // Splits the records into those that follow a written anchor and the roots that keep their
    // place. For A, B, C, D with B and C placed after D, the roots are A and D, and D has the
    // followers B and C.
    for (const oxRttiInterface* object : mOrdered) {
        auto it = mPlaceAfter.find(object);
        if (it != mPlaceAfter.end() && written.count(it->second) != 0)
            followers[it->second].push_back(object);
        else
            roots.push_back(object);
    }
    std::vector<const oxRttiInterface*> ordered;
    ordered.reserve(mOrdered.size());
    std::set<const oxRttiInterface*> placed;
    std::vector<const oxRttiInterface*> pending;
    for (const oxRttiInterface* root : roots) {
        pending.push_back(root);
        while (!pending.empty()) {
            const oxRttiInterface* object = pending.back();
            pending.pop_back();
            if (!placed.insert(object).second)
                continue;
            ordered.push_back(object);
            auto it = followers.find(object);
            // The followers are pushed in reverse because the stack hands out the last one first.
            // The example becomes A, D, B, C, and followers of B would come before C.
            if (it != followers.end())
                pending.insert(pending.end(), it->second.rbegin(), it->second.rend());
        }
    }
    // Followers of a cycle of anchors have no root: keep them, in order.
    for (const oxRttiInterface* object : mOrdered)
        if (placed.insert(object).second)
            ordered.push_back(object);
    mOrdered.swap(ordered);
}

// Remembers the latest image read under a name. A later image of the same name takes its place for
// the textures read after it, while earlier textures keep theirs.
void oxBaseStream::noteImageRead(oxImage* image)
{
    if (image)
        mLastImageOfName[image->GetName()] = image;
}

// Fixes the binding at the moment the texture is read, so that two images sharing a name can each
// serve their own textures. Without an image of that name so far, nothing is noted.
void oxBaseStream::noteTextureRead(const oxRttiInterface* texture, const std::string& name)
{
    auto it = mLastImageOfName.find(name);
    if (texture && it != mLastImageOfName.end())
        mTextureImages[texture] = {name, it->second};
}

oxImage* oxBaseStream::FindTextureImage(const oxRttiInterface* texture, const std::string& name) const
{
    auto it = mTextureImages.find(texture);
    // The noted image counts only while the texture still has the name it was read with. After a
    // renaming, as by an image name override, the catalog is asked for the new name.
    if (it != mTextureImages.end() && it->second.first == name)
        return it->second.second;
    return mImgCatalog->Lookup(name);
}

// Writes in the order that registerTopLevelObjects measured. The marker precedes the record and is
// not part of the size that GetDiskUsed reports.
void oxBaseStream::writeRecords()
{
    for (const oxRttiInterface* object : mOrdered) {
        if (IsTopLevel(object))
            Write(ms_acTopLevel);
        object->Save(*this);
    }
}

bool oxBaseStream::writeRecordsInto(char* buffer, uint64_t size)
{
    mBuffer = buffer;
    mBufferSize = size;
    mBufferNext = 0;
    writeRecords();
    // Both too few and too many bytes count as an error, because a record that misreports its size
    // would mislead the reader. The buffer is let go before returning, so no pointer to it stays
    // behind.
    const bool exact = mBufferNext == size;
    mBuffer = nullptr;
    mBufferSize = 0;
    mBufferNext = 0;
    return exact;
}

// On success the caller owns the buffer and frees it with delete[]; on failure the buffer is null
// and the size 0. The top-level objects keep their references in both cases.
bool oxBaseStream::Save(char*& buffer, uint64_t& size)
{
    clearObjectMap();
    uint64_t total = 0;
    if (!registerTopLevelObjects(total)) {
        buffer = nullptr;
        size = 0;
        return false;
    }
    std::unique_ptr<char[]> data(new (std::nothrow) char[total]);
    if (!data) {
        std::cerr << "Critical : oxBaseStream::Save, cannot allocate " << total << " bytes for file save" << std::endl;
        buffer = nullptr;
        size = 0;
        return false;
    }
    if (!writeRecordsInto(data.get(), total)) {
        buffer = nullptr;
        size = 0;
        return false;
    }
    buffer = data.release();
    size = total;
    return true;
}

// Returns the number of bytes the caller has to provide for finalizeClientBufferSave, or -1 when
// refused. The objects must not change between the two calls, since the second writes the records
// listed here without measuring them again.
int oxBaseStream::initializeClientBufferSave()
{
    clearObjectMap();
    uint64_t total = 0;
    if (!registerTopLevelObjects(total))
        return -1;
    if (total > uint64_t(INT_MAX)) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Scene stream '" << mFileName << "': " << total
            << " bytes of records do not fit a client buffer; nothing saved";
        return -1;
    }
    return static_cast<int>(total);
}

bool oxBaseStream::finalizeClientBufferSave(char* buffer, int size)
{
    // The answer of a refused initializeClientBufferSave.
    if (size < 0)
        return false;
    // The buffer stays the caller's. Writing stops at its size, but the count goes on, so a
    // mismatch shows up as a difference between written and size.
    mBuffer = buffer;
    mBufferSize = size > 0 ? uint64_t(size) : 0;
    mBufferNext = 0;
    writeRecords();
    const uint64_t written = mBufferNext;
    mBuffer = nullptr;
    mBufferSize = 0;
    mBufferNext = 0;
    if (written == uint64_t(size))
        return true;
    std::cerr << "The buffer is not exactly filled : " << written << "/" << size
              << " bytes written regarding bytes to be written" << std::endl
              << " This is an indication that some"
              << " class is either incorrectly reporting the number of disk bytes"
              << " used (via the GetDiskUsed function) or incorrectly writing the"
              << " member data to disk." << std::endl;
    return false;
}

// Reads the records, links the objects and releases what nobody holds. The buffer must stay valid
// during the call and is not freed here. Objects and references left from an earlier run are
// dropped first.
bool oxBaseStream::Load(char* buffer, uint64_t size)
{
    clearObjectMap();
    RemoveAllToLevel();
    clearReadFailure();
    mBuffer = buffer;
    mBufferSize = size;

    bool ok = true;
    std::string name;
    while (mBufferNext < mBufferSize) {
        if (!readCheckedString(name)) {
            ok = false;
            break;
        }
        bool topLevel = false;
        if (name.size() == size_t(kTopLevelLength) && name == ms_acTopLevel) {
            topLevel = true;
            if (!readCheckedString(name)) {
                ok = false;
                break;
            }
        }
        oxFactoryFunction factory = oxRttiInterface::GetFactory(name);
        if (!factory) {
            // Older streams are not expected to carry a record size, so an unknown type cannot be
            // stepped over and the load ends. Newer ones let the record be skipped and reading go
            // on.
            if (!IsVersionAtLeast(oxStreamVersion600)) {
                std::cerr << "oxBaseStream error : cannot find the factory function. " << std::endl
                          << "Make sure you have called"
                          << " RegisterFactory() to the each class in the init library function." << std::endl;
                ok = false;
                break;
            }
            if (!skipRecord(name)) {
                ok = false;
                break;
            }
            continue;
        }
        // Kept to tell a factory that read nothing from one that returned null after reading part
        // of its record.
        const uint64_t before = GetRemainingBytes();
        oxRttiInterface* object = factory(*this);
        if (!object && GetRemainingBytes() == before) {
            // An abstract type's factory reads nothing: the rest of its record
            // must not be taken for the next records.
            if (!IsVersionAtLeast(oxStreamVersion600)) {
                markReadFailure("record of a type that cannot be created");
                ok = false;
                break;
            }
            if (!skipRecord(name)) {
                ok = false;
                break;
            }
            continue;
        }
        // Comes before the failure check, so a top-level object whose record broke off is held by
        // the list and not deleted with the orphans.
        if (topLevel && object && !IsTopLevel(object))
            InsertTopLevel(object);
        if (mReadFailed) {
            ok = false;
            break;
        }
        onObjectLoad();
    }

    removeUnreferencedObjects();
    if (ok && !refuseOwningCycles())
        ok = false;
    // Linking waits until the records are read and owning cycles are refused, as it turns ids into
    // references that objects hold. After a failure no object is linked.
    if (ok) {
        for (uint64_t i = 0; i < mLinks.size(); ++i)
            if (oxRttiInterface* object = mLinks[i]->getObject())
                object->Link(*this, mLinks[i].get());
    }
    // Nothing can reach an object that neither the caller nor another object
    // holds once the links are gone: free it here.
    const std::vector<oxRttiInterface*> orphans = collectUnreferencedObjects();
    // A second pass, so that PostLink finds the other objects already linked. A failure here is
    // reported but does not fail the load.
    if (ok) {
        for (uint64_t i = 0; i < mLinks.size(); ++i)
            if (oxRttiInterface* object = mLinks[i]->getObject())
                if (!object->PostLink())
                    std::cerr << "oxBaseStream error : cannot post link object" << std::endl;
    }
    clearObjectMap();
    mBuffer = nullptr;
    mBufferSize = 0;
    mBufferNext = 0;
    // Cancelling comes before the wait, so that loaders are told to stop before the stream waits
    // for them.
    if (!ok)
        cancelStreamLoaders();
    if (!waitForStreamLoaderEnd())
        ok = false;
    // The orphans were collected while the links still listed them, and are deleted last, when the
    // wait for the loaders is over.
    for (oxRttiInterface* object : orphans)
        delete object;
    return ok;
}

// Length of the version text including its terminator, limited to LENGTH_V4. A terminator at index
// 5 within the limit gives 6; without one the limit itself is returned.
int oxBaseStream::getVersionSize(const char* text, int length)
{
    const int bound = length < oxStreamVersion::LENGTH_V4 ? length : oxStreamVersion::LENGTH_V4;
    for (int i = 0; i < bound; ++i)
        if (text[i] == '\0')
            return i + 1;
    return bound;
}

// Counts the node levels of a tree with an explicit stack, so depth does not cost call stack.
// Objects that are not nodes add no level: a node holding a node that holds a leaf gives 2, and a
// root that is no node gives 0. A child with several parents is visited once per path.
size_t oxBaseStream::NodeLevels(const oxSpatial* root)
{
    size_t deepest = 0;
    std::vector<std::pair<const oxSpatial*, size_t>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [spatial, level] = pending.back();
        pending.pop_back();
        const auto* node = oxStaticCast<oxNode>(spatial);
        if (!node)
            continue;
        deepest = std::max(deepest, level);
        for (int i = 0; i < node->getNbChildren(); ++i)
            pending.emplace_back(node->getChild(i), level + 1);
    }
    return deepest;
}

} // namespace ox
