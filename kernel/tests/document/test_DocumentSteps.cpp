#include "kydDocumentFixture.h"

#include "kernel/document/kydDocumentFile.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <cerrno>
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
        if (step == failWrite) {
            errno = ENOSPC;
            return false;
        }
        return write();
    }
    std::vector<int> saves, loads;
    int failWrite = -1;
    int cancelSave = -1;
    int cancelLoad = -1;
};

std::vector<int> stepsUpTo(int last)
{
    std::vector<int> steps;
    for (int step = 0; step <= last; ++step)
        steps.push_back(step);
    return steps;
}

class DocumentSteps : public KernelLibraryTest {
protected:
    // A scene of one box, a screenshot, and a thousand instances under ten roots.
    static void fill(kydDocument& document, bool deepScene, bool deepInstance)
    {
        document.clearDocument();
        ox::oxPointer<ox::oxNode> scene(new ox::oxNode);
        scene->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
        if (deepScene) {
            ox::oxPointer<ox::oxSemanticMetaData> metadata(new ox::oxSemanticMetaData);
            metadata->edit()["deep"] = nestedTooDeep();
            scene->setMetadata(metadata.get());
        }
        document.setSaveNodeInfo(scene);
        document.setScreenshotInfo(ox::oxPointer<ox::oxImage>(
            new ox::oxImage(ox::oxImage::IT_RGBA8888, 4, 4, new unsigned char[4 * 4 * 4 + 4](), "shot")));
        auto& components = document.editComponents();
        auto& instances = document.editInstances();
        ASSERT_TRUE(components.makeAddressable(1) && instances.makeAddressable(1000));
        components[1].instanciateData();
        components[1].details->name = "C1";
        for (uint32_t id = 1; id <= 1000; ++id) {
            instances[id].instanciateData();
            instances[id].componentId = oxDMComponentId(1);
            instances[id].parentId = oxDMInstanceId(id % 100 == 1 ? 0 : (id - 1) / 100 * 100 + 1);
            instances[id].details->name = "I" + std::to_string(id);
            instances[id].details->metadata["serial"] = ox::oxVariant(int64_t(id));
        }
        if (deepInstance)
            instances[700].details->metadata["deep"] = nestedTooDeep();
    }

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
    struct Row {
        const char* name;
        bool deepScene, deepInstance;
        int failWrite, cancel;
        File::SaveStep failed;
        int systemError;
    };
    const Row rows[] = {
        {"scene refused while the database is written", true, false, -1, -1, File::SAVE_3D, 0},
        {"database refused on its thread", false, true, -1, -1, File::SAVE_DATABASE, 0},
        {"both refused", true, true, -1, -1, File::SAVE_3D, 0},
        {"database write fails", false, false, File::SAVE_DATABASE, -1, File::SAVE_DATABASE, ENOSPC},
        {"scene write fails", false, false, File::SAVE_3D, -1, File::SAVE_3D, ENOSPC},
        {"cancelled before the database", false, false, -1, File::SAVE_DATABASE, File::SAVE_DATABASE, 0},
        {"screenshot write fails after both", false, false, File::SAVE_SCREENSHOT, -1, File::SAVE_SCREENSHOT, ENOSPC},
    };
    const QString folder = mFolder.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/project.qor3d";
    for (const Row& row : rows) {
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
        EXPECT_EQ(log.saves, stepsUpTo(row.failed)) << "case " << row.name;
        EXPECT_EQ(readBytes(path), QByteArray("the previous document")) << "case " << row.name;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"project.qor3d"})
            << "case " << row.name;
    }
}

TEST_F(DocumentSteps, SavedSectionsLieWhereTheIndexSaysAndReadBack)
{
    kydDocument document;
    fill(document, false, false);
    const QString path = mFolder.filePath("project.qor3d");
    StepLog saveLog;
    ASSERT_TRUE(kydDocumentFile::save(document, path, nullptr, saveLog, ".").succeeded());
    EXPECT_EQ(saveLog.saves, stepsUpTo(kydDocumentFile::SAVE_COMMIT));

    // Sections follow one another without a gap, the database right after the scene.
    const QByteArray bytes = readBytes(path);
    uint64_t end = 32 + 4 + 20 * 6;
    for (uint32_t i = 0; i < 6; ++i) {
        const char* entry = bytes.constData() + 36 + 20 * i;
        EXPECT_EQ(qFromLittleEndian<quint32>(entry), i);
        EXPECT_EQ(qFromLittleEndian<quint64>(entry + 4), end) << "section " << i;
        end += qFromLittleEndian<quint64>(entry + 12);
    }
    EXPECT_EQ(end, uint64_t(bytes.size()));

    StepLog loadLog;
    document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
    ASSERT_TRUE(kydDocumentFile::load(document, path, nullptr, loadLog).succeeded());
    EXPECT_EQ(loadLog.loads, stepsUpTo(kydDocumentFile::LOAD_DONE));
    ASSERT_NE(document.getNode(), nullptr);
    EXPECT_EQ(document.getNode()->getNbChildren(), 1);
    ASSERT_TRUE(isUsedSlot(document.getInstances(), 1000));
    EXPECT_EQ(document.getInstances()[1000].details->name, "I1000");
    EXPECT_EQ(document.getInstances()[1000].parentId, oxDMInstanceId(901));
}

TEST_F(DocumentSteps, ALoadFailsAtTheFirstFailedSectionAndTheDatabaseStepFollowsTheScene)
{
    using File = kydDocumentFile;
    const std::string kCurrentHeader = "OX 3dTRELK V4.1";
    SmallDatabase database;
    const Sections sound = soundSections(database);
    auto replaced = [&](std::vector<std::pair<uint32_t, QByteArray>> changes) {
        Sections sections = sound;
        for (const auto& [type, bytes] : changes)
            for (auto& section : sections)
                if (section.first == type)
                    section.second = bytes;
        return assemble(kCurrentHeader, sections);
    };
    QByteArray repeated = databaseSection(database);
    patch32(repeated, instanceRecord(repeated, "I2"), 1);

    struct Row {
        const char* name;
        QByteArray bytes;
        int cancel;
        File::LoadStep failed;
        kydDocument::kydDocumentError error;
    };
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
        EXPECT_EQ(log.loads, stepsUpTo(row.failed)) << "case " << row.name;
    }
}

} // namespace
} // namespace kyd::test
