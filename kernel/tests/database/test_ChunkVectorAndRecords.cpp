/*
 * Checks the chunked table that holds database records by id, and what copying a record shares or
 * duplicates. A table grows in chunks of 262,144 slots through makeAddressable, which has to
 * succeed before a slot is indexed. Records keep their address while the table grows, and cleared
 * chunks are reused by later tables of the same type. Types marked with ChunkZeroDefault rely on
 * untouched zero pages, so their default value has to be all zero bytes.
 */
#include "kernel/database/ComponentData.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kyd {
namespace {

struct ZeroSlot {
    uint64_t value = 0;
    void* link = nullptr;
};

// Not marked as zero by default, so the table has to give its slots their value.
struct SevenSlot {
    int value = 7;
};

} // namespace

// Has to stand outside the unnamed namespace, which does not enclose the primary template, and
// before the first table of ZeroSlot is instantiated.
template <>
struct ChunkZeroDefault<ZeroSlot> : std::true_type {};

namespace {

// Pages of the chunk's storage that are in memory.
template <class T>
size_t residentPages(const DMUChunkVector<T>& table, size_t chunk)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto& elements = *table.chunks()[chunk];
    const size_t bytes = elements.size() * sizeof(T);
    // One byte for each page, rounded up: 262,144 slots of 16 bytes are 4 MiB, or 1,024 pages of 4
    // KiB. mincore also needs a page-aligned start address.
    std::vector<unsigned char> states((bytes + size_t(page) - 1) / size_t(page));
    // A failed call returns the largest size_t, which breaks the test's upper bound instead of
    // passing as zero pages.
    if (::mincore(const_cast<T*>(elements.data()), bytes, states.data()) != 0)
        return size_t(-1);
    return size_t(std::count_if(states.begin(), states.end(), [](unsigned char state) { return state & 1; }));
}

// The object T() leaves in zero-filled memory is still zero bytes.
template <class T>
bool defaultIsZeroBytes()
{
    // Zeroed storage keeps padding that the constructor does not write from upsetting the
    // comparison.
    alignas(T) unsigned char storage[sizeof(T)] = {};
    T* object = ::new (static_cast<void*>(storage)) T();
    const unsigned char zero[sizeof(T)] = {};
    const bool zeroes = std::memcmp(storage, zero, sizeof(T)) == 0;
    object->~T();
    return zeroes;
}

TEST(ChunkVector, GrowsByWholeChunksAtTheBoundaryIds)
{
    struct Row {
        const char* name;
        uint64_t index;
        uint64_t chunks;
    };
    // The chunk count is index / 262144 + 1, so 262143 gives 1 and 262144 gives 2.
    const Row rows[] = {
        {"id 1 needs the first chunk", 1, 1},
        {"id 262143 is the last of the first chunk", 262143, 1},
        {"id 262144 opens the second chunk", 262144, 2},
        {"id 524288 opens the third chunk", 524288, 3},
    };
    for (const Row& row : rows) {
        DMUChunkVector<InstanceData> table;
        EXPECT_EQ(table.size(), 0u);
        ASSERT_TRUE(table.makeAddressable(row.index)) << row.name;
        EXPECT_EQ(table.chunks().size(), row.chunks) << row.name;
        EXPECT_EQ(table.size(), row.chunks * 262144u) << row.name;
        EXPECT_FALSE(table[row.index].used) << row.name;
    }
}

TEST(ChunkVector, RecordsNeverMoveWhenTheTableGrowsAndClearEmptiesIt)
{
    DMUChunkVector<InstanceData> table;
    ASSERT_TRUE(table.makeAddressable(7));
    table[7].instanciateData();
    const InstanceData* before = &table[7];
    // Slot 786432 needs four chunks. Code may hold a record's address across such growth, so
    // existing records must not be copied elsewhere.
    ASSERT_TRUE(table.makeAddressable(3 * 262144));
    EXPECT_EQ(&table[7], before);
    EXPECT_TRUE(isUsedSlot(table, 7));
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    // The id is past the end now, so isUsedSlot has to check the size before reading a slot.
    EXPECT_FALSE(isUsedSlot(table, 7));
}

TEST(ChunkVector, AChunkOfAClearedTableComesBackWithDefaultRecords)
{
    // Cleared tables hand their chunks to the next table of the same type.
    DMUChunkVector<InstanceData> first;
    ASSERT_TRUE(first.makeAddressable(262144 + 5));
    // Slots near both ends of the first chunk and one in the second. instanciateData comes first
    // because details is null until then.
    for (const uint64_t id : {uint64_t(1), uint64_t(262143), uint64_t(262144 + 5)}) {
        first[id].instanciateData();
        first[id].details->name = "bolt";
        first[id].componentId = oxDMComponentId(4);
        first[id].parentId = oxDMInstanceId(2);
        first[id].unreachable = true;
    }
    first.clear();
    DMUChunkVector<InstanceData> second;
    ASSERT_TRUE(second.makeAddressable(262144 + 5));
    for (const uint64_t id : {uint64_t(1), uint64_t(262143), uint64_t(262144 + 5)}) {
        const InstanceData& record = second[id];
        EXPECT_FALSE(record.used || record.unreachable || record.details) << "id " << id;
        EXPECT_EQ(record.componentId.id + record.parentId.id, 0u) << "id " << id;
    }
}

TEST(ChunkVector, OnlyThePagesOfWrittenRecordsOfAZeroDefaultTypeBecomeResident)
{
    DMUChunkVector<ZeroSlot> table;
    ASSERT_TRUE(table.makeAddressable(262143));
    table[1].value = 1;
    table[262143].value = 2;
    EXPECT_EQ(table[1].value + table[262143].value, 3u);
    // Reading slot 100000 may touch a third page, number 390 at 16 bytes a slot, which still fits
    // the bound of 4 below.
    EXPECT_EQ(table[100000].value, 0u);
    EXPECT_EQ(table[100000].link, nullptr);
    // 1,024 pages of storage; the two written records sit on two of them.
    EXPECT_LE(residentPages(table, 0), 4u);

    // A type whose default is not zero still gets it in every slot.
    DMUChunkVector<SevenSlot> sevens;
    ASSERT_TRUE(sevens.makeAddressable(5));
    EXPECT_EQ(sevens[1].value + sevens[262143].value, 14);
}

TEST(ChunkVector, TypesKeptInZeroPagesAreZeroBytesByDefault)
{
    static_assert(ChunkZeroDefault<InstanceData>::value && ChunkZeroDefault<ComponentData>::value &&
                  ChunkZeroDefault<oxDMManager::oxSpatialInitializer>::value &&
                  ChunkZeroDefault<std::unique_ptr<Wm4::Vector3<float>>>::value);
    // The trait is only a promise; these run the constructors to test it. A member with a nonzero
    // default added to one of these types would otherwise read as zero in a fresh chunk.
    EXPECT_TRUE(defaultIsZeroBytes<InstanceData>());
    EXPECT_TRUE(defaultIsZeroBytes<ComponentData>());
    EXPECT_TRUE(defaultIsZeroBytes<oxDMManager::oxSpatialInitializer>());
    EXPECT_TRUE(defaultIsZeroBytes<std::unique_ptr<Wm4::Vector3<float>>>());
}

TEST(ChunkVector, ATableAtItsLimitRefusesToGrowAndKeepsItsChunks)
{
    DMUChunkVector<ComponentData> table;
    const uint64_t saved = DMUChunkVector<ComponentData>::chunkLimit();
    // The limit is shared by the tables of this type, so it is restored at the end. The checks in
    // between are EXPECT because a failed ASSERT would return before that.
    DMUChunkVector<ComponentData>::chunkLimit() = 1;
    EXPECT_TRUE(table.makeAddressable(262143));
    EXPECT_FALSE(table.makeAddressable(262144));
    EXPECT_FALSE(table.addChunks(1));
    // The last 32-bit id must not wrap to an index that needs no chunk.
    EXPECT_FALSE(table.makeAddressable(UINT32_MAX));
    EXPECT_EQ(table.chunks().size(), 1u);
    DMUChunkVector<ComponentData>::chunkLimit() = saved;
}

TEST(Records, ACopiedInstanceOwnsItsDetails)
{
    InstanceData source;
    source.instanciateData();
    source.componentId = oxDMComponentId(4);
    source.parentId = oxDMInstanceId(2);
    source.details->children = {oxDMInstanceId(9)};
    source.details->metadata["part"] = ox::oxVariant("P-1");
    source.details->name = "bolt";

    InstanceData copy(source);
    copy.details->children.push_back(oxDMInstanceId(10));
    copy.details->metadata["part"] = ox::oxVariant("P-2");
    copy.details->name = "nut";
    EXPECT_EQ(copy.componentId, oxDMComponentId(4));
    EXPECT_EQ(copy.parentId, oxDMInstanceId(2));
    EXPECT_EQ(source.details->children.size(), 1u);
    EXPECT_EQ(source.details->metadata["part"].toString(), "P-1");
    EXPECT_EQ(source.details->name, "bolt");

    // An unused record copied onto a used one frees its details.
    copy = InstanceData();
    EXPECT_FALSE(copy.used);
    EXPECT_EQ(copy.details, nullptr);
}

TEST(Records, ACopiedComponentSharesItsMetadataAndKeepsTheInstanceAddresses)
{
    InstanceData instance;
    ComponentData source;
    source.instanciateData();
    ox::oxPointer<ox::oxSemanticMetaData> metadata = new ox::oxSemanticMetaData;
    source.details->metadata = metadata;
    source.details->instanceIds = {oxDMInstanceId(1)};
    source.details->instances = {&instance};
    // Counted once the source holds its reference, so the +1 below is the copy's alone.
    const int references = metadata->GetReferences();

    ComponentData copy;
    copy = source;
    EXPECT_EQ(copy.details->metadata.get(), metadata.get());
    EXPECT_EQ(metadata->GetReferences(), references + 1);
    EXPECT_EQ(copy.details->instances.front(), &instance);
    EXPECT_NE(copy.details.get(), source.details.get());
}

TEST(Records, ALeafIsReachableWithoutReachableChildren)
{
    DMUChunkVector<InstanceData> table;
    ASSERT_TRUE(table.makeAddressable(3));
    for (uint32_t id = 1; id <= 3; ++id)
        table[id].instanciateData();
    table[1].details->children = {oxDMInstanceId(2), oxDMInstanceId(3)};
    // isLeaf looks the children up by id in the table, so the answer changes with their flags
    // though record 1 itself is untouched.
    EXPECT_FALSE(table[1].isLeaf(&table)) << "reachable children";
    table[2].unreachable = table[3].unreachable = true;
    EXPECT_TRUE(table[1].isLeaf(&table)) << "all children unreachable";
    EXPECT_FALSE(table[2].isLeaf(&table)) << "an unreachable record is no leaf, even childless";
}

} // namespace
} // namespace kyd
