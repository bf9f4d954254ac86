/*
 * Saves and loads object graphs through oxFileStream, over disk files or byte vectors, and builds
 * an extremely deep node chain by editing saved bytes. Both loaders pass their stream to
 * topLevelObjects, which puts the objects into counted pointers before the stream goes out of
 * scope. The chain builder saves three linked nodes with saveStreamBytes, cuts the result into
 * records and repeats the middle one under changed link ids. It therefore depends on the record
 * layout of the version it saves in.
 */
#include "scenegraph/testsupport/oxTestStreamFiles.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/oxIoDeviceStdStreamProxy.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace ox::test {

namespace {

std::vector<oxPointer<oxObject>> topLevelObjects(oxFileStream& stream, bool loaded, bool* ok)
{
    // Set before the early return, so the caller learns of a failure too.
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
    // Closing flushes what is still buffered, so a late write error, such as a full disk, shows in
    // good() only after this call.
    file.close();
    return saved && file.good();
}

std::vector<oxPointer<oxObject>> loadStreamFile(const std::string& path, bool* ok)
{
    std::ifstream file(path, std::ios::binary);
    oxIoDeviceStdStreamProxy device(&file, nullptr);
    oxFileStream stream(256);
    // A file that did not open is never given to Load and counts as a failed load.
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
    // The bytes written so far are returned even when the save failed, so only ok tells a complete
    // stream from a partial one.
    return device.bytes();
}

std::vector<char> deepNodeChainBytes(int depth, const std::string& rootName)
{
    oxPointer<oxNode> root = new oxNode();
    root->SetName(rootName);
    oxPointer<oxNode> middle = new oxNode();
    oxPointer<oxNode> leaf = new oxNode();
    middle->attachChild(leaf.get());
    root->attachChild(middle.get());
    const std::vector<char> saved = saveStreamBytes({root.get()}, kV630);
    // Records follow each other without padding, so numbers are copied out with memcpy rather than
    // read through a possibly misaligned pointer.
    auto u64At = [&](size_t at) {
        uint64_t v = 0;
        std::memcpy(&v, saved.data() + at, 8);
        return v;
    };
    auto i32At = [&](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, saved.data() + at, 4);
        return v;
    };
    // After the 9-byte header: records of a name, their size (counted from
    // the name), their link id and the body, whose last 8 bytes are a node's
    // only child; the root's record follows "Top Level".
    const size_t headerSize = 9;
    // The link ids in the saved bytes are the objects' addresses, which is how the middle record
    // is recognised. The nodes must stay alive while their addresses are compared and written.
    const uint64_t middleId = reinterpret_cast<uintptr_t>(middle.get());
    std::vector<char> before, middleRecord, after;
    size_t at = headerSize;
    while (at + 4 <= saved.size()) {
        const size_t start = at;
        int32_t length = i32At(at);
        // The "Top Level" marker is a string of its own, 4 + 9 = 13 bytes, ahead of the record.
        // The record's size does not include it, so name is taken after it while start still
        // covers it.
        if (std::string(saved.data() + at + 4, size_t(length)) == "Top Level") {
            at += 4 + size_t(length);
            length = i32At(at);
        }
        const size_t name = at;
        const size_t size = size_t(i32At(name + 4 + size_t(length)));
        const uint64_t id = u64At(name + 4 + size_t(length) + 4);
        at = name + size;
        // Records are sorted by their place relative to the middle one, which keeps the saved
        // order on both sides of the copies.
        std::vector<char>& part = id == middleId ? middleRecord : (middleRecord.empty() ? before : after);
        part.insert(part.end(), saved.begin() + std::ptrdiff_t(start), saved.begin() + std::ptrdiff_t(at));
        // A marker inside the middle record would be repeated with every copy, and the offsets
        // below count from the record's name.
        if (id == middleId && start != name)
            throw std::runtime_error("the middle node is no top-level object");
    }
    if (middleRecord.empty())
        throw std::runtime_error("no middle node record in the saved chain");
    int32_t nameLength = 0;
    std::memcpy(&nameLength, middleRecord.data(), 4);
    // Skips the name length, the name and the size field: a 10-character name puts the id at byte
    // 18.
    const size_t idOffset = 4 + size_t(nameLength) + 4;
    const size_t childOffset = middleRecord.size() - 8;
    std::vector<char> out(saved.begin(), saved.begin() + std::ptrdiff_t(headerSize));
    out.insert(out.end(), before.begin(), before.end());
    // The root's child stays the middle's id; each copy owns the next, the
    // last the leaf.
    const uint64_t leafId = reinterpret_cast<uintptr_t>(leaf.get());
    // Ids counted up from here lie far above the addresses ordinary 64-bit processes get for
    // objects, so they do not clash with the saved ids.
    const uint64_t freshBase = 0x7F00000000000000ull;
    // Depth 5 makes three copies: the middle id owning base + 1, base + 1 owning base + 2, and
    // base + 2 owning the leaf. Only 8-byte ids are overwritten, so each copy's size field stays
    // right.
    for (int i = 0; i < depth - 2; ++i) {
        std::vector<char> copy = middleRecord;
        const uint64_t id = i == 0 ? middleId : freshBase + uint64_t(i);
        const uint64_t child = i == depth - 3 ? leafId : freshBase + uint64_t(i) + 1;
        std::memcpy(copy.data() + idOffset, &id, 8);
        std::memcpy(copy.data() + childOffset, &child, 8);
        out.insert(out.end(), copy.begin(), copy.end());
    }
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

} // namespace ox::test
