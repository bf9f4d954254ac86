/*
 * A model built by loading sources is saved as a project document, and the result is checked in
 * two ways: by reading the file's bytes directly and by reopening it and comparing the database. A
 * full round goes through gather, save, prepareLoad, load and import, in that order, and a save
 * empties the tables of the document that gather filled. The comparison flattens the database into
 * plain rows, so that models living at different ids, or rebuilt from a file, can be compared with
 * ==. The fixture supplies the same model to each test, and each test keeps its files in a
 * temporary folder of its own.
 */
#include "kydDocumentFixture.h"

#include "../model/kydLoadFixture.h"

#include "kernel/database/kydInstance.h"
#include "kernel/document/kydDocumentFile.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <cstring>

namespace kyd::test {
namespace {

// On disk an entry takes 20 bytes: 4 for the type, then 8 each for offset and size. The struct in
// memory is usually padded to 24, so the entries are read field by field and can't be copied over
// as a block.
struct IndexEntry {
    uint32_t type;
    uint64_t offset;
    uint64_t size;
};

std::vector<IndexEntry> indexOf(const QByteArray& bytes)
{
    std::vector<IndexEntry> entries;
    // The little-endian count sits right behind the 32-byte header and the entries start at byte
    // 36. The caller passes a whole document, as the count is trusted to match the bytes that
    // follow.
    const uint32_t count = qFromLittleEndian<quint32>(bytes.constData() + 32);
    for (uint32_t i = 0; i < count; ++i) {
        // Entry 2, for example, starts at 36 + 40 = 76, with its type at 76, its offset at 80 and
        // its size at 88.
        const char* at = bytes.constData() + 36 + 20 * i;
        entries.push_back({qFromLittleEndian<quint32>(at), qFromLittleEndian<quint64>(at + 4),
                           qFromLittleEndian<quint64>(at + 12)});
    }
    return entries;
}

// The first entry with the type wins, and a missing type gives an empty array. Two files that both
// lack a section therefore compare equal through this function; the header test is the one that
// requires all six sections to be present and filled.
QByteArray sectionOf(const QByteArray& bytes, uint32_t type)
{
    for (const IndexEntry& entry : indexOf(bytes))
        if (entry.type == type)
            return bytes.mid(int(entry.offset), int(entry.size));
    return QByteArray();
}

ox::oxPointer<ox::oxImage> screenshot(int width, int height)
{
    auto* pixels = new unsigned char[size_t(width) * height * 4 + 4];
    // The pattern depends only on the byte's position, wrapping at 256 (byte 37 gives 259, stored
    // as 3), so two saves get the same picture and their screenshot sections can be compared byte
    // for byte.
    for (int i = 0; i < width * height * 4; ++i)
        pixels[i] = uint8_t(i * 7);
    return ox::oxPointer<ox::oxImage>(new ox::oxImage(ox::oxImage::IT_RGBA8888, width, height, pixels, "shot"));
}

// The defaulted comparison covers every field, and the order of the children counts as well as
// their ids.
struct InstanceRow {
    uint32_t id, component, parent;
    std::string name;
    ox::oxVariantMapImpl metadata;
    bool unreachable;
    std::vector<oxDMInstanceId> children;
    bool operator==(const InstanceRow&) const = default;
};
// Only the number of instances is kept here; which instance belongs to which component is compared
// through InstanceRow::component.
struct ComponentRow {
    uint32_t id;
    std::string name;
    ox::oxVariantMapImpl metadata;
    bool unreachable;
    size_t instances;
    bool operator==(const ComponentRow&) const = default;
};

// The database as rows, ids shifted back by the given starts.
std::pair<std::vector<ComponentRow>, std::vector<InstanceRow>> rowsOf(const oxDMDatabase& database,
                                                                      uint32_t componentStart = 0,
                                                                      uint32_t instanceStart = 0)
{
    std::vector<ComponentRow> components;
    const auto& ctable = database.getComponentDataMap();
    // Slot 0 stands for no component, so rows begin one above the start. Unused slots give no row,
    // but each row carries its id, so a gap that moved still shows as a difference. A component
    // without metadata gets an empty map and so equals one whose metadata is empty.
    for (uint64_t id = componentStart + 1; id < ctable.size(); ++id)
        if (ctable[id].used)
            components.push_back({uint32_t(id - componentStart), ctable[id].details->name,
                                  ctable[id].details->metadata ? ctable[id].details->metadata->get()
                                                               : ox::oxVariantMapImpl(),
                                  ctable[id].unreachable, ctable[id].details->instanceIds.size()});
    std::vector<InstanceRow> instances;
    const auto& itable = database.getInstanceDataMap();
    for (uint64_t id = instanceStart + 1; id < itable.size(); ++id)
        if (itable[id].used) {
            const InstanceData& record = itable[id];
            std::vector<oxDMInstanceId> children;
            // Child ids shift like the instance's own: with instanceStart 10, child 13 becomes 3.
            // Without this, a model imported behind another could not equal its original.
            for (oxDMInstanceId child : record.details->children)
                children.push_back(oxDMInstanceId(child.id - instanceStart));
            // Parent 0 means no parent and must stay 0; subtracting the start from it would wrap
            // around to a huge unsigned id.
            instances.push_back({uint32_t(id - instanceStart), record.componentId.id - componentStart,
                                 record.parentId.id ? record.parentId.id - instanceStart : 0, record.details->name,
                                 record.details->metadata, record.unreachable, children});
        }
    return {components, instances};
}

// An assembly whose shared part is placed twice through placeholders.
ox::oxPointer<ox::oxObject> placedAssembly()
{
    ox::oxPointer<ox::oxNode> assembly(new ox::oxNode), shared(new ox::oxNode);
    assembly->SetName("P");
    shared->SetName("S");
    shared->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
    assembly->attachChild(shared.get());
    // The placeholder refers to S without being its parent: S hangs once under P as a real child
    // and appears a second time, moved by 5 along x, through this node.
    auto* placeholder = new kydInstance;
    placeholder->setInstance(shared.get());
    placeholder->editLocalTransform(true).SetTranslate({5, 0, 0});
    assembly->attachChild(placeholder);
    return ox::oxPointer<ox::oxObject>(assembly.get());
}

class ProjectDocument : public KernelLibraryTest {
protected:
    // Two OBJ files and a placed assembly loaded, metadata on a component
    // and an instance, a hidden component, a turned frame.
    void buildModel(LoadEnvironment& env)
    {
        // The driver registered for "fk" hands out this object, so it has to be in place before
        // the load of placed.fk.
        mPlacements.objectsToReturn = {placedAssembly()};
        ASSERT_EQ(env.load(env.makeSource("placed.fk")), oxDMManager::OX_LOAD_OK);
        // Both files get the same text, with two named groups over four shared vertices. They
        // differ only in their names, which shows that equal contents from two sources stay apart.
        const QByteArray obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\ng K1\nf 1 2 3\ng K2\nf 1 2 4\n";
        for (const char* name : {"first.obj", "second.obj"}) {
            writeFile(env.source(name), obj);
            ASSERT_EQ(env.load(env.source(name)), oxDMManager::OX_LOAD_OK);
        }
        oxDMDatabase& database = env.manager().editDatabase();
        ox::oxPointer<ox::oxSemanticMetaData> semantic(new ox::oxSemanticMetaData);
        // A string and a double here and an integer below put three kinds of variant value through
        // the file.
        semantic->edit()["material"] = ox::oxVariant("steel");
        semantic->edit()["mass"] = ox::oxVariant(2.5);
        // The component is addressed by a fixed id, so this must come after the loads that create
        // it.
        ASSERT_TRUE(database.updateComponent(oxDMComponentId(2), semantic.get(), true));
        ox::oxVariantMapImpl metadata;
        metadata["serial"] = ox::oxVariant(int64_t(42));
        // Created without a scene node, this component and its instance exist in the database
        // alone. The name "loose" is what the reopening test uses to leave the instance out when
        // it looks for nodes.
        const oxDMComponentId extra = database.createComponent(nullptr, false);
        ASSERT_NE(database.createInstance(extra, "loose", metadata).id, 0u);
        // These axes form a half turn and not the identity, so a frame that got lost or reordered
        // on the way through the file would be noticed.
        env.manager().setReferenceFrame({0, 1, 0}, {1, 0, 0}, {0, 0, -1}, false);
    }

    static bool saveModel(LoadEnvironment& env, kydDocument& document, const QString& path)
    {
        // The root's name is remembered here and put back after the save, whether that succeeded
        // or not, so that the live model can be compared and saved again under the name it had.
        ox::oxNode* root = env.modelRoot();
        const std::string name = root->GetName();
        kydDocumentFile::gather(document, &env.application(), ox::oxPointer<ox::oxNode>(root), screenshot(8, 4));
        // Set between gathering and saving, so that the file holds exactly these two states for
        // the load to bring back.
        document.setActionStates({{"ghost", "on"}, {"walk", "off"}});
        const bool saved = kydDocumentFile::save(document, path, nullptr);
        root->SetName(name);
        return saved;
    }

    static void clearModel(LoadEnvironment& env)
    {
        // Both halves have to go, the database and the scene below the root. What a test finds
        // after an import can then only have come from the document.
        env.manager().clearDMManager();
        env.modelRoot()->removeAllChildren();
    }

    QTemporaryDir mFolder;
    ox::test::oxTestMeshDriver mPlacements{{"fk"}};
    // Refers to mPlacements and so must be declared after it: members are built in this order and
    // destroyed in reverse, which ends the registration while the driver still exists.
    ScopedDriver mRegistration{mPlacements};
};

TEST_F(ProjectDocument, SavedProjectReopensEqualAndSavesAgainIdentically)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    buildModel(env);
    const auto before = rowsOf(env.database());
    kydCacheItems cacheBefore;
    env.manager().getCacheComponents(cacheBefore);
    // One cache entry for each loaded source: placed.fk and the two OBJ files.
    ASSERT_EQ(cacheBefore.size(), 3u);

    kydDocument document;
    const QString path = mFolder.filePath("project.qor3d");
    ASSERT_TRUE(saveModel(env, document, path));
    const QByteArray first = readBytes(path);

    clearModel(env);
    kydDocumentFile::prepareLoad(document, &env.manager(), mFolder.filePath("stored/project.veb").toStdString());
    ASSERT_EQ(kydDocumentFile::load(document, path, nullptr), kydDocument::OX_DOC_OK);
    // The frame is read from the document before the import, as nine floats with the three axes
    // one after the other.
    const std::vector<float> frame(document.getFrame(), document.getFrame() + 9);
    EXPECT_EQ(frame, (std::vector<float>{0, 1, 0, 1, 0, 0, 0, 0, -1}));
    EXPECT_EQ(document.getActionStates(),
              (kydDocument::ActionStates{{"ghost", "on"}, {"walk", "off"}}));
    // The flag is true here, where the model was cleared first, and false in the test that imports
    // beside a loaded model.
    ASSERT_TRUE(kydDocumentFile::import(document, &env.application(), true));

    // Compared without a shift: in a cleared database the imported model has to get its old ids
    // back.
    EXPECT_EQ(rowsOf(env.database()), before);
    kydCacheItems cacheAfter;
    env.manager().getCacheComponents(cacheAfter);
    ASSERT_EQ(cacheAfter.size(), cacheBefore.size());
    // The two containers are walked in step, with only the first checked for its end. The size
    // assertion above keeps the second from running past its own.
    for (auto a = cacheBefore.begin(), b = cacheAfter.begin(); a != cacheBefore.end(); ++a, ++b) {
        EXPECT_EQ(a->first.name, b->first.name);
        EXPECT_EQ(a->first.time, b->first.time);
        EXPECT_EQ(a->second.cacheName, b->second.cacheName);
        EXPECT_EQ(a->second.componentId, b->second.componentId);
    }
    // Every instance placed in the scene has its node back, under the model root.
    const auto& instances = env.database().getInstanceDataMap();
    for (uint64_t id = 1; id < instances.size(); ++id)
        if (instances[id].used && instances[id].details->name != "loose") {
            EXPECT_NE(env.manager().getInstanceSpatial(oxDMInstanceId(uint32_t(id))), nullptr) << "instance " << id;
        }
    EXPECT_EQ(env.modelRoot()->getNbChildren(), 3);

    // JPEG does not keep exact pixel values, so the decoded picture is checked by its size only.
    const QImage shot = QImage::fromData(sectionOf(first, kydDocument::SECTION_SCREENSHOT), "JPEG");
    EXPECT_EQ(shot.size(), QSize(8, 4));

    // Repeats the frame of buildModel, so that the second save starts from the same setting as the
    // first.
    env.manager().setReferenceFrame({0, 1, 0}, {1, 0, 0}, {0, 0, -1}, false);
    const QString again = mFolder.filePath("again.qor3d");
    ASSERT_TRUE(saveModel(env, document, again));
    const QByteArray second = readBytes(again);
    for (uint32_t type = 0; type <= 5; ++type) {
        const QByteArray a = sectionOf(first, type), b = sectionOf(second, type);
        // Finds the first differing byte for the failure message, which prints 80 bytes from 40
        // before it: a difference at 100 shows bytes 60 to 139, one at 10 starts at 0. If one
        // section is the beginning of the other, this ends at the shorter length.
        int at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        EXPECT_TRUE(a == b) << "section " << type << " differs at byte " << at << " of " << a.size() << "/"
                            << b.size() << ": " << a.mid(std::max(0, at - 40), 80).toHex().toStdString() << " vs "
                            << b.mid(std::max(0, at - 40), 80).toHex().toStdString();
    }
}

// The save hands the consumed instances to a thread of their own; the
// components share their metadata with the live model and must stay with it.
TEST_F(ProjectDocument, ASaveConsumesTheDocumentsTablesAndLeavesTheModelWhole)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    buildModel(env);
    const auto before = rowsOf(env.database());

    kydDocument document;
    ASSERT_TRUE(saveModel(env, document, mFolder.filePath("project.qor3d")));
    EXPECT_EQ(document.getInstances().size(), 0u);
    EXPECT_EQ(document.getComponents().size(), 0u);
    EXPECT_EQ(rowsOf(env.database()), before);

    // Saved again as it is, the document holds an empty database.
    const QString again = mFolder.filePath("again.qor3d");
    ASSERT_TRUE(kydDocumentFile::save(document, again, nullptr));
    kydDocumentFile::prepareLoad(document, &env.manager(), mFolder.filePath("stored/again.veb").toStdString());
    ASSERT_EQ(kydDocumentFile::load(document, again, nullptr), kydDocument::OX_DOC_OK);
    uint64_t used = 0;
    // Slot 0 is skipped as in rowsOf. A table of size 0 runs no round at all, so both an empty
    // table and one with only unused slots count as empty.
    for (uint64_t id = 1; id < document.getInstances().size(); ++id)
        used += document.getInstances()[id].used ? 1 : 0;
    EXPECT_EQ(used, 0u);
}

TEST_F(ProjectDocument, HeaderAndIndexBytesAreExact)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    buildModel(env);
    kydDocument document;
    const QString path = mFolder.filePath("project.qor3d");
    ASSERT_TRUE(saveModel(env, document, path));
    const QByteArray bytes = readBytes(path);

    // The signature has 15 characters, and 17 zero bytes fill it up to 32.
    EXPECT_EQ(bytes.left(32), QByteArray("OX 3dTRELK V4.1") + QByteArray(17, '\0'));
    const std::vector<IndexEntry> index = indexOf(bytes);
    ASSERT_EQ(index.size(), 6u);
    // Six entries of 20 bytes behind header and count put the first section at byte 156. From
    // there each section must begin where the one before ended, and the last must end with the
    // file, so there are no gaps and no bytes left over.
    uint64_t next = 32 + 4 + 6 * 20;
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(index[i].type, i);
        EXPECT_EQ(index[i].offset, next) << "entry " << i;
        EXPECT_GT(index[i].size, 0u) << "entry " << i;
        next = index[i].offset + index[i].size;
    }
    EXPECT_EQ(next, uint64_t(bytes.size()));
    // The scene stream's own header opens every stream section.
    EXPECT_TRUE(sectionOf(bytes, 1).startsWith("VEB 6.30"));
}

TEST_F(ProjectDocument, ReopeningBesideALoadedModelShiftsTheIds)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    buildModel(env);
    const auto original = rowsOf(env.database());
    kydDocument document;
    const QString path = mFolder.filePath("project.qor3d");
    ASSERT_TRUE(saveModel(env, document, path));

    // Both marks must be taken before the import moves them. With 7 instances present, for
    // example, the document's instance 1 becomes 8.
    const uint32_t components = env.database().getCurrentComponentId().id;
    const uint32_t instances = env.database().getCurrentInstanceId().id;
    kydDocumentFile::prepareLoad(document, &env.manager(), mFolder.filePath("stored/project.veb").toStdString());
    ASSERT_EQ(kydDocumentFile::load(document, path, nullptr), kydDocument::OX_DOC_OK);
    ASSERT_TRUE(kydDocumentFile::import(document, &env.application(), false));

    // Reading starts above the old ids, so only the imported rows are seen, and shifting them back
    // must give the saved model.
    EXPECT_EQ(rowsOf(env.database(), components, instances), original);
    ox::oxSpatial* shifted = env.manager().getInstanceSpatial(oxDMInstanceId(instances + 1));
    ASSERT_NE(shifted, nullptr);
    // The node's name contains the instance id, so the import has to rename the node as well as
    // renumber the record.
    EXPECT_EQ(shifted->GetName(), "#kyd::i#" + std::to_string(instances + 1));
    EXPECT_NE(shifted, env.manager().getInstanceSpatial(oxDMInstanceId(1)));
}

TEST_F(ProjectDocument, FailedSaveLeavesThePreviousDocumentAndNoTemporary)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    buildModel(env);
    kydDocument document;

    // The folder is never created, so the save has nowhere to write and must report that by its
    // result.
    const QString missing = mFolder.filePath("no/such/folder/project.qor3d");
    EXPECT_FALSE(saveModel(env, document, missing));
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString path = mFolder.filePath("kept/project.qor3d");
    QDir().mkpath(mFolder.filePath("kept"));
    writeBytes(path, "the previous document");
    // No screenshot: its writer fails after three sections went out.
    kydDocumentFile::gather(document, &env.application(), ox::oxPointer<ox::oxNode>(env.modelRoot()), nullptr);
    EXPECT_FALSE(kydDocumentFile::save(document, path, nullptr));
    EXPECT_EQ(readBytes(path), QByteArray("the previous document"));
    // Hidden files are listed too, so a leftover temporary with a leading dot would also be found.
    EXPECT_EQ(QDir(mFolder.filePath("kept")).entryList(QDir::Files | QDir::Hidden), QStringList{"project.qor3d"});
}

} // namespace
} // namespace kyd::test
