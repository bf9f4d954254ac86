// The viewer in use, on the generated sample, in one process under the
// suite's X server: a file from the command line drawn in both its colours,
// a right drag turning the camera, a click selecting a bracket, the context
// menu's Hide, Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z, the other sample file opened
// as a new project through the open dialog after the question about the
// hidden bracket, and Quit; and the files of a second start handed over to
// it. The viewer runs in a child of this program (ShellEndToEndChild,
// ShellSecondStartChild).

#include "kydChildSteps.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/KydSingleInstance.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/kydAppEventListener.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtOpenGL/QGLWidget>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QUndoStack>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace kyd::test {
namespace {

// ---- the child side -------------------------------------------------------

int countColour(const QImage& image, SampleColour colour)
{
    const SampleColours counts = countSampleColours(image);
    return colour == SampleColour::Blue ? counts.blue : counts.orange;
}

// The share of pixels whose channels all lie within 2/255.
double sameShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    qint64 same = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            same += std::abs(qRed(p) - qRed(q)) <= 2 && std::abs(qGreen(p) - qGreen(q)) <= 2 &&
                            std::abs(qBlue(p) - qBlue(q)) <= 2
                        ? 1
                        : 0;
        }
    return double(same) / double(qint64(a.width()) * a.height());
}

// An orange pixel deep inside an orange area: a bracket, not a thin bolt or
// the edge of a part.
QPoint insideOrange(const QImage& image)
{
    constexpr int r = 5;
    for (int y = r; y < image.height() - r; ++y)
        for (int x = r; x < image.width() - r; ++x) {
            bool all = true;
            for (int dy = -r; dy <= r && all; ++dy)
                for (int dx = -r; dx <= r && all; ++dx)
                    all = sampleColour(image.pixel(x + dx, y + dy)) == SampleColour::Orange;
            if (all)
                return {x, y};
        }
    return {-1, -1};
}

// The orange area that holds `seed` (four-connected): the part a click there
// hits, told from the other parts by the background and blue around it.
std::vector<bool> orangeAreaAt(const QImage& image, QPoint seed)
{
    std::vector<bool> area(std::size_t(image.width()) * std::size_t(image.height()), false);
    if (!image.rect().contains(seed) || sampleColour(image.pixel(seed)) != SampleColour::Orange)
        return area;
    std::vector<QPoint> open{seed};
    area[std::size_t(seed.y()) * std::size_t(image.width()) + std::size_t(seed.x())] = true;
    while (!open.empty()) {
        const QPoint p = open.back();
        open.pop_back();
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint q = p + step;
            if (!image.rect().contains(q))
                continue;
            const std::size_t at = std::size_t(q.y()) * std::size_t(image.width()) + std::size_t(q.x());
            if (!area[at] && sampleColour(image.pixel(q)) == SampleColour::Orange) {
                area[at] = true;
                open.push_back(q);
            }
        }
    }
    return area;
}

// The shares of pixels inside and outside `area` whose channels all lie
// within 2/255 in both pictures.
std::pair<double, double> sameShares(const QImage& a, const QImage& b, const std::vector<bool>& area)
{
    if (a.size() != b.size() || a.isNull())
        return {0.0, 0.0};
    qint64 same[2] = {0, 0};
    qint64 all[2] = {0, 0};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int inside = area[std::size_t(y) * std::size_t(a.width()) + std::size_t(x)] ? 0 : 1;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            ++all[inside];
            same[inside] += std::abs(qRed(p) - qRed(q)) <= 2 && std::abs(qGreen(p) - qGreen(q)) <= 2 &&
                                    std::abs(qBlue(p) - qBlue(q)) <= 2
                                ? 1
                                : 0;
        }
    return {all[0] ? double(same[0]) / double(all[0]) : 0.0, all[1] ? double(same[1]) / double(all[1]) : 0.0};
}

// Chooses the entry `text` of the next popup menu as a user does: the
// entry made current, then Return. The menu's entries are reported as
// `key`; a menu without that entry is closed.
void chooseFromNextPopup(const QString& text, const QString& key)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, text, key] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QStringList texts;
        QAction* chosen = nullptr;
        for (QAction* entry : menu->actions()) {
            if (entry->isSeparator())
                continue;
            texts << entry->text();
            chosen = entry->text() == text ? entry : chosen;
        }
        childReport(key, texts.join(QLatin1Char('|')));
        if (!chosen) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start(50);
}

// Fills the next file dialog as a user does: the file's path typed into its
// name field, then Return. Reports what the dialog offered and what it gave.
void fillNextOpenDialog(const QString& file)
{
    fillNextFileDialog(file, [](QFileDialog& dialog) {
        childReport(QStringLiteral("openCaption"), dialog.windowTitle());
        childReport(QStringLiteral("openOffersSceneStreams"),
                    QString::number(dialog.nameFilters().join(QLatin1Char(' ')).contains(QLatin1String("*.veb"))));
        childReport(QStringLiteral("openSeveral"), QString::number(dialog.fileMode() == QFileDialog::ExistingFiles));
        QObject::connect(&dialog, &QFileDialog::filesSelected, [](const QStringList& files) {
            childReport(QStringLiteral("openSelected"), files.join(QLatin1Char('|')));
        });
        QObject::connect(&dialog, &QDialog::finished,
                         [](int result) { childReport(QStringLiteral("openResult"), QString::number(result)); });
    });
}

// What a failed run needs to tell an empty view from a wrong camera.
void describeScene(ChildSteps& s)
{
    oxDMRenderer* renderer = s.app().getDMRenderer();
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    if (const ox::oxCamera* camera = engine ? engine->getCamera() : nullptr) {
        const auto& e = camera->GetLocation();
        const auto& d = camera->GetDVector();
        childReport(QStringLiteral("camera"), QStringLiteral("at %1,%2,%3 looking %4,%5,%6 near %7 far %8")
                                                   .arg(e.X()).arg(e.Y()).arg(e.Z()).arg(d.X()).arg(d.Y())
                                                   .arg(d.Z()).arg(camera->GetDMin()).arg(camera->GetDMax()));
    }
    QStringList lines;
    std::function<void(const ox::oxSpatial*, int)> walk = [&](const ox::oxSpatial* spatial, int depth) {
        if (!spatial || depth > 6)
            return;
        const ox::oxBoundingVolume& bound = spatial->getWorldBound();
        lines << QStringLiteral("%1%2 '%3' cull %4 bound %5,%6,%7 r %8")
                     .arg(QString(depth * 2, QLatin1Char(' ')))
                     .arg(QString::fromLatin1(spatial->GetType().GetName()))
                     .arg(QString::fromStdString(spatial->GetName()))
                     .arg(spatial->getCullingMode())
                     .arg(bound.getCenter().X()).arg(bound.getCenter().Y()).arg(bound.getCenter().Z())
                     .arg(bound.getRadius());
        if (const auto* node = dynamic_cast<const ox::oxNode*>(spatial))
            for (int i = 0; i < node->getNbChildren(); ++i)
                walk(node->getChild(i), depth + 1);
    };
    walk(renderer ? renderer->getScene() : nullptr, 0);
    childReport(QStringLiteral("scene"), lines.join(QLatin1Char('\n')));
}

// The steps of the session. Under the parent's 150 s, so that a stuck
// session still reports where it stopped; a loaded machine needs most of it.
std::unique_ptr<ChildSteps> makeScript(PluginManager& app)
{
    auto script = std::make_unique<ChildSteps>(app, 120000);
    ChildSteps& s = *script;
    s.onStuck([&s] {
        if (oxDMManager* manager = s.app().getDMManager())
            childReport(QStringLiteral("instances"), QString::number(manager->getNbInstances()));
        describeScene(s);
        if (!childEnv("KYD_E2E_DUMP").isEmpty())
            s.grab().save(childEnv("KYD_E2E_DUMP") + QStringLiteral("/stuck.png"));
    });
    return script;
}

// Turn, select a bracket, hide it from the context menu, Ctrl+Z, Ctrl+Y,
// Ctrl+Z, Ctrl+Shift+Z.
void addWalk(ChildSteps& s, PluginManager& app, const QImage& loaded)
{
    static QImage turned, selected, hidden, undone, redone, undoneAgain, redoneAgain;
    // The clicked bracket in the turned picture: the highlight may still be on
    // it after Ctrl+Z, so the restored picture is judged around it.
    static std::vector<bool> bracket;
    static Wm4::Matrix4<float> before;
    s.add("turn", [&s] {
        before = s.view();
        const QSize size = s.viewport()->size();
        s.drag(Qt::RightButton, QPoint(size.width() / 2, size.height() / 2),
               QPoint(size.width() / 2 + 60, size.height() / 2 + 20));
        return true;
    });
    s.add("turned", [&app, &s, &loaded] {
        if (!s.settled(turned))
            return false;
        // The highlight pulses; frozen, two grabs of it agree.
        if (kydMaterialManager* materials = app.getMaterialManager())
            materials->setPulseEnabled(false);
        childReport(QStringLiteral("viewChanged"), QString::number(!(s.view() == before)));
        childReport(QStringLiteral("turnedShare"), QString::number(sameShare(loaded, turned)));
        const QPoint at = insideOrange(turned);
        childReport(QStringLiteral("clickAt"), QStringLiteral("%1,%2").arg(at.x()).arg(at.y()));
        if (at.x() >= 0)
            QTest::mouseClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    });
    s.add("selected", [&app, &s] {
        // The selection is drawn by the first frame whose analysis applies
        // it; on a slow machine the picture may settle before that frame.
        const oxDMRenderer* renderer = app.getDMRenderer();
        if (app.getSelection().isEmpty() || !renderer ||
            renderer->getSceneGraphAnalyzer().getStatistics().selectedInstanceCount == 0 || !s.settled(selected))
            return false;
        const std::vector<oxDMInstanceId> ids = app.getSelection().getInstances();
        childReport(QStringLiteral("selected"), QString::number(ids.size()));
        childReport(QStringLiteral("selectedName"), namePath(*app.getDMManager(), ids.front()));
        const QPoint at = insideOrange(turned);
        bracket = orangeAreaAt(turned, at);
        const auto [bracketSame, restSame] = sameShares(turned, selected, bracket);
        childReport(QStringLiteral("bracketPixels"),
                    QString::number(std::count(bracket.begin(), bracket.end(), true)));
        childReport(QStringLiteral("bracketSameShare"), QString::number(bracketSame));
        childReport(QStringLiteral("restSameShare"), QString::number(restSame));
        chooseFromNextPopup(QStringLiteral("Hide"), QStringLiteral("menu"));
        QTest::mouseClick(s.viewport(), Qt::RightButton, Qt::NoModifier, at);
        return true;
    });
    s.add("hidden", [&s] {
        if (!s.settled(hidden))
            return false;
        childReport(QStringLiteral("orangeTurned"), QString::number(countColour(turned, SampleColour::Orange)));
        childReport(QStringLiteral("orangeHidden"), QString::number(countColour(hidden, SampleColour::Orange)));
        // Without a window manager nothing else makes the window active,
        // and shortcuts act only in the active one. Keys go to the window
        // system's window, as typed keys do: only there do shortcuts match.
        QWidget* window = s.viewport()->window();
        QApplication::setActiveWindow(window);
        QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        return true;
    });
    s.add("undone", [&s] {
        if (!s.settled(undone))
            return false;
        childReport(QStringLiteral("undoShare"), QString::number(sameShares(turned, undone, bracket).second));
        childReport(QStringLiteral("orangeUndone"), QString::number(countColour(undone, SampleColour::Orange)));
        QTest::keyClick(s.viewport()->window()->windowHandle(), Qt::Key_Y, Qt::ControlModifier);
        return true;
    });
    s.add("redone", [&s] {
        if (!s.settled(redone))
            return false;
        if (!childEnv("KYD_E2E_DUMP").isEmpty())
            for (const auto& [name, image] : {std::pair{"turned", &turned}, std::pair{"selected", &selected},
                                              std::pair{"hidden", &hidden}, std::pair{"undone", &undone}})
                image->save(childEnv("KYD_E2E_DUMP") + QStringLiteral("/%1.png").arg(QLatin1String(name)));
        childReport(QStringLiteral("redoShare"), QString::number(sameShare(hidden, redone)));
        childReport(QStringLiteral("orangeRedone"), QString::number(countColour(redone, SampleColour::Orange)));
        QTest::keyClick(s.viewport()->window()->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        return true;
    });
    s.add("undone again", [&s] {
        if (!s.settled(undoneAgain) || countColour(undoneAgain, SampleColour::Orange) <=
                                           countColour(hidden, SampleColour::Orange))
            return false;
        QTest::keyClick(s.viewport()->window()->windowHandle(), Qt::Key_Z,
                        Qt::ControlModifier | Qt::ShiftModifier);
        return true;
    });
    s.add("redone again", [&s] {
        if (!s.settled(redoneAgain))
            return false;
        childReport(QStringLiteral("shiftRedoShare"), QString::number(sameShare(hidden, redoneAgain)));
        childReport(QStringLiteral("orangeShiftRedone"),
                    QString::number(countColour(redoneAgain, SampleColour::Orange)));
        return true;
    });
}

TEST(ShellEndToEndChild, Run)
{
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the end-to-end test";
    static std::unique_ptr<ChildSteps> script;
    static LoadCounter loads;
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager& app) { prepareLoadingSession(app, loads); };
    hooks.beforeEventLoop = [](PluginManager& app, ViewerApp&) {
        script = makeScript(app);
        ChildSteps& s = *script;
        static QImage loaded, opened;
        s.add("loaded", [&app, &s] {
            if (!s.showsTheSample(loaded))
                return false;
            if (!childEnv("KYD_E2E_DUMP").isEmpty())
                loaded.save(childEnv("KYD_E2E_DUMP") + QStringLiteral("/loaded.png"));
            childReport(QStringLiteral("loadedInstances"), QString::number(app.getDMManager()->getNbInstances()));
            return true;
        });
        if (childEnv("KYD_E2E_WALK") == QLatin1String("1"))
            addWalk(s, app, loaded);
        s.add("open", [&app] {
            // The header's File button, its Open entry, the save question,
            // then Qt's own file dialog. The click runs the menu's loop, so
            // it is made once this poll has returned.
            auto* file = app.getMainWidget()->findChild<QAbstractButton*>(QStringLiteral("fileButton"));
            if (!file)
                return false;
            chooseFromNextPopup(QStringLiteral("Open"), QStringLiteral("fileMenu"));
            fillNextOpenDialog(childEnv("KYD_E2E_OPEN"));
            QTimer::singleShot(0, file, [file] { QTest::mouseClick(file, Qt::LeftButton); });
            return true;
        });
        s.add("opened", [&app, &s] {
            if (loads.loads < 2 || !s.showsTheSample(opened))
                return false;
            childReport(QStringLiteral("openedInstances"), QString::number(app.getDMManager()->getNbInstances()));
            childReport(QStringLiteral("undoAfterOpen"), QString::number(app.getUndoStack()->canUndo()));
            if (kydAction* quit = app.getActionManager()->getActionByName(QStringLiteral("Quit")))
                QTimer::singleShot(0, quit, &QAction::trigger);
            return true;
        });
        s.start();
    };
    hooks.finished = [](PluginManager& app) { (void)app.unregisterAppEventListener(&loads); };
    setStartupHooks(hooks);
    launchAndExit([] { script.reset(); });
}

// The viewer of a second start's test: the sample loaded, then every drop
// menu that the forwarded files open answered in turn from KYD_TEST_MENU
// (comma-separated entry texts; "Escape" dismisses it as a user does with
// the key), until the merged files are in the view; then Quit.
TEST(ShellSecondStartChild, Run)
{
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the second-start test";
    static std::unique_ptr<ChildSteps> script;
    static std::unique_ptr<QTimer> menus;
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager& app) {
        answerBoxes();
        skipSplashWait(app);
    };
    hooks.beforeEventLoop = [](PluginManager& app, ViewerApp&) {
        menus = std::make_unique<QTimer>();
        QObject::connect(menus.get(), &QTimer::timeout, [] {
            static int answered = 0;
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            QStringList texts;
            QAction* chosen = nullptr;
            const QStringList answers = childEnv("KYD_TEST_MENU").split(QLatin1Char(','));
            const QString answer = answers.value(std::min(answered, int(answers.size()) - 1));
            for (QAction* entry : menu->actions()) {
                if (entry->isSeparator())
                    continue;
                texts << entry->text();
                chosen = entry->text() == answer ? entry : chosen;
            }
            childReport(QStringLiteral("menu"), texts.join(QLatin1Char('|')));
            childReport(QStringLiteral("answer"), QString::number(++answered));
            if (chosen)
                menu->setActiveAction(chosen);
            QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
        });
        menus->start(50);
        script = makeScript(app);
        ChildSteps& s = *script;
        static QImage loaded, merged;
        static uint32_t loadedInstances = 0;
        s.add("loaded", [&app, &s] {
            if (!s.showsTheSample(loaded))
                return false;
            loadedInstances = app.getDMManager()->getNbInstances();
            childReport(QStringLiteral("ready"), QString::number(loadedInstances));
            return true;
        });
        s.add("merged", [&app, &s] {
            if (app.getDMManager()->getNbInstances() <= loadedInstances || !s.showsTheSample(merged))
                return false;
            childReport(QStringLiteral("merged"), QString::number(app.getDMManager()->getNbInstances()));
            if (kydAction* quit = app.getActionManager()->getActionByName(QStringLiteral("Quit")))
                QTimer::singleShot(0, quit, &QAction::trigger);
            return true;
        });
        s.start();
    };
    setStartupHooks(hooks);
    launchAndExit([] {
        script.reset();
        menus.reset();
    });
}

// ---- the parent side ------------------------------------------------------

class ShellLaunchTestEndToEnd : public ShellLaunchTest {};

// KYD_E2E_DUMP names a folder for the pictures of a failed run.
TEST_F(ShellLaunchTestEndToEnd, OpenTurnSelectHideUndoRedoOpenAgainAndQuit)
{
    sample("mtl");
    // Scene streams open with the project's own formats switched on, as
    // `make run` seeds them.
    presetUserSetting("Formats/UseOxCoreFormats", true);
    presetWindowSize(1280, 800);
    struct Row {
        const char* name;
        const char* fromCommandLine;
        const char* fromDialog;
        bool walk;
    };
    const Row rows[] = {
        {"OBJ on the command line, the scene stream from the dialog", "obj", "veb", true},
        {"scene stream on the command line, the OBJ from the dialog", "veb", "obj", false},
    };
    QMap<QString, double> commandLineInstances;
    QMap<QString, double> dialogInstances;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QMap<QString, QString> environment{{"KYD_E2E_OPEN", sample(row.fromDialog)},
                                           {"KYD_E2E_WALK", row.walk ? "1" : "0"},
                                           {"KYD_TEST_ANSWER", "DISCARD"}};
        const ChildRun run = runChild(environment, {sample(row.fromCommandLine)}, QString(), 150000 * kChildSlowdown,
                                      QStringLiteral("ShellEndToEndChild.Run"));
        ASSERT_FALSE(run.values.contains(QStringLiteral("stuck"))) << run.all();
        commandLineInstances[QString::fromLatin1(row.fromCommandLine)] = run.number("loadedInstances");
        dialogInstances[QString::fromLatin1(row.fromDialog)] = run.number("openedInstances");

        if (row.walk) {
            EXPECT_EQ(run.number("viewChanged"), 1) << "the right drag turned the camera";
            EXPECT_LT(run.number("turnedShare"), 0.9) << "and the picture";
            EXPECT_GE(run.number("selected"), 1);
            EXPECT_TRUE(run.value("selectedName").contains(QLatin1String("bracket")))
                << run.value("selectedName").toStdString();
            EXPECT_GT(run.number("bracketPixels"), 100) << "the click landed inside a bracket";
            // The highlight repaints the clicked bracket and nothing else.
            EXPECT_LE(run.number("bracketSameShare"), 0.2) << "the selected bracket is drawn highlighted";
            EXPECT_GE(run.number("restSameShare"), 0.95) << "and the rest of the picture stays";
            EXPECT_TRUE(run.value("menu").split(QLatin1Char('|')).contains(QStringLiteral("Hide")));
            EXPECT_LT(run.number("orangeHidden"), run.number("orangeTurned") * 0.8)
                << "Hide removed the bracket's pixels";
            // The bracket's own pixels decide; the whole picture only
            // nearly, since a slow machine may grab while a toast slides.
            EXPECT_GE(run.number("orangeUndone"), run.number("orangeTurned") * 0.98) << "Ctrl+Z brought it back";
            EXPECT_LE(run.number("orangeRedone"), run.number("orangeHidden") * 1.02 + 10) << "Ctrl+Y hid it again";
            EXPECT_GE(run.number("undoShare"), 0.97) << "Ctrl+Z restored the picture around the bracket";
            EXPECT_GE(run.number("redoShare"), 0.97) << "Ctrl+Y restored the hidden picture";
            EXPECT_LE(run.number("orangeShiftRedone"), run.number("orangeHidden") * 1.02 + 10)
                << "Ctrl+Shift+Z hid it again";
            EXPECT_GE(run.number("shiftRedoShare"), 0.97) << "Ctrl+Shift+Z restored the hidden picture";
        }

        EXPECT_TRUE(run.value("fileMenu").split(QLatin1Char('|')).contains(QStringLiteral("Open")))
            << run.value("fileMenu").toStdString();
        EXPECT_EQ(run.value("openCaption"), QStringLiteral("Select a file to open"));
        EXPECT_EQ(run.number("openOffersSceneStreams"), 1);
        EXPECT_EQ(run.number("openSeveral"), 1) << "the dialog takes several files";
        EXPECT_EQ(run.value("openSelected"), environment.value(QStringLiteral("KYD_E2E_OPEN")))
            << "the dialog gave the typed file";
        EXPECT_EQ(run.number("undoAfterOpen"), 0) << "a load is not undone";
        // Only the hidden bracket is something to lose: the open after the
        // walk asks about it; a loaded file alone, before the open or the
        // quit, is on disk already.
        const QStringList boxes = run.values.values(QStringLiteral("box"));
        EXPECT_EQ(boxes.size(), row.walk ? 1 : 0) << run.all();
        for (const QString& box : boxes)
            EXPECT_TRUE(box.contains(QStringLiteral("Save project?"))) << box.toStdString();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.value("exit"), QStringLiteral("0"));
    }
    // A new project holds the opened file alone, as when it came from the
    // command line.
    for (const char* extension : {"obj", "veb"}) {
        EXPECT_GT(commandLineInstances.value(QString::fromLatin1(extension)), 0) << extension;
        EXPECT_EQ(dialogInstances.value(QString::fromLatin1(extension)),
                  commandLineInstances.value(QString::fromLatin1(extension)))
            << extension;
    }
}

// A second start hands its files over the real single-instance channel and
// ends at once, as `3dtrelk-viewer file` does: the running viewer asks what
// to do with them in a menu of its own loop, long after the sender is gone.
// Dismissed, the viewer keeps running; merged, the files join the view.
TEST_F(ShellLaunchTestEndToEnd, FilesOfASecondStartAreOfferedAfterTheSenderHasGone)
{
    sample("mtl");
    presetUserSetting("Formats/UseOxCoreFormats", true);
    presetWindowSize(1280, 800);
    const int limitMs = 150000 * kChildSlowdown;
    QElapsedTimer elapsed;
    elapsed.start();
    QString result;
    std::unique_ptr<QProcess> viewer =
        startChild({{"KYD_TEST_MENU", "Escape,Merge to current project"}, {"KYD_TEST_ANSWER", "DISCARD"}},
                   {sample("obj")}, QString(), QStringLiteral("ShellSecondStartChild.Run"), result);
    ASSERT_TRUE(viewer->waitForStarted(10000));
    const auto waitFor = [&](const char* key, int count) {
        while (childValues(result).count(QString::fromLatin1(key)) < count && viewer->state() == QProcess::Running &&
               elapsed.elapsed() < limitMs)
            QTest::qWait(100);
        return childValues(result).count(QString::fromLatin1(key)) >= count;
    };
    ASSERT_TRUE(waitFor("ready", 1)) << "the sample did not show";

    // What the second start's process does: send, wait for the answer, leave.
    const QStringList files{sample("veb")};
    KydSingleInstance secondStart;
    EXPECT_TRUE(secondStart.sendMessage(files));
    ASSERT_TRUE(waitFor("answer", 1)) << "no menu for the first hand-over";
    // The menu was dismissed after the sender had gone: the viewer lives on.
    QTest::qWait(1000);
    ASSERT_EQ(viewer->state(), QProcess::Running) << "the viewer died after the dismissed menu";

    EXPECT_TRUE(secondStart.sendMessage(files));
    const ChildRun run = finishChild(*viewer, result, limitMs, elapsed);
    EXPECT_EQ(run.exitCode, 0) << run.all();
    const QStringList menus = run.values.values(QStringLiteral("menu"));
    ASSERT_EQ(menus.size(), 2) << run.all();
    for (const QString& menu : menus)
        EXPECT_EQ(menu, QStringLiteral("New project|Merge to current project|Cancel"));
    EXPECT_GT(run.number("merged"), run.number("ready")) << "the merged files joined the view";
}

} // namespace
} // namespace kyd::test
