// Document runs on the real main window and engine: an open that no reader
// takes or that a reader cannot read, a load cancelled from the loading
// overlay, imports and merges as changes of the project, files of a second
// start while a dialog waits, the save of a project read from or written
// to a file of the former project format, and the save over a project file
// that another viewer saved since.

#include "kydBoxAnswerer.h"
#include "kydIllustrateFixture.h"

#include "viewer/mainwindow/KydPanel.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/KydTrelkContentHandler.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "controlcenter/panels/KydUserPrompts.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/document/kydDocument.h"
#include "kernel/document/kydProject.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QtEndian>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace kyd::test {
namespace {

// Gives the open dialog its scripted files and records what the save dialog
// was asked with, answering it with the scripted names (cancelled once they
// are used up).
class ScriptedPrompts : public KydUserPrompts {
public:
    QStringList getOpenFileNames(QWidget* parent, const QString&, const QString&, const QString&, bool) override
    {
        // A modal dialog of its own, as the file dialog is, while the test acts.
        if (whileOpen) {
            QDialog dialog(parent);
            QTimer::singleShot(0, &dialog, [&] {
                whileOpen();
                dialog.accept();
            });
            (void)dialog.exec();
        }
        return opened;
    }
    QString getSaveFileName(QWidget*, const QString& caption, const QString& start, const QString&) override
    {
        saveCaptions << caption;
        saveStarts << start;
        return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
    }
    QStringList opened;
    QStringList saveNames;
    std::function<void()> whileOpen;
    QStringList saveCaptions;
    QStringList saveStarts;
};

// Reads that end when the test says, counted as they start.
class HeldReads : public KydRegularContentHandler {
public:
    using KydRegularContentHandler::KydRegularContentHandler;
    int starts = 0;
    bool finished = false;
    int drops = 0;

protected:
    int startLoad(const std::list<QString>&, const kydTesselationInfos&) override
    {
        ++starts;
        finished = false;
        return oxDMManager::OX_LOAD_OK;
    }
    bool isLoadFinished() const override { return finished; }
    int endLoad(const oxDMComponentId&, std::vector<QString>&) override { return oxDMManager::OX_LOAD_OK; }
    void takeReferencedTasks(std::vector<LoadTask>& out) override { out.clear(); }
    bool wasRead() const override { return true; }
    void dropLoad() override { ++drops; }
    bool isInModel(const QString&) const override { return false; }
};

// The kernel's own reads, counted as they start, each taken as finished only
// once the test lets it go: the frames that the view's paints run meanwhile
// cannot take the run further.
class CountedReads : public KydRegularContentHandler {
public:
    using KydRegularContentHandler::KydRegularContentHandler;
    int starts = 0;
    bool holding = false;
    bool held = false;

protected:
    int startLoad(const std::list<QString>& files, const kydTesselationInfos& tessellation) override
    {
        ++starts;
        held = holding;
        return KydRegularContentHandler::startLoad(files, tessellation);
    }
    bool isLoadFinished() const override { return !held && KydRegularContentHandler::isLoadFinished(); }
};

class GuiDocumentRuns : public IllustrateTest {
protected:
    void SetUp() override
    {
        IllustrateTest::SetUp();
        controller->startApplication();
        // Frames are the test's: its waits run the frame updaters.
        controller->setEngineTimerEnabled(false);
        KydUserPrompts::Install(&prompts);
    }
    void TearDown() override
    {
        KydUserPrompts::Install(nullptr);
        IllustrateTest::TearDown();
    }

    // Runs the frame updaters with the event loop's turns until `done`, at
    // most 30 s.
    bool frameUntil(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 30000) {
            application().onFrameUpdate();
            QTest::qWait(2);
        }
        return done();
    }
    bool idle()
    {
        KydTrelkContentHandler* projects = controller->getTrelkContentHandler();
        return application().getApplicationStatus() == AppStatus() && (!projects || !projects->isPending());
    }
    void loadPlate()
    {
        const QString path = mFolders.path("models/plate.obj");
        writeFile(path, "v 0 0 0\nv 40 0 0\nv 40 0 30\nv 0 0 30\nf 1 2 3 4\n");
        ASSERT_TRUE(application().loadScenes({path}, true, oxDMComponentId::null));
        ASSERT_TRUE(frameUntil([this] { return idle(); }));
        ASSERT_FALSE(application().getDMManager()->isEmpty());
    }
    QString triangleFile(const char* name)
    {
        const QString path = mFolders.path(QStringLiteral("models/") + QString::fromLatin1(name));
        writeFile(path, "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n");
        return path;
    }
    // What a user sees of the model and of the work on it.
    struct Shown {
        uint32_t instances = 0;
        size_t views = 0;
        QString project;
        bool modified = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shown()
    {
        PluginManager& app = application();
        return Shown{app.getDMManager()->getNbInstances(), app.getIllustrateDatas().size(),
                     app.editProject()->getPath(), app.editProject()->isModified()};
    }
    bool panelsTakeInput()
    {
        return application().getMainWidget()->getKydPanel()->isEnabled() && toolBar().isEnabled();
    }
    void trigger(const char* name)
    {
        kydAction* found = application().getActionManager()->getActionByName(QString::fromLatin1(name));
        ASSERT_NE(found, nullptr) << name;
        found->trigger();
    }
    QQuickItem* overlayItem(const char* name)
    {
        return application().getMainWidget()->getQmlRoot()->findChild<QQuickItem*>(name);
    }
    // A click on an overlay item, where the user sees it in the 3D view.
    void clickOverlay(const char* name)
    {
        Q3DWnd* view = application().getMainWidget()->get3DWnd();
        QQuickItem* target = overlayItem(name);
        ASSERT_NE(target, nullptr) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(centre));
    }

    ScriptedPrompts prompts;
};

TEST_F(GuiDocumentRuns, AnOpenThatNoReaderTakesLeavesTheModelShown)
{
    loadPlate();
    PluginManager& app = application();
    const size_t instances = app.getDMManager()->getNbInstances();
    const size_t views = app.getIllustrateDatas().size();
    ASSERT_GT(views, 0u);
    const std::vector<QString> loaded = app.editProject()->getLoadedFiles();

    for (const char* name : {"duck.zae", "notes.xyz"}) {
        SCOPED_TRACE(name);
        const QString file = mFolders.path(QStringLiteral("models/") + QString::fromLatin1(name));
        writeFile(file, "not a model");
        prompts.opened = QStringList{file};
        BoxAnswerer answerer{QString()};
        trigger("Open");
        EXPECT_EQ(answerer.count(), 1) << "the refusal is said";
        EXPECT_EQ(app.getApplicationStatus(), AppStatus());
        EXPECT_EQ(app.getDMManager()->getNbInstances(), instances);
        EXPECT_EQ(app.getIllustrateDatas().size(), views);
        EXPECT_EQ(app.editProject()->getLoadedFiles(), loaded);
        // The side panel, which a load locks until it is taken over, takes input.
        EXPECT_TRUE(app.getMainWidget()->getKydPanel()->isEnabled());
    }
}

TEST_F(GuiDocumentRuns, TheOverlaysCancelEndsTheLoadAfterTheFileInReadAndSaysWhatCameOfIt)
{
    PluginManager& app = application();
    HeldReads reads(&app);
    KydRegularContentHandler* own = controller->getRegularContentHandler();
    ASSERT_TRUE(app.unregisterContentHandler(own));
    ASSERT_TRUE(app.registerContentHandler(&reads));

    ASSERT_TRUE(app.loadScenes({mFolders.path("models/a.obj"), mFolders.path("models/b.obj"),
                                mFolders.path("models/c.obj")},
                               true, oxDMComponentId::null));
    ASSERT_EQ(reads.starts, 1);
    QTest::qWait(300);
    ASSERT_TRUE(overlayItem("cancelButton")->isVisible());
    clickOverlay("cancelButton");
    EXPECT_EQ(app.getApplicationStatus().type, AppStatusCancelling);
    EXPECT_TRUE(reads.isCancelled());

    reads.finished = true;
    EXPECT_TRUE(frameUntil([&] { return !reads.isRunning(); }));
    EXPECT_EQ(reads.starts, 1) << "no further file was read";
    EXPECT_EQ(app.getApplicationStatus(), AppStatus());
    QQuickItem* toast = overlayItem("messageText");
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(frameUntil([&] {
        return toast->property("text").toString() == QStringLiteral("Loading cancelled: 1 of 3 files loaded");
    })) << toast->property("text").toString().toStdString();

    // The next load is not cancelled by the last one's cancel.
    ASSERT_TRUE(app.loadScenes({mFolders.path("models/d.obj")}, true, oxDMComponentId::null));
    reads.finished = true;
    EXPECT_TRUE(frameUntil([&] { return !reads.isRunning(); }));
    EXPECT_EQ(reads.starts, 2);
    (void)app.unregisterContentHandler(&reads);
    (void)app.registerContentHandler(own);
}

// A file that a reader takes but cannot read ends as a refusal: the model
// shown, its views and its unsaved changes stay, and the panels that the load
// locked take input again.
TEST_F(GuiDocumentRuns, AnOpenThatCannotBeReadLeavesTheModelAndItsUnsavedWork)
{
    loadPlate();
    PluginManager& app = application();
    const QString project = mFolders.path("projects/plate.qor3d");
    QDir().mkpath(QFileInfo(project).absolutePath());
    ASSERT_TRUE(app.saveScene(project));
    ASSERT_TRUE(frameUntil([this] { return idle(); }));
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray whole = saved.readAll();
    ASSERT_GT(whole.size(), 100);

    struct Row {
        const char* name;
        const char* file;
        QByteArray bytes;
    };
    const std::vector<Row> rows{
        {"empty OBJ", "empty.obj", QByteArray()},
        {"project cut in half", "cut.qor3d", whole.left(whole.size() / 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = mFolders.path(QStringLiteral("models/") + QString::fromLatin1(row.file));
        writeFile(file, row.bytes);
        app.editProject()->setModified(true);
        const Shown before = shown();
        prompts.opened = QStringList{file};
        {
            // "Save project?" is discarded; the refusal is closed.
            BoxAnswerer answerer{QStringLiteral("DISCARD")};
            trigger("Open");
            ASSERT_TRUE(frameUntil([this] { return idle(); }));
            EXPECT_EQ(answerer.count(), 2) << "the question and the refusal";
        }
        EXPECT_EQ(shown(), before) << shown().instances << " instances, " << shown().views << " views, project "
                                   << shown().project.toStdString();
        EXPECT_TRUE(panelsTakeInput());
    }

    // A file that reads replaces the model, once read.
    const QString readable = triangleFile("triangle.obj");
    prompts.opened = QStringList{readable};
    {
        BoxAnswerer answerer{QStringLiteral("DISCARD")};
        trigger("Open");
        ASSERT_TRUE(frameUntil([this] { return idle(); }));
        EXPECT_EQ(answerer.count(), 1) << "the question alone";
    }
    EXPECT_EQ(app.editProject()->getLoadedFiles(), std::vector<QString>{readable});
    EXPECT_TRUE(app.editProject()->getPath().isEmpty());
    EXPECT_FALSE(app.editProject()->isModified());
    EXPECT_EQ(app.getDMManager()->getRootInstanceIds().size(), 1u);
    EXPECT_TRUE(panelsTakeInput());
}

// Cancelled while the file is read, an open over a model keeps that model.
TEST_F(GuiDocumentRuns, AnOpenCancelledDuringTheReadLeavesTheModelShown)
{
    loadPlate();
    PluginManager& app = application();
    const Shown before = shown();
    HeldReads reads(&app);
    KydRegularContentHandler* own = controller->getRegularContentHandler();
    ASSERT_TRUE(app.unregisterContentHandler(own));
    ASSERT_TRUE(app.registerContentHandler(&reads));

    prompts.opened = QStringList{triangleFile("next.obj")};
    trigger("Open");
    ASSERT_EQ(reads.starts, 1);
    EXPECT_EQ(shown(), before) << "the model stays while the file is read";
    QTest::qWait(300);
    clickOverlay("cancelButton");
    reads.finished = true;
    EXPECT_TRUE(frameUntil([&] { return !reads.isRunning(); }));
    EXPECT_EQ(reads.drops, 1) << "what was read is not put into the model";
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(panelsTakeInput());
    (void)app.unregisterContentHandler(&reads);
    (void)app.registerContentHandler(own);
}

// Models added to a model are a change: New asks about it, and the title
// shows it.
TEST_F(GuiDocumentRuns, ImportsAndMergesMarkTheProjectModified)
{
    loadPlate();
    PluginManager& app = application();
    ASSERT_FALSE(app.editProject()->isModified());
    ASSERT_FALSE(app.getMainWidget()->getProjectLabelText().contains(QLatin1Char('*')));

    prompts.opened = QStringList{triangleFile("imported.obj")};
    trigger("Import");
    ASSERT_TRUE(frameUntil([this] { return idle(); }));
    EXPECT_TRUE(app.editProject()->isModified()) << "import";
    EXPECT_TRUE(app.getMainWidget()->getProjectLabelText().endsWith(QStringLiteral(" *")))
        << app.getMainWidget()->getProjectLabelText().toStdString();

    app.editProject()->setModified(false);
    const uint32_t instances = app.getDMManager()->getNbInstances();
    const bool shownMenu = answerPopupWith(
        [&] {
            controller->parseMessage({triangleFile("handed.obj")});
            (void)frameUntil([&] { return app.getDMManager()->getNbInstances() > instances && idle(); });
        },
        [](QMenu& menu) -> QAction* {
            for (QAction* entry : menu.actions())
                if (entry->text() == QStringLiteral("Merge to current project"))
                    return entry;
            return nullptr;
        });
    ASSERT_TRUE(shownMenu);
    ASSERT_GT(app.getDMManager()->getNbInstances(), instances);
    EXPECT_TRUE(app.editProject()->isModified()) << "merge of a second start's file";

    BoxAnswerer answerer{QStringLiteral("Cancel")};
    trigger("New");
    EXPECT_EQ(answerer.count(), 1) << "Save project?";
    EXPECT_FALSE(app.getDMManager()->isEmpty());
}

// A second start's files wait while the open dialog is up, and load once its
// own file has; neither is called unbuildable.
TEST_F(GuiDocumentRuns, FilesOfASecondStartWaitForTheOpenDialog)
{
    PluginManager& app = application();
    const QString chosen = triangleFile("chosen.obj");
    const QString handed = triangleFile("handed.obj");
    bool idleWhileOpen = false;
    bool menuWhileOpen = true;
    prompts.opened = QStringList{chosen};
    prompts.whileOpen = [&] {
        controller->parseMessage({handed});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 300) {
            app.onFrameUpdate();
            QTest::qWait(10);
        }
        idleWhileOpen = idle() && !controller->getRegularContentHandler()->isRunning();
        menuWhileOpen = QApplication::activePopupWidget() != nullptr;
    };
    int errors = -1;
    const bool shownMenu = answerPopupWith(
        [&] {
            trigger("Open");
            // Only now: the answerer would close the open dialog itself.
            BoxAnswerer boxes{QString()};
            (void)frameUntil([&] { return app.editProject()->getLoadedFiles().size() == 2 && idle(); });
            errors = boxes.count();
        },
        [](QMenu& menu) -> QAction* {
            for (QAction* entry : menu.actions())
                if (entry->text() == QStringLiteral("Merge to current project"))
                    return entry;
            return nullptr;
        });
    EXPECT_TRUE(idleWhileOpen) << "nothing loads behind the dialog";
    EXPECT_FALSE(menuWhileOpen) << "no menu over the dialog";
    EXPECT_TRUE(shownMenu) << "the handed file is offered once the chosen one is shown";
    EXPECT_EQ(app.editProject()->getLoadedFiles(), (std::vector<QString>{chosen, handed}));
    EXPECT_EQ(errors, 0) << "no error";
}

// Started with a file that nothing reads, the viewer has no model on its
// way: its panels take input as they do after File > New.
TEST_F(GuiDocumentRuns, AStartWithoutAModelLeavesThePanelsTakingInput)
{
    PluginManager& app = application();
    app.getSettings().setValue(QStringLiteral("firstlaunch"), 1);
    // As the tool bar is built: locked until a first model.
    toolBar().setEnabled(false);
    const QString unknown = mFolders.path("models/notes.xyz");
    writeFile(unknown, "not a model");
    BoxAnswerer answerer{QString()};
    controller->setCommandLine({QStringLiteral("viewer"), unknown});
    QElapsedTimer waited;
    waited.start();
    while ((answerer.count() == 0 || !controller->getCommandLine().isEmpty()) && waited.elapsed() < 10000)
        QTest::qWait(20);
    ASSERT_EQ(answerer.count(), 1) << "the file is said not loaded";
    EXPECT_TRUE(app.getDMManager()->isEmpty());
    EXPECT_TRUE(panelsTakeInput());
}

// A project read from x.trelk, or saved as x.trelk, keeps the name it had;
// Save then asks for a file of the current format beside the one it came
// from, and says so.
TEST_F(GuiDocumentRuns, SaveOfAProjectOfTheFormerFormatStartsBesideItInTheCurrentFormat)
{
    loadPlate();
    PluginManager& app = application();
    const QString folder = mFolders.path("projects");
    QDir().mkpath(folder);
    const QString former = folder + QStringLiteral("/x.trelk");
    const QString expectedStart = folder + QStringLiteral("/x.qor3d");

    ASSERT_TRUE(app.saveScene(former));
    ASSERT_TRUE(frameUntil([this] { return idle(); }));
    ASSERT_TRUE(QFileInfo::exists(former));
    trigger("Save");
    ASSERT_EQ(prompts.saveStarts.size(), 1) << "saved as x.trelk";
    EXPECT_EQ(prompts.saveStarts.back(), expectedStart);
    EXPECT_TRUE(prompts.saveCaptions.back().contains(QStringLiteral("current format"))) <<
        prompts.saveCaptions.back().toStdString();

    app.clearViewerApp();
    ASSERT_TRUE(app.loadScenes({former}, true, oxDMComponentId::null));
    ASSERT_TRUE(frameUntil([this] { return idle(); }));
    ASSERT_FALSE(app.getDMManager()->isEmpty());
    trigger("Save");
    ASSERT_EQ(prompts.saveStarts.size(), 2) << "read from x.trelk";
    EXPECT_EQ(prompts.saveStarts.back(), expectedStart);
    EXPECT_TRUE(prompts.saveCaptions.back().contains(QStringLiteral("x.trelk")));

    // Saved in the current format, the project is tied to that file again.
    const QString current = folder + QStringLiteral("/y.qor3d");
    ASSERT_TRUE(app.saveScene(current));
    ASSERT_TRUE(frameUntil([this] { return idle(); }));
    app.editProject()->setModified(true);
    trigger("Save");
    ASSERT_TRUE(frameUntil([this] { return idle(); }));
    EXPECT_EQ(prompts.saveStarts.size(), 2) << "no dialog";
    EXPECT_FALSE(app.editProject()->isModified());

    // The title names the file last written, not y.qor3d.
    ASSERT_TRUE(app.saveScene(folder + QStringLiteral("/y.trelk")));
    ASSERT_TRUE(frameUntil([this] { return idle(); }));
    EXPECT_TRUE(app.getMainWidget()->windowTitle().endsWith(QStringLiteral(" - y.trelk")))
        << app.getMainWidget()->windowTitle().toStdString();
}

// Answers the modal boxes that open, in turn, with the buttons of these
// texts (closing the box once they are used up), recording their texts.
class BoxScript : public BoxWatcher {
public:
    explicit BoxScript(QStringList answers) : mAnswers(std::move(answers)) {}
    QStringList asked;

private:
    void onBox(QDialog& dialog) override
    {
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                labels << label->text();
        for (const QTextEdit* text : dialog.findChildren<QTextEdit*>())
            if (text->isVisible() && !text->toPlainText().isEmpty())
                labels << text->toPlainText();
        asked << labels.join(QLatin1Char('|'));
        answerBox(dialog, mAnswers.isEmpty() ? QString() : mAnswers.takeFirst());
    }

    QStringList mAnswers;
};

// Two viewers on one project: this one opened it, another saved over it
// since. Every way this viewer saves over the file asks first; its own saves,
// one after the other, never do.
TEST_F(GuiDocumentRuns, ASaveOverAProjectAnotherViewerSavedSinceAsksAndEachAnswerKeepsItsWord)
{
    loadPlate();
    PluginManager& app = application();
    const QString folder = mFolders.path("projects");
    QDir().mkpath(folder);
    const QString project = folder + QStringLiteral("/two.qor3d");
    const QString elsewhere = folder + QStringLiteral("/elsewhere.qor3d");
    const auto addView = [&] {
        (void)app.createIllustrateData(-1, 0);
        app.editProject()->setModified(true);
    };
    // Done with the actions queued behind a save, too.
    const auto settle = [this] {
        const bool done = frameUntil([this] { return idle(); });
        QCoreApplication::processEvents();
        return done;
    };
    // Opened as a new project, as the other viewer's user would.
    const auto viewsIn = [&](const QString& path) -> size_t {
        app.clearViewerApp();
        if (!app.loadScenes({path}, true, oxDMComponentId::null) || !settle())
            return 0;
        return app.getIllustrateDatas().size();
    };
    // The other viewer's project: fewer views than this one's will have.
    addView();
    const QString theirs = folder + QStringLiteral("/theirs.qor3d");
    ASSERT_TRUE(app.saveScene(theirs));
    ASSERT_TRUE(settle());
    const size_t theirViews = app.getIllustrateDatas().size();
    const QByteArray theirBytes = [&] {
        QFile file(theirs);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(theirBytes.isEmpty());

    // Saved by this viewer, then saved and reopened twice: its own saves ask
    // nothing.
    ASSERT_TRUE(app.saveScene(project));
    ASSERT_TRUE(settle());
    for (size_t round = 1; round <= 2; ++round) {
        BoxScript boxes({});
        addView();
        trigger("Save");
        ASSERT_TRUE(settle());
        EXPECT_TRUE(boxes.asked.isEmpty()) << "round " << round << ": " << boxes.asked.join('\n').toStdString();
        EXPECT_FALSE(app.editProject()->isModified()) << "round " << round;
        EXPECT_EQ(viewsIn(project), theirViews + round);
    }

    enum class Writer { Renamed, InPlace, Removed };
    const struct {
        const char* name;
        Writer writer;
        const char* path; // how the save is asked for: Save, Save as, or New's SAVE
        QStringList answers;
        QStringList names; // given to the save dialog
        bool warned;
        bool ours; // the project file holds this viewer's work after
        bool savedElsewhere;
    } rows[] = {
        {"another viewer's save, CANCEL", Writer::Renamed, "Save", {"CANCEL"}, {}, true, false, false},
        {"the question closed", Writer::Renamed, "Save", {}, {}, true, false, false},
        {"OVERWRITE", Writer::Renamed, "Save", {"OVERWRITE"}, {}, true, true, false},
        {"SAVE AS another name", Writer::Renamed, "Save", {"SAVE AS"}, {elsewhere}, true, false, true},
        {"written in place by another program", Writer::InPlace, "Save", {"OVERWRITE"}, {}, true, true, false},
        {"removed meanwhile: nothing to lose", Writer::Removed, "Save", {}, {}, false, true, false},
        {"Save as to the same name", Writer::Renamed, "Save as", {"CANCEL"}, {project}, true, false, false},
        {"New's SAVE, then CANCEL keeps the project",
         Writer::Renamed,
         "New",
         {"SAVE", "CANCEL"},
         {},
         true,
         false,
         false},
        {"New's SAVE, then OVERWRITE", Writer::Renamed, "New", {"SAVE", "OVERWRITE"}, {}, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("case ") + row.name);
        QFile::remove(elsewhere);
        ASSERT_GT(viewsIn(project), 0u);
        addView();
        const size_t ourViews = app.getIllustrateDatas().size();
        // The other viewer saves: a new file renamed over the project, or
        // the same file rewritten.
        if (row.writer == Writer::Renamed) {
            const QString copy = project + QStringLiteral(".theirs");
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(theirs, copy));
            ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(project).constData()), 0);
        } else if (row.writer == Writer::InPlace) {
            QFile file(project);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(theirBytes), theirBytes.size());
        } else {
            ASSERT_TRUE(QFile::remove(project));
        }
        prompts.saveNames = row.names;
        BoxScript boxes(row.answers);
        trigger(row.path);
        ASSERT_TRUE(settle());
        const int projectQuestions = int(boxes.asked.filter(QStringLiteral("Project changed on disk")).size());
        EXPECT_EQ(projectQuestions, row.warned ? 1 : 0) << boxes.asked.join('\n').toStdString();
        if (row.warned) {
            const QString question = boxes.asked.filter(QStringLiteral("Project changed on disk")).front();
            EXPECT_TRUE(question.contains(QStringLiteral("two.qor3d was saved by another viewer or program")))
                << question.toStdString();
        }
        const bool newProject = std::string(row.path) == "New";
        EXPECT_EQ(app.editProject()->isModified(), !row.ours && !row.savedElsewhere);
        EXPECT_EQ(app.getDMManager()->isEmpty(), newProject && row.ours)
            << "the work stays shown unless New goes on once saved";
        if (!newProject)
            EXPECT_EQ(app.getIllustrateDatas().size(), ourViews);
        if (row.savedElsewhere) {
            EXPECT_EQ(app.editProject()->getPath(), elsewhere);
            EXPECT_EQ(viewsIn(elsewhere), ourViews);
        }
        EXPECT_EQ(viewsIn(project), row.ours ? ourViews : theirViews);
        // Reopened, the project is this viewer's again: the next save asks nothing.
        BoxScript none({});
        addView();
        trigger("Save");
        ASSERT_TRUE(settle());
        EXPECT_TRUE(none.asked.isEmpty()) << none.asked.join('\n').toStdString();
    }
}


// Reads stand in for the regular handler for as long as they live.
class HandlerSwap {
public:
    HandlerSwap(PluginManager& app, KydRegularContentHandler& own, KydRegularContentHandler& stand)
        : mApp(app), mOwn(own), mStand(stand)
    {
        EXPECT_TRUE(mApp.unregisterContentHandler(&mOwn));
        EXPECT_TRUE(mApp.registerContentHandler(&mStand));
    }
    ~HandlerSwap()
    {
        (void)mApp.unregisterContentHandler(&mStand);
        (void)mApp.registerContentHandler(&mOwn);
    }
    HandlerSwap(const HandlerSwap&) = delete;
    HandlerSwap& operator=(const HandlerSwap&) = delete;

private:
    PluginManager& mApp;
    KydRegularContentHandler& mOwn;
    KydRegularContentHandler& mStand;
};

std::vector<QString> sortedNames(const std::vector<QString>& paths)
{
    std::vector<QString> names;
    for (const QString& path : paths)
        names.push_back(QFileInfo(path).fileName());
    std::sort(names.begin(), names.end());
    return names;
}

// An open of several files over a model, read by the kernel: the model, its
// views and its work stay until the last file has been read; a cancel at
// any moment leaves them and reads no further file; files that cannot be
// read are named, and the others replace the model.
TEST_F(GuiDocumentRuns, AnOpenOfSeveralFilesKeepsTheModelUntilTheLastIsRead)
{
    PluginManager& app = application();
    CountedReads reads(&app);
    HandlerSwap swap(app, *controller->getRegularContentHandler(), reads);
    struct Row {
        const char* name;
        std::vector<const char*> files; // a triangle each, but "empty.obj" and "notes.xyz"
        int cancelAtStart;              // 0: not cancelled
        std::vector<QString> loaded;    // what the project holds after, the plate when empty
        const char* refused;            // the file the box names
    };
    const std::vector<Row> rows{
        {"every file read", {"a.obj", "b.obj", "c.obj"}, 0, {"a.obj", "b.obj", "c.obj"}, nullptr},
        {"cancelled while the second is read", {"a.obj", "b.obj", "c.obj"}, 2, {}, nullptr},
        {"cancelled while the last is read", {"a.obj", "b.obj", "c.obj"}, 3, {}, nullptr},
        {"one in the middle unreadable", {"a.obj", "empty.obj", "c.obj"}, 0, {"a.obj", "c.obj"}, "empty.obj"},
        {"the last one read unreadable", {"empty.obj", "b.obj", "c.obj"}, 0, {"b.obj", "c.obj"}, "empty.obj"},
        {"one that no reader takes", {"tri.obj", "notes.xyz", "parts.obj"}, 0, {"parts.obj", "tri.obj"}, "notes.xyz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("case ") + row.name);
        app.clearViewerApp();
        loadPlate();
        const Shown before = shown();
        const std::vector<QString> plate = app.editProject()->getLoadedFiles();
        QStringList files;
        for (const char* name : row.files) {
            const QString path = mFolders.path(QStringLiteral("models/") + QString::fromLatin1(name));
            const std::string kind = name;
            writeFile(path, kind == "empty.obj"   ? QByteArray()
                            : kind == "notes.xyz" ? QByteArray("not a model")
                                                  : QByteArray("v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n"));
            files << path;
        }
        reads.starts = 0;
        reads.holding = true;
        prompts.opened = files;
        BoxScript boxes({});
        trigger("Open");
        bool keptWhileRead = true;
        bool cancelClicked = false;
        QElapsedTimer waited;
        waited.start();
        while (reads.isRunning() && waited.elapsed() < 30000) {
            if (reads.held) {
                if (!(shown() == before))
                    keptWhileRead = false;
                if (reads.starts == row.cancelAtStart && !cancelClicked) {
                    QTest::qWait(300);
                    clickOverlay("cancelButton");
                    cancelClicked = true;
                    EXPECT_TRUE(reads.isCancelled());
                }
                reads.held = false;
            }
            app.onFrameUpdate();
            QTest::qWait(2);
        }
        reads.holding = false;
        ASSERT_TRUE(frameUntil([this] { return idle(); }));
        EXPECT_TRUE(keptWhileRead) << "the model was replaced before the last file was read";
        EXPECT_EQ(boxes.asked.size(), row.refused ? 1 : 0) << boxes.asked.join('\n').toStdString();
        if (row.refused && !boxes.asked.isEmpty())
            EXPECT_TRUE(boxes.asked.front().contains(QString::fromLatin1(row.refused)))
                << boxes.asked.front().toStdString();
        EXPECT_TRUE(panelsTakeInput());
        if (row.cancelAtStart != 0) {
            EXPECT_EQ(reads.starts, row.cancelAtStart) << "no further file was read";
            EXPECT_EQ(shown(), before) << shown().instances << " instances, " << shown().views << " views";
            EXPECT_EQ(app.editProject()->getLoadedFiles(), plate);
            QQuickItem* toast = overlayItem("messageText");
            ASSERT_NE(toast, nullptr);
            EXPECT_TRUE(frameUntil([&] {
                return toast->property("text").toString() ==
                       QStringLiteral("Loading cancelled: 0 of %1 files loaded").arg(row.files.size());
            })) << toast->property("text").toString().toStdString();
        } else {
            EXPECT_EQ(sortedNames(app.editProject()->getLoadedFiles()), row.loaded);
            EXPECT_EQ(app.getDMManager()->getRootInstanceIds().size(), row.loaded.size()) << "the plate is gone";
            EXPECT_FALSE(app.editProject()->isModified());
        }
    }
}

// A file added to the model that cannot be read changes nothing, whichever
// way it came: the model, the project's unsaved state and the undo steps
// stay as they were.
TEST_F(GuiDocumentRuns, AnAdditionThatCannotBeReadChangesNothing)
{
    loadPlate();
    PluginManager& app = application();
    // Stands for the user's move of the plate.
    stack().push(new QUndoCommand(QStringLiteral("Move")));
    app.editProject()->setModified(false);
    QByteArray noise(4096, '\0');
    uint32_t state = 165;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    enum class Way { Import, Merge, Drop };
    const struct {
        const char* name;
        Way way;
        const char* file;
        QByteArray bytes;
    } rows[] = {
        {"import of an empty OBJ", Way::Import, "empty.obj", QByteArray()},
        {"import of random bytes named STL", Way::Import, "noise.stl", noise},
        {"drop of random bytes named STL", Way::Drop, "dropped.stl", noise},
        {"merge of a second start's empty OBJ", Way::Merge, "handed.obj", QByteArray()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("case ") + row.name);
        const QString file = mFolders.path(QStringLiteral("models/") + QString::fromLatin1(row.file));
        writeFile(file, row.bytes);
        const Shown before = shown();
        const int steps = stack().count();
        BoxAnswerer boxes{QString()};
        const auto settled = [&] { return frameUntil([&] { return boxes.count() > 0 && idle(); }); };
        switch (row.way) {
        case Way::Import:
            prompts.opened = QStringList{file};
            trigger("Import");
            EXPECT_TRUE(settled());
            break;
        case Way::Merge:
            EXPECT_TRUE(answerPopupWith([&] {
                controller->parseMessage({file});
                EXPECT_TRUE(settled());
            }, [](QMenu& menu) -> QAction* {
                for (QAction* entry : menu.actions())
                    if (entry->text() == QStringLiteral("Merge to current project"))
                        return entry;
                return nullptr;
            }));
            break;
        case Way::Drop:
            // As the 3D view hands over the files dropped on it.
            EXPECT_TRUE(answerPopup([&] {
                app.getMainWidget()->handleDroppedFiles({file}, QPoint(-1, -1));
                EXPECT_TRUE(settled());
            }, QVariant(int(MainWidget::DropMerge))));
            break;
        }
        EXPECT_EQ(boxes.count(), 1) << "the refusal is said";
        EXPECT_EQ(shown(), before) << shown().instances << " instances, modified " << shown().modified;
        EXPECT_EQ(stack().count(), steps);
        EXPECT_TRUE(stack().canUndo());
        EXPECT_FALSE(app.getMainWidget()->getProjectLabelText().contains(QLatin1Char('*')))
            << app.getMainWidget()->getProjectLabelText().toStdString();
        EXPECT_TRUE(panelsTakeInput());
    }
    // New has nothing to ask about.
    BoxAnswerer answerer{QStringLiteral("Cancel")};
    trigger("New");
    EXPECT_EQ(answerer.count(), 0);
}

// A press on the loading overlay is the overlay's, also one that lands as the
// load ends, before the view is drawn without the overlay: it never picks the
// model under it.
TEST_F(GuiDocumentRuns, APressOnTheLoadingOverlayNeverPicks)
{
    loadPlate();
    PluginManager& app = application();
    HeldReads reads(&app);
    HandlerSwap swap(app, *controller->getRegularContentHandler(), reads);
    Q3DWnd* view = app.getMainWidget()->get3DWnd();
    const oxDMRenderer* renderer = app.getDMRenderer();
    const auto loadUntilShown = [&] {
        ASSERT_TRUE(app.loadScenes({triangleFile("more.obj")}, false, oxDMComponentId::null));
        QTest::qWait(300);
        ASSERT_TRUE(overlayItem("cancelButton")->isVisible());
    };
    // Ended within the frame, with no turn of the event loop that would draw
    // the view again.
    const auto endLoad = [&] {
        reads.finished = true;
        QElapsedTimer waited;
        waited.start();
        while (reads.isRunning() && waited.elapsed() < 10000)
            app.onFrameUpdate();
        ASSERT_FALSE(reads.isRunning());
    };
    loadUntilShown();
    QQuickItem* button = overlayItem("cancelButton");
    const QPoint at = view->mapFromScene(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)));
    endLoad();
    QTest::qWait(100);

    const struct {
        const char* name;
        bool pressWhileShown;
    } rows[] = {{"clicked once the load ended, before the view was drawn again", false},
                {"pressed on the button, released once the load ended", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("case ") + row.name);
        loadUntilShown();
        if (row.pressWhileShown)
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        endLoad();
        if (!row.pressWhileShown)
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(renderer->isPickPending());
        QTest::qWait(100);
    }

    // Once the view is drawn without the overlay, a click there picks.
    view->viewport()->repaint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(renderer->isPickPending());
}


// The project with the bytes of one section, found through its index, made
// unreadable; the rest as it was.
QByteArray withSectionSpoiled(QByteArray project, uint32_t type)
{
    const char* index = project.constData() + kydDocument::kHeaderSize;
    const uint32_t count = qFromLittleEndian<quint32>(index);
    for (uint32_t i = 0; i < count; ++i) {
        const char* entry = index + 4 + size_t(i) * kydDocument::kEntrySize;
        if (qFromLittleEndian<quint32>(entry) != type)
            continue;
        const auto offset = qint64(qFromLittleEndian<quint64>(entry + 4));
        const auto size = qint64(qFromLittleEndian<quint64>(entry + 12));
        if (offset + size <= project.size())
            std::fill(project.begin() + offset, project.begin() + offset + size, char(0xff));
    }
    return project;
}

// A project read that fails, also past its scene, leaves the model shown and
// the converted files that model reads its data back from (the FBX reader's
// out-of-core blocks and media among them); a project that reads replaces
// the model, and those files go with it.
TEST_F(GuiDocumentRuns, AProjectReadThatFailsKeepsTheConvertedFilesOfTheModelShown)
{
    loadPlate();
    PluginManager& app = application();
    const QString project = mFolders.path("projects/plate.qor3d");
    QDir().mkpath(QFileInfo(project).absolutePath());
    ASSERT_TRUE(app.saveScene(project));
    ASSERT_TRUE(frameUntil([this] { return idle(); }));
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray whole = saved.readAll();
    ASSERT_GT(whole.size(), 100);
    const QString converted =
        app.getSettings().value(QStringLiteral("DBCache/cacheDirectory")).toString() + "/3DTrelkFormatCache";
    const QStringList kept{converted + "/fbx/oxFBX1_kept/file_0.dat", converted + "/fbxmedia/texture.png"};
    for (const QString& file : kept) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        writeFile(file, "kept");
    }

    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"its database spoiled", withSectionSpoiled(whole, kydDocument::SECTION_DATABASE)},
        {"its views spoiled", withSectionSpoiled(whole, kydDocument::SECTION_ILLUSTRATE)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("case ") + row.name);
        ASSERT_NE(row.bytes, whole);
        const QString file = mFolders.path("projects/damaged.qor3d");
        writeFile(file, row.bytes);
        app.editProject()->setModified(true);
        const Shown before = shown();
        prompts.opened = QStringList{file};
        {
            BoxAnswerer answerer{QStringLiteral("DISCARD")};
            trigger("Open");
            ASSERT_TRUE(frameUntil([this] { return idle(); }));
            EXPECT_EQ(answerer.count(), 2) << "the question and the refusal";
        }
        EXPECT_EQ(shown(), before);
        for (const QString& path : kept)
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }

    prompts.opened = QStringList{project};
    {
        BoxAnswerer answerer{QStringLiteral("DISCARD")};
        trigger("Open");
        ASSERT_TRUE(frameUntil([this] { return idle(); }));
    }
    EXPECT_EQ(app.editProject()->getPath(), project);
    for (const QString& path : kept)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
}

} // namespace
} // namespace kyd::test
