/*
 * Saves and loads projects through a test viewer and its content handler, then checks the bytes on
 * disk, the messages shown and the state of the project. A request runs partly on a work thread,
 * so a test starts it, lets runFrames() carry it to its end and then reads getError(), the message
 * entries and the file. An observer placed between the document code and the handler lets a test
 * make one write step fail, or hold the work thread before a step. The viewer records the calls a
 * finished save makes on it. The saving tests begin with a loaded model, an old file under the
 * target name and a project marked modified, so a replaced file and an untouched one can be told
 * apart.
 */
#include "kydViewerTestApp.h"

#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/KydTrelkContentHandler.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/document/kydProject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/tools/MeasurementObject.h"

#include "drivers/openctm/oxCtmGeometry.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtWidgets/QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

namespace kyd::test {
namespace {

// A state that a project keeps, as the view-state toggles have.
class StateAction : public kydAction {
public:
    explicit StateAction(const QString& name) : kydAction(name, name) {}
    // Goes back to the same "0" that a new action starts with, so a value other than "0" after a
    // load must have come from the project.
    void reset() override { state = QStringLiteral("0"); }
    bool shouldBeSavedInProject() const override { return true; }
    QString stateToString() const override { return state; }
    void setStateFromString(const QString& text) override { state = text; }
    // Public, so that a test can set and compare the value directly, without going through the
    // action manager.
    QString state = QStringLiteral("0");
};

// Counts the close requests that reach it, which shows whether a waiting "close the window" was
// run after a save or dropped.
class ClosingWindow : public QWidget {
public:
    int closed = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closed;
        QWidget::closeEvent(event);
    }
};

// Records what a finished save asks of the application.
class ProjectViewer : public TestViewer {
public:
    void loadDocument(const QStringList& files, bool newProject) override
    {
        // The bool is formatted as a number, so one file /m/a.stp with newProject true is recorded
        // as "load /m/a.stp 1". Several files are joined by commas.
        calls.push_back(QStringLiteral("load %1 %2").arg(files.join(',')).arg(newProject));
    }
    void loadDocument(bool newProject) override { calls.push_back(QStringLiteral("choose %1").arg(newProject)); }
    bool loadScenes(const QStringList& files, bool clear, const oxDMComponentId& parent) override
    {
        // Recorded and still passed on to the real load, unlike the two loadDocument() calls,
        // which end here. Tests that load a model therefore fill this list too and have to clear
        // it before they compare it.
        calls.push_back(QStringLiteral("scenes %1 %2").arg(files.join(',')).arg(clear));
        return PluginManager::loadScenes(files, clear, parent);
    }
    // Whoever closes the main window closes the counting one.
    QWidget* getMainWindow() override { return &window; }

    QStringList calls;
    ClosingWindow window;
};

// The handler with the document's write seam open to the test: a step may
// fail with a system error, and a callback runs before each step on the
// work thread.
class SeamedHandler : public KydTrelkContentHandler {
public:
    using KydTrelkContentHandler::KydTrelkContentHandler;
    // The thread has to stop here and not in the base destructor: seam is destroyed before the
    // base class is, and a step still running would then call into a dead observer.
    ~SeamedHandler() override { stopThread(); }

    struct Seam : kydDocumentFile::Observer {
        kydDocumentFile::Observer* inner = nullptr;
        // The step whose write fails. The value -1 matches no step, so nothing fails by default.
        int failAt = -1;
        int error = 0;
        // Runs on the work thread. What it shares with the test while a save is running must be
        // atomic, or be read only once the save has ended.
        std::function<void(kydDocumentFile::SaveStep)> beforeSave;
        // The callback comes first and may block. The handler's own observer answers afterwards,
        // so a cancel that arrived during the wait is already set when it decides whether to go
        // on.
        bool proceedSave(kydDocumentFile::SaveStep step) override
        {
            if (beforeSave)
                beforeSave(step);
            return inner->proceedSave(step);
        }
        bool proceedLoad(kydDocumentFile::LoadStep step) override { return inner->proceedLoad(step); }
        // The failing step doesn't run its write at all. With failAt at SAVE_HEADER and error at
        // ENOSPC, the caller gets false and finds ENOSPC in errno, as from a write to a full disk.
        // errno belongs to the thread, so it has to be set here, on the thread that runs the step.
        bool writeStep(kydDocumentFile::SaveStep step, const std::function<bool()>& write) override
        {
            if (step == failAt) {
                errno = error;
                return false;
            }
            return write();
        }
    };
    // Plain fields without a lock: set them before a save starts or after it has ended, not while
    // it runs.
    Seam seam;

protected:
    kydDocumentFile::Observer& observer() override
    {
        // The qualified call gets the handler's own observer; an unqualified one would call this
        // override again without end. Keeping it as inner leaves progress and cancelling to the
        // handler, with the seam only added in front.
        seam.inner = &KydTrelkContentHandler::observer();
        return seam;
    }
};

// A file that is missing or can't be opened gives empty bytes, just as an empty file does, so
// compare the result with content that is not empty.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns bare names without the folder. A folder that doesn't exist gives an empty list as well.
QStringList temporaryFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("tmp_*")}, QDir::Files | QDir::Hidden);
}

// Builds the fixed 32 byte header: the text, then zeros. "OX 3dTRELK V4.1" takes 15 bytes and
// leaves 17 zeros. The text must not be longer than 32 characters, since the copy takes its full
// length.
QByteArray header(const char* text)
{
    QByteArray bytes(32, '\0');
    std::memcpy(bytes.data(), text, std::strlen(text));
    return bytes;
}

// Builds the section index that follows the header: a 4 byte count, then 20 bytes per entry, all
// little endian. The count is given apart from the entries so that a test can announce more than
// it writes: index(241, {}) is just the 4 bytes of the count.
QByteArray index(uint32_t count, const std::vector<std::array<uint64_t, 3>>& entries)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(count, bytes.data());
    for (const auto& entry : entries) {
        QByteArray record(20, '\0');
        // An entry holds its number in 4 bytes, the section's offset in 8 bytes from byte 4, and
        // its size in 8 bytes from byte 12, with no padding between them.
        qToLittleEndian<quint32>(quint32(entry[0]), record.data());
        qToLittleEndian<quint64>(entry[1], record.data() + 4);
        qToLittleEndian<quint64>(entry[2], record.data() + 12);
        bytes += record;
    }
    return bytes;
}

class ShellProject : public ProjectHandlerTest<ProjectViewer, SeamedHandler> {
protected:
    // Only builds the name. Tests that save to a new name make the folder first.
    QString path(const QString& name) const { return mFolders.path("projects/" + name); }
    // Two cubes, "a" and "b", as a model of two instances.
    void loadModel()
    {
        // The ASSERT checks below leave only this helper when they fail; the calling test goes on
        // after the call.
        QByteArray text;
        int offset = 0;
        for (const char* name : {"a", "b"}) {
            text += QByteArray("g ") + name + "\n" + unitCubeObj(offset);
            // OBJ numbers its vertices through the whole file and a cube has 8, so the faces of
            // "b" must count from 8 further on; otherwise they would refer to the corners of "a".
            offset += 8;
        }
        const QString obj = mFolders.path("models/cubes.obj");
        writeFile(obj, text);
        ASSERT_TRUE(viewer.loadScenes({obj}, true, oxDMComponentId::null));
        runFrames();
        ASSERT_GE(viewer.getDMManager()->getNbInstances(), 2u);
        // The load just made was recorded too. Dropping it leaves the list to the calls of the
        // test itself.
        viewer.calls.clear();
    }
    // The result says only that the save was started. How it ended is in handler->getError(),
    // which is final once the frames have run.
    bool save(const QString& file)
    {
        const bool started = viewer.saveScene(file);
        runFrames();
        return started;
    }
};

// Gives every kind of saved state a value that differs from its default, saves, empties the
// viewer, loads the file and looks for the same values. Between the two halves it checks the
// layout of the file byte by byte, so a reader and a writer that are wrong in the same way don't
// pass.
TEST_F(ShellProject, RoundTripRestoresViewsStatesTagsMeasurementsAndActions)
{
    loadModel();
    const std::vector<oxDMInstanceId> ids = instances();
    ASSERT_FALSE(ids.empty());
    const char* actionNames[] = {"ghostMode", "hideMode", "isolateMode", "transparencyMode", "edgesMode"};
    std::vector<std::unique_ptr<StateAction>> actions;
    for (int i = 0; i < 5; ++i) {
        actions.push_back(std::make_unique<StateAction>(QString::fromLatin1(actionNames[i])));
        ASSERT_TRUE(viewer.getActionManager()->addAction(actions.back().get()));
        // The values 1 to 5 differ from each other and from the initial "0", so states swapped
        // between two actions are noticed as well as lost ones.
        actions.back()->state = QString::number(i + 1);
    }
    const IllustrateId first = viewer.createIllustrateData(-1, 0);
    const IllustrateId second = viewer.createIllustrateData(-1, 0);
    // The changes below go into the second view while the first is active, so the save has to take
    // in a view that is not the current one.
    viewer.setActiveIllustrateId(first);
    IllustrateData* view = viewer.editIllustrateData(second);
    ASSERT_NE(view, nullptr);
    view->changeInternalInstancesState(IllustrateData::Hidden, {ids.front()}, true);
    view->changeInternalInstancesState(IllustrateData::Ghosted, {ids.back()}, true);
    view->tagInstances(QStringLiteral("Front"), {ids.front()});
    ox::oxPointer<MeasurementObject> measurement(new MeasurementObject(nullptr, 11));
    view->addMeasurementObject(measurement.get());
    const uint32_t instanceCount = viewer.getDMManager()->getNbInstances();
    const size_t viewCount = viewer.getIllustrateDatas().size();
    const std::vector<IllustrateId> views = order(viewer);
    // The view is found again after the load by its place in the list, not by its id. A missing id
    // would give the end of the list, which the check that follows catches.
    const size_t secondIndex = size_t(std::find(views.begin(), views.end(), second) - views.begin());
    ASSERT_LT(secondIndex, viewCount);

    const QString file = path("round.qor3d");
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(save(file));
    ASSERT_EQ(handler->getError(), 0);
    // A good save shows no message, so each entry found here is a failure of its own and names its
    // title.
    for (const auto& entry : viewer.gui().entries)
        ADD_FAILURE() << "no message expected: " << entry.title.toStdString();

    const QByteArray bytes = readBytes(file);
    // The header has 32 bytes and the count 4, and six entries of 20 bytes follow: 36 + 120 = 156
    // bytes before the first section.
    ASSERT_GE(bytes.size(), 36 + 6 * 20);
    // Building the array from a plain char pointer stops at the first zero byte, which cuts the
    // padding off the header text.
    EXPECT_EQ(QByteArray(bytes.constData()), QByteArray("OX 3dTRELK V4.1"));
    const uint32_t count = qFromLittleEndian<quint32>(bytes.constData() + 32);
    ASSERT_EQ(count, 6u);
    // Starts at the end of the index and moves to the end of each section in turn. Gaps between
    // sections are allowed, but a section that overlaps the index or the one before it is not.
    uint64_t previousEnd = 36 + 6 * 20;
    for (uint32_t i = 0; i < count; ++i) {
        // Entry 2, for example, starts at 36 + 40 = 76, with its offset at byte 80 and its size at
        // byte 88.
        const char* entry = bytes.constData() + 36 + 20 * i;
        EXPECT_EQ(qFromLittleEndian<quint32>(entry), i) << "entry " << i;
        const uint64_t offset = qFromLittleEndian<quint64>(entry + 4);
        EXPECT_GE(offset, previousEnd) << "sections follow each other, entry " << i;
        previousEnd = offset + qFromLittleEndian<quint64>(entry + 12);
    }
    EXPECT_FALSE(viewer.editProject()->isModified());
    EXPECT_EQ(viewer.editProject()->getPath(), file);

    // The model and the action states are wiped first; without this the checks after the load
    // would also pass on values left in memory.
    viewer.clearViewerApp();
    for (const auto& action : actions)
        action->state = QStringLiteral("0");
    viewer.gui().entries.clear();
    ASSERT_TRUE(viewer.loadScenes({file}, true, oxDMComponentId::null));
    runFrames();
    ASSERT_EQ(handler->getError(), 0);
    for (const auto& entry : viewer.gui().entries)
        ADD_FAILURE() << "no message expected: " << entry.title.toStdString();
    EXPECT_EQ(viewer.getDMManager()->getNbInstances(), instanceCount);
    ASSERT_EQ(viewer.getIllustrateDatas().size(), viewCount);
    // Each list was given one item before the save, so a size of 1 rules out both a loss and a
    // doubling by the load.
    const IllustrateData* back = viewer.getIllustrateDatas()[secondIndex];
    EXPECT_EQ(back->getInternalHiddenInstances().size(), 1u);
    EXPECT_EQ(back->getInternalGhostedInstances().size(), 1u);
    ASSERT_EQ(back->getTagMap().count(QStringLiteral("Front")), 1u);
    EXPECT_EQ(back->getTagMap().at(QStringLiteral("Front")).size(), 1u);
    EXPECT_EQ(back->getMeasurementObjects().size(), 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(actions[size_t(i)]->state, QString::number(i + 1)) << actionNames[i];
    EXPECT_TRUE(viewer.editProject()->isLoadedFile(file));
    EXPECT_FALSE(viewer.editProject()->isModified());
    EXPECT_EQ(viewer.getApplicationStatus(), AppStatus());
    // The manager was given plain pointers to actions owned by this test, and it outlives them, so
    // they are taken off before they are destroyed.
    for (const auto& action : actions)
        viewer.getActionManager()->removeAction(action.get());
}

// Calls copyNode() directly on a small scene of four children: a box, its clone, a box with
// buffers of its own and a node with two levels of detail.
TEST_F(ShellProject, GeometriesSharingBuffersShareOneCompressedObjectAndLevelsOfDetailKeepTheFinest)
{
    ox::oxPointer<ox::oxNode> root(new ox::oxNode);
    ox::oxPointer<ox::oxGeometry> box = ox::test::makeBoxGeometry({1, 1, 1});
    // Clone() hands its result back through this reference; the pointer object made from it below
    // keeps the clone alive.
    ox::oxRttiInterface* twinTarget = nullptr;
    ASSERT_TRUE(box->Clone(twinTarget));
    ox::oxPointer<ox::oxGeometry> twin(static_cast<ox::oxGeometry*>(twinTarget));
    ox::oxPointer<ox::oxGeometry> other = ox::test::makeBoxGeometry({2, 2, 2});
    ox::oxPointer<ox::oxLODNode> lod(new ox::oxLODNode);
    lod->SetName("bolt");
    lod->editLocalTransform(true).SetTranslate({5, 0, 0});
    ox::oxPointer<ox::oxGeometry> fine = ox::test::makeBoxGeometry({3, 3, 3});
    fine->editLocalTransform(true).SetTranslate({0, 1, 0});
    lod->attachLODChild(0, fine.get());
    // The coarse level has no offset of its own. If the copy took it in place of the fine one, the
    // translation checked below would be (5, 0, 0).
    lod->attachLODChild(1, ox::test::makeBoxGeometry({1, 1, 1}).get());
    // The casts give the list a single element type, which a braced list in a range loop needs.
    // The order here is the order of the children in the copy.
    for (ox::oxSpatial* child : {static_cast<ox::oxSpatial*>(box.get()), static_cast<ox::oxSpatial*>(twin.get()),
                                 static_cast<ox::oxSpatial*>(other.get()), static_cast<ox::oxSpatial*>(lod.get())})
        root->attachChild(child);

    ox::oxPointer<ox::oxSpatial> copy(handler->copyNode(root.get()));
    auto* group = dynamic_cast<ox::oxNode*>(copy.get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getNbChildren(), 4);
    ox::oxCtmGeometry* geometries[4] = {};
    for (int i = 0; i < 4; ++i) {
        geometries[i] = dynamic_cast<ox::oxCtmGeometry*>(group->getChild(i));
        ASSERT_NE(geometries[i], nullptr) << "child " << i << " is compressed";
        EXPECT_EQ(geometries[i]->editCtmData()->getCompressionMethod(), 0x202);
    }
    // Compares the addresses of the compressed objects, not their content: equal data compressed
    // twice would fail.
    EXPECT_EQ(geometries[0]->editCtmData().get(), geometries[1]->editCtmData().get()) << "one object per pair";
    EXPECT_NE(geometries[0]->editCtmData().get(), geometries[2]->editCtmData().get());
    EXPECT_EQ(geometries[3]->GetName(), "bolt") << "the finest level takes the node's name";
    // The level of detail node disappears from the copy, so its own placement has to be merged
    // into the level that is kept: (5, 0, 0) and (0, 1, 0) give (5, 1, 0).
    const Wm4::Vector3<float> moved = geometries[3]->getLocalTransform().GetTranslate();
    EXPECT_EQ(moved, Wm4::Vector3<float>(5, 1, 0)) << "the node's placement applies to its level";
    // No node and a node without any level both give null, not an empty group, so a caller has to
    // check the result.
    EXPECT_EQ(handler->copyNode(nullptr), nullptr);
    ox::oxPointer<ox::oxLODNode> empty(new ox::oxLODNode);
    EXPECT_EQ(handler->copyNode(empty.get()), nullptr);
}

TEST_F(ShellProject, OnlyWhatIsNotOnDiskAsTheUsersOwnFileMarksTheProjectModified)
{
    loadModel();
    EXPECT_FALSE(viewer.editProject()->isModified()) << "a model file in an untitled project is on disk already";
    const QString more = mFolders.path("models/more.obj");
    writeFile(more, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The false adds the file to the model already loaded instead of replacing it, and that is
    // what makes the project an assembly.
    ASSERT_TRUE(viewer.loadScenes({more}, false, oxDMComponentId::null));
    runFrames();
    EXPECT_TRUE(viewer.editProject()->isModified()) << "but the assembly of two of them is on disk nowhere";
    viewer.editProject()->setModified(false);

    const QString file = path("named.qor3d");
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(save(file));
    // Holds the project at unmodified right before the third file, so the mark found at the end
    // can only come from that load.
    ASSERT_FALSE(viewer.editProject()->isModified());
    const QString third = mFolders.path("models/third.obj");
    writeFile(third, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(viewer.loadScenes({third}, false, oxDMComponentId::null));
    runFrames();
    EXPECT_TRUE(viewer.editProject()->isModified()) << "the saved project does not hold the added file";
}

class ShellProjectSaving : public ShellProject {
protected:
    // The order matters: the base must have set up the viewer before a model can be loaded, and
    // the modified mark is set last so that the load can't change it. The old file holds plain
    // text that no project starts with, so its bytes can't be mistaken for a new save.
    void SetUp() override
    {
        ShellProject::SetUp();
        loadModel();
        file = path("kept.qor3d");
        writeFile(file, "old project bytes");
        viewer.editProject()->setModified(true);
    }
    QString file;
};

TEST_F(ShellProjectSaving, AGoodSaveWritesATemporaryFileBesideTheProjectAndRenamesIt)
{
    QStringList seenBeforeCommit;
    // The callback refers to locals of the test, so the save must be over before the test returns;
    // save() sees to that by running the frames.
    handler->seam.beforeSave = [&](kydDocumentFile::SaveStep step) {
        // The commit is the last step, when the content is written and only the rename is still to
        // come. The temporary file must be there at this moment and gone after the save.
        if (step == kydDocumentFile::SAVE_COMMIT)
            seenBeforeCommit = temporaryFiles(QFileInfo(file).absolutePath());
    };
    ASSERT_TRUE(save(file));
    EXPECT_EQ(seenBeforeCommit.size(), 1) << "one tmp_ file while writing";
    EXPECT_TRUE(temporaryFiles(QFileInfo(file).absolutePath()).isEmpty());
    EXPECT_TRUE(readBytes(file).startsWith("OX 3dTRELK V4.1"));
    EXPECT_FALSE(viewer.editProject()->isModified());
    EXPECT_TRUE(viewer.gui().entries.empty());
}

TEST_F(ShellProjectSaving, AFileAnotherProgramSavesOverDuringTheSaveIsLeftAsItSavedIt)
{
    // The other program's file is written under its own name and then renamed over the target, so
    // the target becomes a different file in one step. Its name doesn't begin with tmp_ and so
    // isn't counted as a leftover.
    const QString theirs = file + QStringLiteral(".theirs");
    handler->seam.beforeSave = [&](kydDocumentFile::SaveStep step) {
        // Earlier steps pass unchanged. The swap comes as late as possible, when the new project
        // is complete and about to replace the target.
        if (step != kydDocumentFile::SAVE_COMMIT)
            return;
        writeFile(theirs, "their project");
        (void)::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(file).constData());
    };
    // Kind 4 closes the window after a save. Here it must be dropped, or the user would lose the
    // changes that were not written.
    viewer.getPostSaveEventVector() = {PostSaveEventItem{4, {}}};
    ASSERT_TRUE(save(file));
    EXPECT_EQ(handler->getError(), KydTrelkContentHandler::TargetChangedDuringSave);
    EXPECT_EQ(readBytes(file), QByteArray("their project"));
    EXPECT_TRUE(temporaryFiles(QFileInfo(file).absolutePath()).isEmpty());
    EXPECT_TRUE(viewer.editProject()->isModified());
    EXPECT_EQ(viewer.window.closed, 0) << "the close waiting for the save is dropped";
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries.front().title,
              QStringLiteral("Files not saved (another program saved over the file meanwhile)"));

    // Asked for again, the save replaces the file as it now is.
    handler->seam.beforeSave = nullptr;
    viewer.gui().entries.clear();
    // The refusal holds for one save only: the next one starts from the file as it is now and may
    // replace it.
    ASSERT_TRUE(save(file));
    EXPECT_EQ(handler->getError(), 0);
    EXPECT_TRUE(readBytes(file).startsWith("OX 3dTRELK V4.1"));
}

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    // _exit() ends the child at once, without running the exit handlers or flushing the output
    // buffers it has copied from the test process.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    // Waiting for the child also removes its entry from the process table. Until then its id would
    // still count as existing. If the fork or the wait fails, the result is -1, which the caller
    // refuses.
    return child > 0 && ::waitpid(child, &status, 0) == child ? child : -1;
}

TEST_F(ShellProjectSaving, TheProjectsOpenAndSaveRemoveWhatKilledSavesLeftBesideItAndKeepLiveOnes)
{
    const pid_t dead = endedProcess();
    ASSERT_GT(dead, 0);
    const QString folder = QFileInfo(file).absolutePath();
    const auto leftover = [&](long pid, const char* tail) {
        // Builds the name of a temporary file: tmp_, the project's file name, the id of the
        // writing process and a tail. Process 4321 with tail "1.a1" gives
        // "tmp_kept.qor3d.4321.1.a1".
        return QStringLiteral("tmp_kept.qor3d.%1.%2").arg(pid).arg(QString::fromLatin1(tail));
    };
    // The test process is itself alive, so a file bearing its id stands for a save still in
    // progress.
    const QString live = leftover(::getpid(), "1.a0");
    // A live process of that id keeps its file, whichever program it is.
    const QString other = leftover(1, "1.a0");
    // The process has ended, but the file belongs to another project in the same folder, so
    // neither saving nor opening this one may remove it.
    const QString otherProject = QStringLiteral("tmp_other.qor3d.%1.1.a0").arg(dead);
    for (const QString& name : {live, other, otherProject})
        writeFile(folder + '/' + name, "half a project");
    const QStringList kept = QStringList{live, other, otherProject};
    // The folder listing and the list above come in different orders, so both are sorted by the
    // same rule before they are compared.
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };

    // The save has to come first: it turns the placeholder text in the file into a real project,
    // which the second row can then open.
    const struct {
        const char* name;
        bool open;
    } rows[] = {{"save", false}, {"open", true}};
    for (const auto& row : rows) {
        // Written anew for each row, since the row before has removed its own. Two files with
        // different tails show that all leftovers of the ended process go, not just one.
        for (const char* tail : {"1.a1", "2.7f3e"})
            writeFile(folder + '/' + leftover(dead, tail), "half a project");
        if (row.open) {
            viewer.clearViewerApp();
            ASSERT_TRUE(viewer.loadScenes({file}, true, oxDMComponentId::null)) << "case " << row.name;
            runFrames();
        } else {
            ASSERT_TRUE(save(file)) << "case " << row.name;
        }
        EXPECT_EQ(handler->getError(), 0) << "case " << row.name;
        EXPECT_EQ(sorted(temporaryFiles(folder)), sorted(kept)) << "case " << row.name;
    }
}

// The geometries of the model's instances, as the renderer holds them.
std::vector<ox::oxGeometry*> liveGeometries(ProjectViewer& viewer)
{
    // The pointers don't own anything and are valid only while the model stays loaded, so use them
    // before the viewer is cleared.
    std::vector<ox::oxGeometry*> found;
    // A std::function, because the lambda has to call itself by name. Both casts give null for a
    // null spatial, so an empty child or root is passed over.
    std::function<void(ox::oxSpatial*)> walk = [&](ox::oxSpatial* spatial) {
        if (auto* geometry = dynamic_cast<ox::oxGeometry*>(spatial))
            found.push_back(geometry);
        if (auto* node = dynamic_cast<ox::oxNode*>(spatial))
            for (int i = 0; i < node->getNbChildren(); ++i)
                walk(node->getChild(i));
    };
    std::vector<oxDMInstanceId> roots;
    viewer.getDMManager()->getRootInstanceIds(roots);
    for (const oxDMInstanceId root : roots)
        walk(viewer.getDMManager()->getInstanceSpatial(root));
    return found;
}

int64_t triangleCount(ProjectViewer& viewer)
{
    int64_t triangles = 0;
    // Three indices make a triangle, so a buffer of 36 indices counts as 12. A geometry without an
    // index buffer adds nothing, and a buffer used by two geometries counts for both.
    for (const ox::oxGeometry* geometry : liveGeometries(viewer))
        triangles += geometry->getIndexBuffer() ? geometry->getIndexBuffer()->GetIndexQuantity() / 3 : 0;
    return triangles;
}

TEST_F(ShellProjectSaving, GeometryWhoseBytesLeftMemoryIsReadBackFromItsFileForTheSave)
{
    // What the renderer does once the buffers are on the GPU: the bytes that
    // can be read back from their stream file leave memory.
    const std::vector<ox::oxGeometry*> geometries = liveGeometries(viewer);
    ASSERT_FALSE(geometries.empty());
    // Taken while the model is complete, to be compared with the count of the reloaded project at
    // the end.
    const int64_t triangles = triangleCount(viewer);
    ASSERT_GT(triangles, 0);
    for (ox::oxGeometry* geometry : geometries) {
        for (ox::oxDynamicLoadingResource* buffer : {static_cast<ox::oxDynamicLoadingResource*>(
                                                         geometry->getVertexBuffer()),
                                                     static_cast<ox::oxDynamicLoadingResource*>(
                                                         geometry->getIndexBuffer())}) {
            // The path is what makes reading back possible: a buffer without one would have no
            // other source once its bytes are dropped.
            ASSERT_FALSE(buffer->getResourceFilePath().empty()) << "a loaded model is streamed from the cache";
            (void)ox::oxRendererInterface::DeleteCPUData(buffer, false);
            ASSERT_FALSE(buffer->isCPUResident());
        }
    }
    ASSERT_TRUE(save(file));
    EXPECT_EQ(handler->getError(), 0);
    EXPECT_TRUE(viewer.gui().entries.empty());
    EXPECT_TRUE(readBytes(file).startsWith("OX 3dTRELK V4.1"));
    // The save must read the bytes for its own use and not fill the live buffers again, which
    // would undo the memory saved by the renderer.
    for (const ox::oxGeometry* geometry : geometries)
        EXPECT_FALSE(geometry->getVertexBuffer()->isCPUResident()) << "the live buffers stay as the renderer left them";

    viewer.clearViewerApp();
    ASSERT_TRUE(viewer.loadScenes({file}, true, oxDMComponentId::null));
    runFrames();
    ASSERT_EQ(handler->getError(), 0);
    EXPECT_EQ(triangleCount(viewer), triangles);
}

TEST_F(ShellProjectSaving, AGeometryThatCannotBeEncodedFailsTheSaveWithThatCause)
{
    // Bytes neither in memory nor in a file to read them back from.
    ox::oxVertexBuffer* lost = liveGeometries(viewer).front()->getVertexBuffer();
    // These two calls take away one source each: first the record of the file the bytes could be
    // read from, then the bytes in memory. With either left, the geometry could still be saved.
    ox::oxVertexBuffer().copyStreamInfo(*lost);
    lost->replaceRawData(nullptr);
    const QByteArray old = readBytes(file);
    ox::test::oxTestLogCapture log;
    ASSERT_TRUE(save(file));
    // The cause must be the scene and not a disk error, since no write has failed here.
    EXPECT_EQ(handler->getError(), KydTrelkContentHandler::SceneWriteFailed);
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries[0].title, "Files not saved (the 3D scene could not be encoded)");
    EXPECT_EQ(readBytes(file), old);
    EXPECT_TRUE(temporaryFiles(QFileInfo(file).absolutePath()).isEmpty());
    EXPECT_GE(log.count("could not be compressed: its data is neither in memory nor in a file"), 1);
    EXPECT_TRUE(viewer.editProject()->isModified());
}

TEST_F(ShellProjectSaving, WhatALoadWouldRefuseIsRefusedBeforeTheOldFileIsTouchedWithTheReason)
{
    oxDMDatabase& database = viewer.getDMManager()->editDatabase();
    const oxDMComponentId part = database.createComponent(nullptr, false);
    oxDMInstanceId parent;
    // Builds one chain of instances, a level deeper than the limit. With a limit of 4000 the loop
    // makes 4001 instances, which is the figure in the message below.
    for (uint32_t level = 1; level <= ox::oxBaseStream::kMaxNodeNesting + 1; ++level) {
        ox::oxVariantMapImpl metadata;
        const oxDMInstanceId child = database.createInstance(part, "level", metadata);
        ASSERT_NE(child.id, 0u);
        // The first instance has no parent yet, as the id is still 0, and becomes the top of the
        // chain. Each later one is hung under the one before.
        if (parent.id != 0)
            ASSERT_TRUE(database.addChildInstanceToParent(child, parent));
        parent = child;
    }
    const QByteArray old = readBytes(file);
    viewer.gui().entries.clear();
    ASSERT_TRUE(save(file));
    EXPECT_EQ(handler->getError(), KydTrelkContentHandler::DatabaseWriteFailed);
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries[0].title, "Files not saved (it would not open again)");
    // The figures are written out, so this text has to change along with the nesting limit.
    EXPECT_EQ(viewer.gui().entries[0].text, file + " (instances nest 4001 levels deep, more than 4000)");
    EXPECT_EQ(readBytes(file), old);
    EXPECT_TRUE(temporaryFiles(QFileInfo(file).absolutePath()).isEmpty());
}

TEST_F(ShellProjectSaving, ASaveThroughALinkReplacesTheProjectItNamesAndKeepsTheLink)
{
    const QString real = path("real/kept.qor3d");
    writeFile(real, "old project bytes");
    const QString link = path("link.qor3d");
    // The relative target is resolved from the folder of the link, so it names the real file below
    // that folder. Renaming a new file over the link's own name would replace the link with a
    // plain file and leave the real project old.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/kept.qor3d"), link));
    ASSERT_TRUE(save(link));
    EXPECT_EQ(handler->getError(), 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(readBytes(real).startsWith("OX 3dTRELK V4.1"));
    // Both folders are checked, as the temporary file could have been made beside the link or
    // beside the real file.
    EXPECT_TRUE(temporaryFiles(path("real")).isEmpty());
    EXPECT_TRUE(temporaryFiles(path("")).isEmpty());
    EXPECT_EQ(viewer.editProject()->getPath(), link) << "the project keeps the name the user gave";
}

TEST_F(ShellProjectSaving, AFailureOrACancelAtAnyStepKeepsTheOldFileAndTheUnsavedStateAndRunsNothing)
{
    // A full disk says so, with what the project needs and the disk has
    // (figures of the test's own disk, checked by their form).
    const char* const kDiskFull = "Files not saved (the disk is full)";
    const QRegularExpression kDiskFullFigures(
        QStringLiteral(R"( \(the project needs at least \d+\.\d MB, the disk has \d+\.\d MB free\)$)"));
    // Each row stops the save at one step, by a failing write or by a cancel. ENOSPC and EDQUOT
    // share the title for a full disk, EACCES has its own, and the other errors show the system's
    // text, such as "File too large" for EFBIG.
    const struct {
        const char* name;
        kydDocumentFile::SaveStep step;
        int error; // 0: a cancel before the step
        // Null for a cancel, which shows no message at all.
        const char* title;
    } rows[] = {
        {"open", kydDocumentFile::SAVE_OPEN, EACCES, "Files not saved (files could not be written)"},
        {"header", kydDocumentFile::SAVE_HEADER, ENOSPC, kDiskFull},
        {"index", kydDocumentFile::SAVE_INDEX, EIO, "Files not saved (Input/output error)"},
        {"scene", kydDocumentFile::SAVE_3D, ENOSPC, kDiskFull},
        {"database", kydDocumentFile::SAVE_DATABASE, EDQUOT, kDiskFull},
        {"thumbnail", kydDocumentFile::SAVE_SCREENSHOT, ENOSPC, kDiskFull},
        {"actions", kydDocumentFile::SAVE_ACTIONS, ENOSPC, kDiskFull},
        {"views", kydDocumentFile::SAVE_ILLUSTRATE, EFBIG, "Files not saved (File too large)"},
        {"export settings", kydDocumentFile::SAVE_EXPORT_SETTINGS, ENOSPC, kDiskFull},
        {"final index", kydDocumentFile::SAVE_END, EIO, "Files not saved (Input/output error)"},
        {"rename", kydDocumentFile::SAVE_COMMIT, EXDEV, "Files not saved (Invalid cross-device link)"},
        {"cancel at the scene", kydDocumentFile::SAVE_3D, 0, nullptr},
        {"cancel at the views", kydDocumentFile::SAVE_ILLUSTRATE, 0, nullptr},
    };
    const QByteArray old = readBytes(file);
    const uint32_t instanceCount = viewer.getDMManager()->getNbInstances();
    for (const auto& row : rows) {
        viewer.gui().entries.clear();
        viewer.editProject()->setModified(true);
        // Both waiting actions would leave a trace if they ran: kind 0 empties the model and kind
        // 4 closes the window. The checks on the instance count and the close counter below depend
        // on this.
        viewer.getPostSaveEventVector() = {PostSaveEventItem{0, {}}, PostSaveEventItem{4, {}}};
        // The seam keeps its values from row to row, so a cancel row has to switch the failure off
        // again.
        handler->seam.failAt = row.error ? row.step : -1;
        handler->seam.error = row.error;
        // A cancel arrives from the GUI thread while the work thread is
        // before the step: the flag is what the work thread sees.
        std::atomic<bool> reached{false};
        handler->seam.beforeSave = [&](kydDocumentFile::SaveStep step) {
            if (!row.error && step == row.step) {
                reached = true;
                QElapsedTimer waited;
                waited.start();
                // Holds the work thread until the cancel is visible. The limit of ten seconds
                // turns a cancel that never arrives into a failed check instead of a test that
                // hangs.
                while (!handler->isCancelled() && waited.elapsed() < 10000)
                    QThread::msleep(1);
            }
        };
        // Calls saveScene() and not the save() helper, because the helper would run the frames to
        // the end and leave no moment for the cancel.
        ASSERT_TRUE(viewer.saveScene(file)) << "case " << row.name;
        if (!row.error) {
            QElapsedTimer waited;
            waited.start();
            // The cancel is sent only when the work thread has reached the step, so it hits the
            // step named in the row and not an earlier one.
            while (!reached && waited.elapsed() < 10000)
                QThread::msleep(1);
            handler->cancelTreatment();
        }
        runFrames();
        EXPECT_EQ(readBytes(file), old) << "case " << row.name;
        EXPECT_TRUE(temporaryFiles(QFileInfo(file).absolutePath()).isEmpty()) << "case " << row.name;
        EXPECT_TRUE(viewer.editProject()->isModified()) << "case " << row.name;
        EXPECT_TRUE(viewer.getPostSaveEventVector().empty()) << "case " << row.name;
        EXPECT_EQ(viewer.window.closed, 0) << "case " << row.name;
        EXPECT_EQ(viewer.getDMManager()->getNbInstances(), instanceCount) << "case " << row.name;
        if (row.error) {
            ASSERT_EQ(viewer.gui().entries.size(), 1u) << "case " << row.name;
            EXPECT_EQ(viewer.gui().entries[0].title, row.title) << "case " << row.name;
            EXPECT_EQ(viewer.gui().entries[0].level, 2) << "case " << row.name;
            const QString text = viewer.gui().entries[0].text;
            // Compares pointers, not text. That works because the rows use this very constant for
            // the title.
            if (row.title == kDiskFull) {
                EXPECT_TRUE(text.startsWith(file)) << "case " << row.name;
                // The message is the file name followed by the figures, for example " (the project
                // needs at least 1.2 MB, the disk has 345.6 MB free)". Cutting off the name leaves
                // only the part the pattern describes.
                EXPECT_TRUE(kDiskFullFigures.match(text.mid(file.size())).hasMatch())
                    << "case " << row.name << ": " << text.toStdString();
            } else {
                EXPECT_EQ(text, file) << "case " << row.name;
            }
        } else {
            EXPECT_EQ(handler->getError(), KydTrelkContentHandler::Cancelled) << "case " << row.name;
            EXPECT_TRUE(viewer.gui().entries.empty()) << "case " << row.name;
        }
        // A handler left busy or pending would refuse the next row's save, so this also guards the
        // rows that follow.
        EXPECT_TRUE(handler->isIdle()) << "ready for the next request, case " << row.name;
    }
}

TEST_F(ShellProjectSaving, ActionsWaitingForTheSaveRunOnceItSucceeded)
{
    // Each row leaves one action waiting for the save and gives the call, the cleared model or the
    // closed window it must lead to.
    const struct {
        const char* name;
        int kind;
        const char* call;
        bool cleared;
        int closed;
    } rows[] = {
        {"new project", 0, nullptr, true, 0},
        {"choose a project", 1, "choose 1", false, 0},
        {"open the files", 2, "load /m/a.stp 1", false, 0},
        // No reader here takes a.stp: the clearing load is asked for, but a
        // load that cannot start leaves the model.
        {"load the files", 3, "scenes /m/a.stp 1", false, 0},
        {"close the window", 4, nullptr, false, 1},
    };
    for (const auto& row : rows) {
        // The "new project" row empties the model, so the row after it needs a new one to save.
        if (instances().empty())
            loadModel();
        viewer.calls.clear();
        viewer.window.closed = 0;
        viewer.gui().entries.clear();
        // Every kind is given the same file, but just kinds 2 and 3 pass it on; "choose 1" shows
        // no file.
        viewer.getPostSaveEventVector() = {PostSaveEventItem{row.kind, {QStringLiteral("/m/a.stp")}}};
        ASSERT_TRUE(save(file)) << "case " << row.name;
        // The list must be empty after the save, or the next save would run the same action again.
        EXPECT_TRUE(viewer.getPostSaveEventVector().empty()) << "case " << row.name;
        EXPECT_EQ(viewer.calls, row.call ? QStringList{QString::fromLatin1(row.call)} : QStringList())
            << "case " << row.name;
        EXPECT_EQ(instances().empty(), row.cleared) << "case " << row.name;
        EXPECT_EQ(viewer.window.closed, row.closed) << "case " << row.name;
        // Lets whatever the action started come to its end before the next row begins.
        runFrames();
    }
}

TEST_F(ShellProjectSaving, TheControllerLeavesTheProjectModifiedUntilASaveHasReachedTheDisk)
{
    ViewerApp controller(&viewer);
    // saveDocument() takes no path, so the project has to have its name before the call.
    viewer.editProject()->setProjectName(file);
    viewer.editProject()->setModified(true);
    handler->seam.failAt = kydDocumentFile::SAVE_DATABASE;
    handler->seam.error = ENOSPC;
    ASSERT_TRUE(controller.saveDocument()) << "the save started";
    // Checked between the start and the frames that finish the save: clearing the mark as soon as
    // the save starts would fail here.
    EXPECT_TRUE(viewer.editProject()->isModified()) << "a started save is not a saved project";
    runFrames();
    EXPECT_TRUE(viewer.editProject()->isModified()) << "the save failed";

    // The mark is still set from the failed save, so the second save has something to clear.
    handler->seam.failAt = -1;
    ASSERT_TRUE(controller.saveDocument());
    runFrames();
    EXPECT_FALSE(viewer.editProject()->isModified());
    EXPECT_TRUE(readBytes(file).startsWith("OX 3dTRELK V4.1"));
}

using ShellProjectErrors = ShellProject;

// Starts from a viewer without a model and writes one small file per case. The load starts in
// every case, even for a missing file, and the fault shows up as a single message after the frames
// have run.
TEST_F(ShellProjectErrors, DamagedFilesAndRefusedRequestsAreReportedWithTheirTitleAndLevel)
{
    const QByteArray good = header("OX 3dTRELK V4.1");
    // What another file read as a project starts with.
    QByteArray randomBytes(4096, '\0');
    // The fixed seed gives the same bytes in every run. The top byte is taken because the low bits
    // of such a generator repeat after short periods. The first byte comes out as 61, so the data
    // doesn't begin like a header.
    uint32_t seed = 9;
    for (char& byte : randomBytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    // In "a section past the end" the index stops at 32 + 4 + 20 = 56, so the offset is right, but
    // the entry claims 4096 bytes where 40 follow. In "zero offset" the section would lie over the
    // header.
    const struct {
        const char* name;
        // The case of 241 entries does carry its 241 * 20 = 4820 bytes of index, so it is refused
        // for its entries and not because the file is too short.
        QByteArray bytes; // empty: no file at all
        const char* title;
        int level;
    } rows[] = {
        {"missing file", QByteArray(), "Files not loaded (file not found)", 1},
        {"short header", QByteArray("OX 3dTRELK"), "Files not loaded (read failed)", 1},
        {"another type", header("OX 3dOTHER V4.1") + index(0, {}), "Files not loaded (format not supported)", 2},
        {"random bytes", randomBytes, "Files not loaded (not a project)", 2},
        {"a text file", QByteArray("solid cube\n  facet normal 0 0 1\n").repeated(40),
         "Files not loaded (not a project)", 2},
        {"version 2.5", header("OX 3dTRELK V2.5") + index(0, {}), "Files not loaded (version not supported)", 0},
        {"version 4.2", header("OX 3dTRELK V4.2") + index(0, {}), "Files not loaded (version not supported)", 0},
        {"241 entries", good + index(241, {}) + QByteArray(241 * 20, '\0'), "Files not loaded (file damaged)", 2},
        {"zero offset", good + index(1, {{0, 0, 10}}) + QByteArray(40, 'x'), "Files not loaded (file damaged)", 2},
        {"a section past the end", good + index(1, {{0, 56, 4096}}) + QByteArray(40, 'x'),
         "Files not loaded (file damaged)", 2},
    };
    for (const auto& row : rows) {
        viewer.gui().entries.clear();
        const QString file = path(QStringLiteral("%1.qor3d").arg(row.name));
        if (!row.bytes.isEmpty())
            writeFile(file, row.bytes);
        ASSERT_TRUE(viewer.loadScenes({file}, true, oxDMComponentId::null)) << "case " << row.name;
        runFrames();
        ASSERT_EQ(viewer.gui().entries.size(), 1u) << "case " << row.name;
        EXPECT_EQ(viewer.gui().entries[0].title, row.title) << "case " << row.name;
        EXPECT_EQ(viewer.gui().entries[0].level, row.level) << "case " << row.name;
        EXPECT_EQ(viewer.gui().entries[0].text, file) << "case " << row.name;
        // A failed load must put the status back to its default, or the viewer would go on looking
        // busy.
        EXPECT_EQ(viewer.getApplicationStatus(), AppStatus()) << "case " << row.name;
    }
}

// The index knows where every section ends: a copy cut short is told as a
// damaged file, not as a format this program cannot read.
TEST_F(ShellProjectErrors, AProjectCutInHalfIsReportedAsDamaged)
{
    loadModel();
    const QString whole = path("whole.qor3d");
    QDir().mkpath(QFileInfo(whole).absolutePath());
    ASSERT_TRUE(save(whole));
    const QByteArray bytes = readBytes(whole);
    // Leaves at least 100 bytes in the half, well past the header and the entry count, so the file
    // is still recognised as a project.
    ASSERT_GT(bytes.size(), 200);
    const QString half = path("half.qor3d");
    writeFile(half, bytes.left(bytes.size() / 2));
    viewer.gui().entries.clear();
    ASSERT_TRUE(viewer.loadScenes({half}, true, oxDMComponentId::null));
    runFrames();
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries[0].title, "Files not loaded (file damaged)");
    EXPECT_EQ(viewer.gui().entries[0].text, half);
}

// The project holds its whole scene: a cache that cannot take the copy costs
// the copy, and the box says what is wrong with the folder and what to do.
TEST_F(ShellProjectErrors, AProjectOpensWithoutAFullCacheAndSaysWhatToDo)
{
    loadModel();
    const QString project = path("kept.qor3d");
    QDir().mkpath(QFileInfo(project).absolutePath());
    ASSERT_TRUE(save(project));
    const uint32_t instanceCount = viewer.getDMManager()->getNbInstances();
    viewer.clearViewerApp();
    // Where the open puts the scene's copy: a disk that takes nothing.
    const QString copy =
        viewer.getDMManager()->addTrelkCacheItem(project, uint64_t(QFileInfo(project).size()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
    // Writing to /dev/full fails with "no space left", so the copy runs into a full disk without
    // one having to be filled.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), copy));
    viewer.gui().entries.clear();
    ASSERT_TRUE(viewer.loadScenes({project}, true, oxDMComponentId::null));
    runFrames();
    // Losing the cached copy is a matter for a message, not a load error: the model must be
    // complete all the same.
    EXPECT_EQ(handler->getError(), 0);
    EXPECT_EQ(viewer.getDMManager()->getNbInstances(), instanceCount);
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries[0].title, "Project opened without the cache");
    EXPECT_EQ(viewer.gui().entries[0].level, 1);
    const QString text = viewer.gui().entries[0].text;
    // Just the beginning and the end of the text are compared, as the part between them depends on
    // the disk.
    EXPECT_TRUE(text.startsWith("The disk of the cache folder " + viewer.getDMManager()->getCacheDirName() +
                                " is full ("))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("Free space on it, or choose another cache folder in the settings.")) << text.toStdString();
    // The check follows the link, and /dev/full exists, so a false answer means that the link
    // itself was removed.
    EXPECT_FALSE(QFileInfo::exists(copy)) << "nothing half written is left";
}

TEST_F(ShellProjectErrors, RequestsWhileBusyAndTheOpenProjectAgainAreRefused)
{
    loadModel();
    const QString file = path("busy.qor3d");
    QDir().mkpath(QFileInfo(file).absolutePath());
    std::atomic<bool> reached{false};
    std::atomic<bool> release{false};
    // Holds the save at the database step until the test lets it go, so the handler is certain to
    // be busy when the two requests below arrive.
    handler->seam.beforeSave = [&](kydDocumentFile::SaveStep step) {
        if (step == kydDocumentFile::SAVE_DATABASE) {
            reached = true;
            while (!release)
                QThread::msleep(1);
        }
    };
    ASSERT_TRUE(viewer.saveScene(file));
    QElapsedTimer waited;
    waited.start();
    while (!reached && waited.elapsed() < 10000)
        QThread::msleep(1);
    ASSERT_TRUE(reached);
    // Both requests go straight to the handler and are refused within the call: their messages are
    // there before another frame has run.
    handler->requestloadScenes({path("other.qor3d")}, oxDMComponentId::null);
    handler->saveScene(path("other.qor3d"));
    ASSERT_EQ(viewer.gui().entries.size(), 2u);
    EXPECT_EQ(viewer.gui().entries[0].title, "Files not loaded (application not ready)");
    EXPECT_EQ(viewer.gui().entries[0].level, 2);
    EXPECT_EQ(viewer.gui().entries[1].title, "Files not saved (application not ready)");
    EXPECT_EQ(viewer.gui().entries[1].level, 2);
    release = true;
    runFrames();
    // The refusals are reported without touching the error of the running save, which would
    // otherwise end as failed.
    EXPECT_EQ(handler->getError(), 0) << "the save in progress kept its own result";
    EXPECT_TRUE(viewer.editProject()->isLoadedFile(file));

    viewer.gui().entries.clear();
    const uint32_t instanceCount = viewer.getDMManager()->getNbInstances();
    // The save has made this the open project, so asking for it again is answered at once with a
    // notice and leaves the model alone.
    handler->requestloadScenes({file}, oxDMComponentId::null);
    ASSERT_EQ(viewer.gui().entries.size(), 1u);
    EXPECT_EQ(viewer.gui().entries[0].title, "Files already loaded");
    EXPECT_EQ(viewer.gui().entries[0].level, 0);
    EXPECT_EQ(viewer.getDMManager()->getNbInstances(), instanceCount);
    EXPECT_FALSE(handler->isPending());
    EXPECT_EQ(viewer.getApplicationStatus(), AppStatus()) << "a refused request leaves the viewer idle";
}

TEST_F(ShellProjectErrors, SavingIntoAnotherSuffixDoesNothingAndTheSuffixIsComparedLowerCased)
{
    loadModel();
    QDir().mkpath(path(""));
    // A suffix the handler doesn't save is ignored: no work starts, nothing is left pending and no
    // file appears.
    handler->saveScene(path("model.step"));
    EXPECT_TRUE(handler->isIdle());
    EXPECT_FALSE(handler->isPending());
    EXPECT_FALSE(QFileInfo::exists(path("model.step")));
    // The save is asked of the handler directly and not through the viewer, so the test hooks it
    // into the frame loop itself; runFrames() can then carry the save to its end.
    viewer.installFrameUpdater(handler.get());
    // The suffix is lower-cased only for the comparison. The file keeps the name as given, in
    // capitals.
    handler->saveScene(path("upper.TRELK"));
    runFrames();
    EXPECT_TRUE(readBytes(path("upper.TRELK")).startsWith("OX 3dTRELK V4.1"));
}

} // namespace
} // namespace kyd::test
