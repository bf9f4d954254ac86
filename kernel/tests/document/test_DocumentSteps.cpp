/*
 * Runs real saves and loads of project files and compares three things for each case: the outcome,
 * the steps the observer was asked about, and what is left on disk. fill() builds the document to
 * save, while crafted byte arrays stand in for files to load. A StepLog goes in as the observer,
 * injects at most one failed write and one cancellation per direction, and records the steps,
 * which are then compared with stepsUpTo() of the expected last step. Most tests are tables of
 * rows, whose names end up in the failure messages. The files lie in temporary folders, so a
 * directory listing can prove that a failed save left nothing behind.
 */
#include "kydDocumentFixture.h"

#include "kernel/document/kydDocumentFile.h"
#include "kernel/loading/kydCacheFolderProblem.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

// The scene and the database sections are read and written on two threads
// at once: whichever fails, the save or load fails at that section's step,
// the observer sees the steps it saw before, and a failed save leaves the
// previous document alone.
namespace kyd::test {
namespace {

// A value that no reader takes back: maps nested past the limit fail the save.
ox::oxVariant nestedTooDeep()
{
    ox::oxVariant value("leaf");
    // The bound is inclusive, so the loop wraps the leaf kMaxVariantDepth + 1 times, one map more
    // than is allowed. With the limit of 128 that the refusal text further down names, the leaf
    // ends up inside 129 maps.
    for (int level = 0; level <= ox::oxSemanticMetaData::kMaxVariantDepth; ++level) {
        ox::oxVariantMapImpl map;
        map["n"] = value;
        value = ox::oxVariant(map);
    }
    return value;
}

// Records the steps it is asked about; fails the write of one step (as a
// full disk would) or stops before one.
struct StepLog : kydDocumentFile::Observer {
    // The step is recorded before the answer is given, so a cancelled step is still the last entry
    // in saves. The tests rely on this when they expect stepsUpTo() of the cancelled step.
    bool proceedSave(kydDocumentFile::SaveStep step) override
    {
        saves.push_back(step);
        return step != cancelSave;
    }
    bool proceedLoad(kydDocumentFile::LoadStep step) override
    {
        loads.push_back(step);
        return step != cancelLoad;
    }
    bool writeStep(kydDocumentFile::SaveStep step, const std::function<bool()>& write) override
    {
        // The write is not called at all here. False with errno set is the way a failing disk
        // shows itself, and the save is expected to hand that errno on as systemError.
        if (step == failWrite) {
            errno = ENOSPC;
            return false;
        }
        return write();
    }
    // Steps are kept as plain ints so that the save and load enumerations can both be compared
    // with the vector stepsUpTo() returns.
    std::vector<int> saves, loads;
    // Steps count from 0, so -1 matches none of them: a StepLog left at its defaults records and
    // lets everything through.
    int failWrite = -1;
    int cancelSave = -1;
    int cancelLoad = -1;
};

// A file on a disk that fills after budget bytes: the write that crosses it
// goes out in part, and its count says so without an error of the file's
// own, as a real disk's does; errno tells why.
class FillingFile : public QFile {
public:
    FillingFile(const QString& path, qint64 budget) : QFile(path), mBudget(budget) {}

protected:
    // With a budget of 100, a write of 60 goes out whole and leaves 40. A second write of 60 puts
    // out 40, returns 40 and sets errno to ENOSPC. From then on the result is 0, not -1, so a
    // caller that looks only for negative results would miss the failure.
    qint64 writeData(const char* data, qint64 length) override
    {
        const qint64 taken = std::min(length, mBudget);
        const qint64 written = taken > 0 ? QFile::writeData(data, taken) : 0;
        // A failed base write returns -1. Without the lower bound of 0, subtracting it would
        // enlarge the budget by one.
        mBudget -= std::max<qint64>(written, 0);
        if (written < length)
            errno = ENOSPC;
        return written;
    }

private:
    qint64 mBudget;
};

// The last step is included: stepsUpTo(2) gives 0, 1, 2. This works as an expectation only while
// the step enumerators are numbered from 0 without gaps.
std::vector<int> stepsUpTo(int last)
{
    std::vector<int> steps;
    for (int step = 0; step <= last; ++step)
        steps.push_back(step);
    return steps;
}

// Googletest makes a new fixture object for each test, so mFolder starts empty every time and is
// deleted with its files when the test ends.
class DocumentSteps : public KernelLibraryTest {
protected:
    // A scene of one box, a screenshot, and a thousand instances under ten roots.
    static void fill(kydDocument& document, bool deepScene, bool deepInstance)
    {
        // An ASSERT in here leaves this function only, not the test that called it, and it
        // compiles only in functions returning void.
        document.clearDocument();
        ox::oxPointer<ox::oxNode> scene(new ox::oxNode);
        scene->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
        // The scene's metadata goes into the scene section, an instance's metadata into the
        // database section. The two flags therefore make one section or the other impossible to
        // save.
        if (deepScene) {
            ox::oxPointer<ox::oxSemanticMetaData> metadata(new ox::oxSemanticMetaData);
            metadata->edit()["deep"] = nestedTooDeep();
            scene->setMetadata(metadata.get());
        }
        document.setSaveNodeInfo(scene);
        // Four by four pixels of four bytes need 64 bytes; the buffer has 4 more. The empty
        // parentheses zero it, so the image does not depend on what the memory held before.
        document.setScreenshotInfo(ox::oxPointer<ox::oxImage>(
            new ox::oxImage(ox::oxImage::IT_RGBA8888, 4, 4, new unsigned char[4 * 4 * 4 + 4](), "shot")));
        auto& components = document.editComponents();
        auto& instances = document.editInstances();
        // The tables must reach the highest id before a slot is indexed, because the ids below are
        // used directly as subscripts.
        ASSERT_TRUE(components.makeAddressable(1) && instances.makeAddressable(1000));
        components[1].instanciateData();
        components[1].details->name = "C1";
        for (uint32_t id = 1; id <= 1000; ++id) {
            instances[id].instanciateData();
            instances[id].componentId = oxDMComponentId(1);
            // Ids 1, 101, 201 up to 901 are roots with parent 0; the others hang under the root of
            // their hundred. For id 250, 249 / 100 * 100 + 1 gives 201; id 100 still belongs to
            // root 1, and id 1000 to root 901.
            instances[id].parentId = oxDMInstanceId(id % 100 == 1 ? 0 : (id - 1) / 100 * 100 + 1);
            instances[id].details->name = "I" + std::to_string(id);
            instances[id].details->metadata["serial"] = ox::oxVariant(int64_t(id));
        }
        // Instance 700 is a leaf under root 601, well inside the table, so a check that looked
        // just at the first instances or at the roots would miss it.
        if (deepInstance)
            instances[700].details->metadata["deep"] = nestedTooDeep();
    }

    // The document is local and gone on return; what a caller can examine is the outcome and the
    // log. The path for the scene's copy has to be set before the load starts.
    kydDocumentFile::LoadOutcome load(const QByteArray& bytes, StepLog& log)
    {
        const QString path = mFolder.filePath("crafted.qor3d");
        writeBytes(path, bytes);
        kydDocument document;
        document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
        return kydDocumentFile::load(document, path, nullptr, log);
    }

    QTemporaryDir mFolder;
};

TEST_F(DocumentSteps, ASaveFailsAtTheSectionThatFailedAndKeepsThePreviousDocument)
{
    using File = kydDocumentFile;
    // In failWrite and cancel, -1 stands for no injected fault. systemError is the errno the
    // outcome must carry, 0 where the content or the observer, not the disk, ended the save.
    struct Row {
        const char* name;
        bool deepScene, deepInstance;
        int failWrite, cancel;
        File::SaveStep failed;
        int systemError;
        bool beforeWriting = false;
    };
    // A scene that is too deep fails at its own step, once writing has begun, but a database that
    // is too deep is found beforehand. That is why the row with both expects SAVE_DATABASE and no
    // recorded step at all, although the scene is just as unacceptable.
    const Row rows[] = {
        {"scene refused while the database is written", true, false, -1, -1, File::SAVE_3D, 0},
        {"database refused before anything is written", false, true, -1, -1, File::SAVE_DATABASE, 0, true},
        {"both refused", true, true, -1, -1, File::SAVE_DATABASE, 0, true},
        {"database write fails", false, false, File::SAVE_DATABASE, -1, File::SAVE_DATABASE, ENOSPC},
        {"scene write fails", false, false, File::SAVE_3D, -1, File::SAVE_3D, ENOSPC},
        {"cancelled before the database", false, false, -1, File::SAVE_DATABASE, File::SAVE_DATABASE, 0},
        {"screenshot write fails after both", false, false, File::SAVE_SCREENSHOT, -1, File::SAVE_SCREENSHOT, ENOSPC},
    };
    // The folder of its own lets the listing below demand exactly one file.
    const QString folder = mFolder.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/project.qor3d";
    for (const Row& row : rows) {
        // The old content is written anew for each row, so one row's result cannot hide behind
        // that of the row before.
        writeBytes(path, "the previous document");
        kydDocument document;
        fill(document, row.deepScene, row.deepInstance);
        StepLog log;
        log.failWrite = row.failWrite;
        log.cancelSave = row.cancel;
        const File::SaveOutcome outcome = File::save(document, path, nullptr, log, ".");
        EXPECT_EQ(outcome.failed, row.failed) << "case " << row.name;
        EXPECT_EQ(outcome.systemError, row.systemError) << "case " << row.name;
        EXPECT_EQ(outcome.cancelled, row.cancel >= 0) << "case " << row.name;
        EXPECT_EQ(outcome.refusedBeforeWriting, row.beforeWriting) << "case " << row.name;
        // A save refused beforehand must not have consulted the observer. Otherwise the log runs
        // from step 0 up to and including the failed step, even if the other thread got further or
        // failed too.
        EXPECT_EQ(log.saves, row.beforeWriting ? std::vector<int>() : stepsUpTo(row.failed)) << "case " << row.name;
        EXPECT_EQ(readBytes(path), QByteArray("the previous document")) << "case " << row.name;
        // QDir::Hidden brings in names that start with a dot, so a leftover working file would
        // show up under such a name as well.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"project.qor3d"})
            << "case " << row.name;
    }
}

// Whatever a load refuses is refused before the file is opened, with the
// load's reason: the only copy of a project must never become one that does
// not open.
TEST_F(DocumentSteps, ASaveRefusesBeforeWritingWhatALoadWouldRefuse)
{
    using File = kydDocumentFile;
    // Instances 1 to count in one chain from the root down.
    const auto chain = [](kydDocument& document, uint32_t count) {
        auto& instances = document.editInstances();
        ASSERT_TRUE(instances.makeAddressable(count));
        for (uint32_t id = 1; id <= count; ++id) {
            // fill() has already set up instances 1 to 1000; those keep their details and just get
            // a new parent. For a count of 4000, this creates data for the 3000 behind them.
            if (!instances[id].used)
                instances[id].instanciateData();
            instances[id].componentId = oxDMComponentId(1);
            // Instance 1 gets parent 0 and so is the root; each further id sits one level deeper,
            // which makes the depth of the chain equal to count.
            instances[id].parentId = oxDMInstanceId(id - 1);
        }
    };
    // Only instance 1 is left, under the id given.
    const auto lone = [](kydDocument& document, uint32_t id) {
        auto& instances = document.editInstances();
        // Clearing comes first, so the thousand instances of fill() no longer count. The bound on
        // ids depends on how many instances there are, and here that must be one.
        instances.clear();
        ASSERT_TRUE(instances.makeAddressable(id));
        instances[id].instanciateData();
        instances[id].componentId = oxDMComponentId(1);
    };
    struct Row {
        const char* name;
        std::function<void(kydDocument&)> change;
        File::SaveStep failed;
        // Compared as a whole, so both the wording and the numbers in a message are fixed by these
        // rows. It is empty where the save has to succeed.
        std::string refusal;
    };
    // Limits are tested in pairs, the last accepted value and the first refused one. The two id
    // messages fit a bound of 262144 + 8 per record - 1: one instance gives 262151, so 262152 is
    // refused, and two components give 262159.
    const Row rows[] = {
        {"instances at the bound", [&](kydDocument& d) { chain(d, 4000); }, File::SAVE_DONE, ""},
        {"instances one level past it", [&](kydDocument& d) { chain(d, 4001); }, File::SAVE_DATABASE,
         "instances nest 4001 levels deep, more than 4000"},
        {"scene nodes past it",
         [](kydDocument& d) {
             // The root counts as a level, so the 4000 nodes attached below it make 4001, one past
             // the bound.
             ox::oxPointer<ox::oxNode> root(new ox::oxNode);
             ox::oxNode* last = root.get();
             for (int level = 0; level < 4000; ++level) {
                 ox::oxPointer<ox::oxNode> child(new ox::oxNode);
                 last->attachChild(child.get());
                 // The raw pointer outlives the local child pointer; the node stays alive because
                 // its parent holds it.
                 last = child.get();
             }
             d.setSaveNodeInfo(root);
         },
         File::SAVE_3D, "nodes nest more than 4000 levels deep"},
        {"the last instance id a load takes", [&](kydDocument& d) { lone(d, 262144 + 8 - 1); }, File::SAVE_DONE, ""},
        {"an instance id past it", [&](kydDocument& d) { lone(d, 262144 + 8); }, File::SAVE_DATABASE,
         "instance ids reach 262152 for 1 instances, more than the 262151 a project reads back"},
        {"a component id past it",
         [](kydDocument& d) {
             // Component 1 from fill() is still there, hence the 2 components in the message. Id
             // 300000 lies far above the 262159 allowed for two.
             auto& components = d.editComponents();
             ASSERT_TRUE(components.makeAddressable(300000));
             components[300000].instanciateData();
         },
         File::SAVE_DATABASE, "component ids reach 300000 for 2 components, more than the 262159 a project reads back"},
        {"component metadata nested too deep",
         [](kydDocument& d) {
             ox::oxPointer<ox::oxSemanticMetaData> metadata(new ox::oxSemanticMetaData);
             metadata->edit()["deep"] = nestedTooDeep();
             d.editComponents()[1].details->metadata = metadata;
         },
         File::SAVE_DATABASE, "the metadata \"deep\" of component 1 nests deeper than 128 levels"},
        {"an instance of no component", [](kydDocument& d) { d.editInstances()[5].componentId = oxDMComponentId(); },
         File::SAVE_DATABASE, "instance 5 belongs to no component"},
        {"a parent that is no instance", [](kydDocument& d) { d.editInstances()[5].parentId = oxDMInstanceId(5000); },
         File::SAVE_DATABASE, "the parent of instance 5 is not an instance of the model"},
    };
    const QString folder = mFolder.filePath("refused");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/project.qor3d";
    for (const Row& row : rows) {
        writeBytes(path, "the previous document");
        kydDocument document;
        fill(document, false, false);
        row.change(document);
        StepLog log;
        const File::SaveOutcome outcome = File::save(document, path, nullptr, log, ".");
        EXPECT_EQ(outcome.failed, row.failed) << "case " << row.name;
        EXPECT_EQ(outcome.refusal, row.refusal) << "case " << row.name;
        // What the save accepts must also open, so the accepted rows are loaded back at once. They
        // skip the checks below, since the previous document has rightly been replaced.
        if (row.failed == File::SAVE_DONE) {
            StepLog loadLog;
            document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
            EXPECT_TRUE(File::load(document, path, nullptr, loadLog).succeeded()) << "case " << row.name;
            continue;
        }
        EXPECT_TRUE(outcome.refusedBeforeWriting) << "case " << row.name;
        EXPECT_EQ(outcome.systemError, 0) << "case " << row.name;
        EXPECT_TRUE(log.saves.empty()) << "case " << row.name;
        EXPECT_EQ(readBytes(path), QByteArray("the previous document")) << "case " << row.name;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"project.qor3d"})
            << "case " << row.name;
    }
}

// The document holds its whole scene: a cache that cannot take its copy
// costs the copy, not the project, and keeps nothing half written.
TEST_F(DocumentSteps, AProjectOpensWithoutTheCacheOnlyWhenTheCacheCannotTakeTheScene)
{
    SmallDatabase database;
    // The project is sound and the same for all rows, so differences in the outcome come from the
    // place given for the scene's copy.
    const QByteArray project = assemble("OX 3dTRELK V4.1", soundSections(database));
    struct Row {
        const char* name;
        // Where the scene's copy goes, made ready by the row.
        std::function<QString(const QString& folder)> place;
        kydDocumentFile::LoadStep failed;
        int notCached;
    };
    const Row rows[] = {
        {"a cache that takes it", [](const QString& folder) { return folder + "/stored/node.veb"; },
         kydDocumentFile::LOAD_DONE, kydCacheFolderProblem::NONE},
        {"a full disk",
         [](const QString& folder) {
             // On Linux, /dev/full can be opened, but writes to it fail with ENOSPC. A link to it
             // under the node's name gives a full disk without filling one.
             const QString node = folder + "/node.veb";
             EXPECT_TRUE(QFile::link("/dev/full", node));
             return node;
         },
         kydDocumentFile::LOAD_DONE, kydCacheFolderProblem::DISK_FULL},
        {"a folder that is a file",
         [](const QString& folder) {
             // With an ordinary file where the folder should be, the folder cannot be made. Unlike
             // the full disk this fails the load at the scene step, and it is not reported as a
             // scene that was merely not cached.
             writeBytes(folder + "/blocked", "in the way");
             return folder + "/blocked/node.veb";
         },
         kydDocumentFile::LOAD_3D, kydCacheFolderProblem::NONE},
    };
    for (const Row& row : rows) {
        QTemporaryDir folder;
        const QString path = folder.filePath("project.qor3d");
        writeBytes(path, project);
        const QString node = row.place(folder.path());
        kydDocument document;
        document.setLoadNodeInfo(node.toStdString());
        StepLog log;
        const kydDocumentFile::LoadOutcome outcome = kydDocumentFile::load(document, path, nullptr, log);
        EXPECT_EQ(outcome.failed, row.failed) << "case " << row.name;
        EXPECT_EQ(outcome.sceneNotCached, row.notCached) << "case " << row.name;
        if (row.failed == kydDocumentFile::LOAD_DONE) {
            // The scene must be in the document even when its copy could not be stored.
            EXPECT_NE(document.getNode(), nullptr) << "case " << row.name;
            EXPECT_EQ(QFileInfo(node).isFile(), row.notCached == kydCacheFolderProblem::NONE) << "case " << row.name;
        }
        if (row.notCached != kydCacheFolderProblem::NONE) {
            EXPECT_EQ(outcome.sceneNotCachedError, ENOSPC) << "case " << row.name;
            // QFileInfo::exists follows links, and /dev/full itself exists, so this holds only
            // once the link has been removed.
            EXPECT_FALSE(QFileInfo::exists(node)) << "case " << row.name << ": nothing half written is left";
        }
    }
}

TEST_F(DocumentSteps, ASectionTheDiskTookInPartIsAFullDiskNotAnEncodingFailure)
{
    for (const bool scene : {true, false}) {
        kydDocument document;
        fill(document, false, false);
        // The section writers are called directly here, not through kydDocumentFile::save, so the
        // index entries for both sections are put in by hand.
        document.editIndexTable() = {kydTableEntry{kydDocument::SECTION_3D, 0, 0},
                                     kydTableEntry{kydDocument::SECTION_DATABASE, 0, 0}};
        // A budget of 100 bytes is far less than either section needs, so the write is cut inside
        // the section.
        FillingFile file(mFolder.filePath("filling.qor3d"), 100);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // Cleared so that the ENOSPC checked at the end must come from this write and not from an
        // earlier call.
        errno = 0;
        if (scene) {
            EXPECT_FALSE(document.save3dDatabase(file, nullptr));
            // Both kinds of failure return false, so the further getters have to tell them apart:
            // the content was fine, and the stored error names the disk.
            EXPECT_FALSE(document.sceneNotEncoded());
            EXPECT_EQ(document.sceneWriteError(), ENOSPC);
        } else {
            EXPECT_FALSE(document.saveDMDatabase(file));
            EXPECT_EQ(document.databaseWriteError(), ENOSPC);
            EXPECT_EQ(document.databaseRefusal(), "");
        }
        // errno itself must still hold the reason on return; cleanup after the failed write must
        // not overwrite it.
        EXPECT_EQ(errno, ENOSPC) << (scene ? "scene" : "database");
    }
}

TEST_F(DocumentSteps, SavedSectionsLieWhereTheIndexSaysAndReadBack)
{
    kydDocument document;
    fill(document, false, false);
    const QString path = mFolder.filePath("project.qor3d");
    StepLog saveLog;
    ASSERT_TRUE(kydDocumentFile::save(document, path, nullptr, saveLog, ".").succeeded());
    // A successful save asks about each step from 0 to SAVE_COMMIT once and in order.
    EXPECT_EQ(saveLog.saves, stepsUpTo(kydDocumentFile::SAVE_COMMIT));

    // Sections follow one another without a gap, the database right after the scene.
    const QByteArray bytes = readBytes(path);
    // The index starts at byte 36 and has six entries of 20 bytes, so the first section must start
    // at 156.
    uint64_t end = 32 + 4 + 20 * 6;
    for (uint32_t i = 0; i < 6; ++i) {
        // An entry holds a 4-byte type, an 8-byte position and an 8-byte length, little-endian.
        // Adding each length to end gives the position the next entry must state.
        const char* entry = bytes.constData() + 36 + 20 * i;
        EXPECT_EQ(qFromLittleEndian<quint32>(entry), i);
        EXPECT_EQ(qFromLittleEndian<quint64>(entry + 4), end) << "section " << i;
        end += qFromLittleEndian<quint64>(entry + 12);
    }
    // Nothing may follow the last section either.
    EXPECT_EQ(end, uint64_t(bytes.size()));

    StepLog loadLog;
    document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
    ASSERT_TRUE(kydDocumentFile::load(document, path, nullptr, loadLog).succeeded());
    // Unlike a save, whose log ends at the commit, a complete load also asks about LOAD_DONE.
    EXPECT_EQ(loadLog.loads, stepsUpTo(kydDocumentFile::LOAD_DONE));
    ASSERT_NE(document.getNode(), nullptr);
    EXPECT_EQ(document.getNode()->getNbChildren(), 1);
    ASSERT_TRUE(isUsedSlot(document.getInstances(), 1000));
    EXPECT_EQ(document.getInstances()[1000].details->name, "I1000");
    // Instance 1000 lies in the last hundred: 999 / 100 * 100 + 1 is 901.
    EXPECT_EQ(document.getInstances()[1000].parentId, oxDMInstanceId(901));
}

TEST_F(DocumentSteps, ALoadFailsAtTheFirstFailedSectionAndTheDatabaseStepFollowsTheScene)
{
    using File = kydDocumentFile;
    const std::string kCurrentHeader = "OX 3dTRELK V4.1";
    SmallDatabase database;
    const Sections sound = soundSections(database);
    // Works on a copy of the sound sections, so rows do not affect one another. A type that is not
    // among the sections changes nothing.
    auto replaced = [&](std::vector<std::pair<uint32_t, QByteArray>> changes) {
        Sections sections = sound;
        for (const auto& [type, bytes] : changes)
            for (auto& section : sections)
                if (section.first == type)
                    section.second = bytes;
        return assemble(kCurrentHeader, sections);
    };
    QByteArray repeated = databaseSection(database);
    // The record of I2 gets id 1, which is already taken, while the rest of the section stays
    // sound.
    patch32(repeated, instanceRecord(repeated, "I2"), 1);

    struct Row {
        const char* name;
        QByteArray bytes;
        int cancel;
        File::LoadStep failed;
        kydDocument::kydDocumentError error;
    };
    // With both sections bad, the scene's error must win whichever thread fails first, as the
    // scene's step comes first. A cancelled load names the step it stopped at but carries
    // OX_DOC_OK, since nothing was wrong with the file.
    const Row rows[] = {
        {"sound", assemble(kCurrentHeader, sound), -1, File::LOAD_DONE, kydDocument::OX_DOC_OK},
        {"scene named otherwise", replaced({{kydDocument::SECTION_3D, sceneSection("root")}}), -1, File::LOAD_3D,
         kydDocument::OX_DOC_WRONG_CONTENT},
        {"database with a repeated id", replaced({{kydDocument::SECTION_DATABASE, repeated}}), -1,
         File::LOAD_DATABASE, kydDocument::OX_DOC_BAD_SECTION},
        {"both", replaced({{kydDocument::SECTION_3D, sceneSection("root")}, {kydDocument::SECTION_DATABASE, repeated}}),
         -1, File::LOAD_3D, kydDocument::OX_DOC_WRONG_CONTENT},
        {"cancelled at the database", assemble(kCurrentHeader, sound), File::LOAD_DATABASE, File::LOAD_DATABASE,
         kydDocument::OX_DOC_OK},
    };
    for (const Row& row : rows) {
        StepLog log;
        log.cancelLoad = row.cancel;
        const File::LoadOutcome outcome = load(row.bytes, log);
        EXPECT_EQ(outcome.failed, row.failed) << "case " << row.name;
        EXPECT_EQ(outcome.error, row.error) << "case " << row.name;
        EXPECT_EQ(outcome.cancelled, row.cancel >= 0) << "case " << row.name;
        // For the row with both sections bad this also shows that the database step is not
        // announced once the scene's step has failed.
        EXPECT_EQ(log.loads, stepsUpTo(row.failed)) << "case " << row.name;
    }
}

} // namespace
} // namespace kyd::test
