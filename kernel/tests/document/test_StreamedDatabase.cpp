/*
 * Checks that a kydDMStreamedDatabase reads back what was saved, across stream versions, project
 * versions, start ids, table sizes and nesting depths. Apart from the empty case, the tests fill a
 * SmallDatabase, turn it into bytes with databaseSection() and pass these to the fixture's load(),
 * which returns the object or null. InitializeStreamer() belongs to the class and not to one
 * stream, so it runs before the stream is used. Its start ids shift the ids that are read, and its
 * project version selects the document layout to expect.
 */
#include "kydDocumentFixture.h"

#include "kernel/testsupport/kydTestKernelLibrary.h"

#include <QtCore/QTemporaryDir>

namespace kyd::test {
namespace {

class StreamedDatabase : public KernelLibraryTest {
protected:
    // Loads a database section; null when the stream or the object failed.
    static ox::oxPointer<kydDMStreamedDatabase> load(const QByteArray& section, ProjectVersion version,
                                                     uint32_t startComponent = 0, uint32_t startInstance = 0)
    {
        // Start ids and project version go to the class, not to the stream, so this must come
        // before Load(); otherwise the values of an earlier test would decide how the section is
        // read.
        kydDMStreamedDatabase::InitializeStreamer(oxDMComponentId(startComponent), oxDMInstanceId(startInstance),
                                                  version);
        QBuffer buffer;
        // QBuffer ignores setData() while it is open, so the bytes go in first.
        buffer.setData(section);
        buffer.open(QIODevice::ReadOnly);
        oxQStream stream;
        // Any object count other than one is a failure too, so one null check in the caller covers
        // a failed read, a wrong count and an inconsistent database.
        if (!stream.Load(buffer, 0, nullptr) || stream.GetObjectCount() != 1)
            return nullptr;
        auto* database = ox::oxStaticCast<kydDMStreamedDatabase>(static_cast<ox::oxObject*>(stream.GetObjectAt(0)));
        // The returned oxPointer is built before the local stream and buffer are destroyed, so it
        // takes hold of the object while the stream still exists.
        return database && database->isConsistent() ? ox::oxPointer<kydDMStreamedDatabase>(database) : nullptr;
    }
};

// The same database is saved one minor version below the change and at it. At 6.18 the name of
// instance 2 comes back empty and its metadata entry is gone; at 6.19 both return.
TEST_F(StreamedDatabase, InstanceNamesAndMetadataComeFromStreamVersion619)
{
    struct Row {
        int minor;
        std::string name;
    };
    for (const Row& row : {Row{18, ""}, Row{19, "I2"}}) {
        SmallDatabase database;
        database.instances[2].details->metadata["k"] = ox::oxVariant("v");
        const auto loaded = load(databaseSection(database, ox::oxStreamVersion(6, row.minor)), ProjectVersion(4, 1));
        ASSERT_TRUE(loaded) << "6." << row.minor;
        EXPECT_EQ(loaded->instances()[2].details->name, row.name) << "6." << row.minor;
        // The expected name also selects the expected metadata count: an empty name means 0
        // entries, "I2" means the one added above.
        EXPECT_EQ(loaded->instances()[2].details->metadata.size(), row.name.empty() ? 0u : 1u) << "6." << row.minor;
    }
}

TEST_F(StreamedDatabase, OldDocumentVersionsCarryTheirExtraBlocks)
{
    SmallDatabase database;
    const QByteArray current = databaseSection(database);
    // One old entry: a name and a list of two ids.
    QByteArray entry(4, '\0');
    patch32(entry, 0, 1);
    // Length 1 and "L", then count 2 and the ids 1 and 2, low byte first: 4 + 1 + 4 + 4 + 4 = 17
    // bytes. The length is given because the literal contains zero bytes, and without it the text
    // would end at the first of them.
    entry += QByteArray("\x01\x00\x00\x00L\x02\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 17);
    const QByteArray v35 = oldDatabaseForm(current, entry, true);
    const QByteArray v36 = oldDatabaseForm(current, QByteArray(), true);

    struct Row {
        const char* name;
        // A reference, so the byte arrays must outlive the table; all three are locals declared
        // before it.
        const QByteArray& bytes;
        ProjectVersion version;
        bool loads;
    };
    // The last row pairs 4.1 bytes with project version 3.6, whose trailing bytes are absent, and
    // has to give null instead of a partly read database.
    const Row rows[] = {
        {"3.5 with its block and trailing bytes", v35, {3, 5}, true},
        {"3.6 with trailing bytes only", v36, {3, 6}, true},
        {"4.1 with neither", current, {4, 1}, true},
        {"4.1 bytes read as 3.6", current, {3, 6}, false},
    };
    for (const Row& row : rows) {
        const auto loaded = load(row.bytes, row.version);
        EXPECT_EQ(bool(loaded), row.loads) << "case " << row.name;
        if (loaded) {
            EXPECT_EQ(loaded->instances()[2].details->name, "I2") << "case " << row.name;
        }
    }
}

// With starts of 10 and 100, the stored component 1 becomes 11 and the stored instances 1 and 2
// become 101 and 102. The references have to move along: instance lists, parents, component ids
// and the files' component ids.
TEST_F(StreamedDatabase, StartIdsShiftEveryReadIdAndDefaultNamesFollow)
{
    SmallDatabase database;
    database.components[1].details->name.clear();
    database.files.emplace(tCacheItem{"/models/a.obj", 7}, FileComponent{"_x/_y.veb", oxDMComponentId(1)});
    database.files.emplace(tCacheItem{"/models/b.obj", 8}, FileComponent{"_x/_z.veb", oxDMComponentId(1)});
    const auto loaded = load(databaseSection(database), ProjectVersion(4, 1), 10, 100);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(isUsedSlot(loaded->components(), 11));
    // The name was cleared before saving, so the loader supplies one, built from the shifted id 11
    // and not from the stored 1.
    EXPECT_EQ(loaded->components()[11].details->name, "3DTrelk default 11");
    EXPECT_EQ(loaded->components()[11].details->instanceIds,
              (std::vector<oxDMInstanceId>{oxDMInstanceId(101), oxDMInstanceId(102)}));
    EXPECT_EQ(loaded->instances()[102].parentId, oxDMInstanceId(101));
    // Id 0 stands for no parent and stays 0; shifted like the others it would name instance 100.
    EXPECT_EQ(loaded->instances()[101].parentId, oxDMInstanceId(0));
    EXPECT_EQ(loaded->instances()[102].componentId, oxDMComponentId(11));
    ASSERT_EQ(loaded->files().size(), 2u);
    for (const auto& [key, file] : loaded->files())
        EXPECT_EQ(file.componentId, oxDMComponentId(11)) << key.name.toStdString();
}

TEST_F(StreamedDatabase, InstancesOnBothSidesOfAChunkBoundRoundTrip)
{
    // The save sizes the table in parts cut at chunk bounds: a record on
    // either side of one must be counted once, with its name and metadata.
    SmallDatabase database;
    // Slots count from 0, so chunk - 1 is the last slot of the first chunk and chunk the first
    // slot of the second. The jump to chunk + 6 leaves unused slots in between.
    const uint32_t chunk = database.instances.chunkSize();
    const uint32_t ids[] = {chunk - 1, chunk, chunk + 6};
    // Room is made up to the highest id before any of the slots is indexed.
    ASSERT_TRUE(database.instances.makeAddressable(ids[2]));
    for (const uint32_t id : ids) {
        InstanceData& instance = database.instances[id];
        // The name and metadata are reached through details, so the data is created before they
        // are set.
        instance.instanciateData();
        instance.componentId = oxDMComponentId(1);
        instance.details->name = "far-" + std::to_string(id);
        instance.details->metadata["id"] = ox::oxVariant(int64_t(id));
    }
    const QByteArray bytes = databaseSection(database);
    ASSERT_FALSE(bytes.isEmpty());

    // Into a named file, the parts past the first go through handles of
    // their own at their offsets, behind what the file already holds.
    QTemporaryDir folder;
    QFile file(folder.filePath("database.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // With six bytes in front, a part placed at its offset within the section instead of within
    // the file would land six bytes too early and spoil the comparison below.
    ASSERT_EQ(file.write("prefix"), 6);
    {
        ox::oxPointer<kydDMStreamedDatabase> object(new kydDMStreamedDatabase);
        // The object takes over the tables for the save; the same call afterwards swaps them back
        // into database.
        object->swapContent(database.files, database.components, database.instances);
        kydDMStreamedDatabase::InitializeStreamer(oxDMComponentId(), oxDMInstanceId(), ProjectVersion(4, 1));
        oxQStream stream;
        stream.SetVersion(ox::oxStreamVersion::fromPacked(ox::oxStreamVersionNewest));
        stream.InsertTopLevel(object.get());
        EXPECT_TRUE(stream.Save(file));
        object->swapContent(database.files, database.components, database.instances);
    }
    // The position must end up behind the last byte of the section, as after one sequential write,
    // even though parts went through other handles.
    EXPECT_EQ(file.pos(), 6 + bytes.size());
    // Closing flushes what QFile still buffers, so that reading the file by name sees all of it.
    file.close();
    EXPECT_TRUE(readBytes(file.fileName()) == "prefix" + bytes);

    const auto loaded = load(bytes, ProjectVersion(4, 1));
    ASSERT_TRUE(loaded);
    uint32_t used = 0;
    for (uint64_t id = 1; id < loaded->instances().size(); ++id)
        used += loaded->instances()[id].used ? 1 : 0;
    // The two instances of SmallDatabase plus the three far ones. An exact total also shows that
    // no slot in the gaps came back as used.
    EXPECT_EQ(used, 5u);
    for (const uint32_t id : ids) {
        ASSERT_TRUE(isUsedSlot(loaded->instances(), id)) << id;
        EXPECT_EQ(loaded->instances()[id].details->name, "far-" + std::to_string(id));
        EXPECT_EQ(loaded->instances()[id].details->metadata.getValue("id").toInteger(), int64_t(id));
    }
}

// The instance tree of a project becomes nodes that every walk of the scene
// recurses through: a chain as deep as a scene stream may nest loads, one
// level more is refused with the project.
TEST_F(StreamedDatabase, InstancesNestedPastWhatAStreamTakesAreRefused)
{
    const uint32_t bound = ox::oxBaseStream::kMaxNodeNesting;
    for (const uint32_t depth : {bound, bound + 1}) {
        SmallDatabase database;
        ASSERT_TRUE(database.instances.makeAddressable(depth));
        // SmallDatabase already has instance 2 below instance 1, so the chain continues at 3 and
        // instance n sits at level n.
        for (uint32_t id = 3; id <= depth; ++id) {
            InstanceData& instance = database.instances[id];
            instance.instanciateData();
            instance.componentId = oxDMComponentId(1);
            instance.parentId = oxDMInstanceId(id - 1);
            // The link is entered on both sides. Instance id - 1 has its details by now, either
            // from SmallDatabase or from the previous pass.
            database.instances[id - 1].details->children.push_back(oxDMInstanceId(id));
        }
        const auto loaded = load(databaseSection(database), ProjectVersion(4, 1));
        EXPECT_EQ(bool(loaded), depth == bound) << depth;
        if (loaded)
            EXPECT_EQ(loaded->instances()[depth].parentId, oxDMInstanceId(depth - 1));
    }
}

TEST_F(StreamedDatabase, EmptyDatabaseWritesThreeZeroCountsAndReadsBackEmpty)
{
    ox::oxPointer<kydDMStreamedDatabase> empty(new kydDMStreamedDatabase);
    kydDMStreamedDatabase::InitializeStreamer(oxDMComponentId(), oxDMInstanceId(), ProjectVersion(4, 1));
    const QByteArray bytes = saveObjects({empty.get()});
    // Three 32-bit counts of zero make up the last 12 bytes, with nothing behind them.
    EXPECT_TRUE(bytes.endsWith(QByteArray(12, '\0')));
    const auto loaded = load(bytes, ProjectVersion(4, 1));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->components().size(), 0u);
    EXPECT_EQ(loaded->instances().size(), 0u);
    EXPECT_TRUE(loaded->files().empty());
}

} // namespace
} // namespace kyd::test
