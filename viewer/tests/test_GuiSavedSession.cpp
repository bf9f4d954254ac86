// A project saved from the viewer in use: the generated sample loaded from
// the command line and drawn by the OpenGL engine, the camera turned with a
// right drag, a bracket hidden from the context menu and another part
// ghosted with G, then Save as (Ctrl+Shift+S) with a name typed into the
// dialog. The file is then opened as a new project through the open dialog
// and must hold the same instances, names, visibility, materials and
// triangles. The viewer runs in a child of this program
// (SavedSessionChild.Run); the parent compares what the child reports.

#include "kydChildSteps.h"
#include "kydSampleColours.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/KydTrelkContentHandler.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/kydAppEventListener.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/document/kydProject.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtOpenGL/QGLWidget>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kyd::test {
namespace {

// ---- the child side -------------------------------------------------------

QString colour(const Wm4::ColorRGB& c)
{
    return QStringLiteral("%1,%2,%3").arg(c[0], 0, 'f', 3).arg(c[1], 0, 'f', 3).arg(c[2], 0, 'f', 3);
}

// One line per instance, sorted: its names from the root, its hidden and
// ghosted bits, whether the engine skips it, its original material and the
// material its geometry draws with, and the triangles of the geometries it
// holds itself (not those of instances below it).
QString describeModel(PluginManager& app)
{
    oxDMManager* manager = app.getDMManager();
    oxDMRenderer* renderer = app.getDMRenderer();
    if (!manager || !renderer)
        return QString();
    std::map<uint32_t, int64_t> triangles;
    std::map<uint32_t, QString> drawn;
    std::function<void(ox::oxSpatial*)> walk = [&](ox::oxSpatial* spatial) {
        if (!spatial)
            return;
        if (auto* geometry = dynamic_cast<ox::oxGeometry*>(spatial)) {
            const oxDMInstanceId id = oxDMManager::getInstanceId(geometry);
            if (const ox::oxIndexBuffer* indices = geometry->getIndexBuffer())
                triangles[id.id] += indices->GetIndexQuantity() / 3;
            if (const ox::oxMaterialState* material = geometry->getMaterialState())
                drawn[id.id] += colour(material->getDiffuse()) + QLatin1Char(' ');
        }
        if (auto* node = dynamic_cast<ox::oxNode*>(spatial))
            for (int i = 0; i < node->getNbChildren(); ++i)
                walk(node->getChild(i));
    };
    walk(renderer->getModelRoot());
    const std::vector<uint64_t>& states = app.getInstanceState();
    QStringList lines;
    std::vector<oxDMInstanceId> ids;
    manager->getRootInstanceIds(ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        std::vector<oxDMInstanceId> below;
        manager->getChildInstanceIds(ids[i], below, false);
        ids.insert(ids.end(), below.begin(), below.end());
    }
    for (const oxDMInstanceId id : ids) {
        const size_t word = id.id / 16;
        const uint64_t bits = word < states.size() ? (states[word] >> ((id.id % 16) * 4)) & 0xF : 0;
        ox::oxMaterialState* original = nullptr;
        ox::oxTextureState* texture = nullptr;
        const bool hasOriginal = app.getMaterialManager() &&
                                 app.getMaterialManager()->getOriginalMaterialsFromInstanceId(id, original, texture) &&
                                 original;
        const ox::oxSpatial* spatial = manager->getInstanceSpatial(id);
        lines << QStringLiteral("%1|hidden %2|ghosted %3|skipped %4|material %5|drawn %6|triangles %7")
                     .arg(namePath(*manager, id))
                     .arg((bits & oxDMIApplication::Hidden) ? 1 : 0)
                     .arg((bits & oxDMIApplication::Ghosted) ? 1 : 0)
                     .arg(spatial && oxDMIApplication::IsSpatialIgnored(spatial) ? 1 : 0)
                     .arg(hasOriginal ? colour(original->getDiffuse()) : QStringLiteral("none"))
                     .arg(drawn[id.id].trimmed())
                     .arg(triangles[id.id]);
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

// An orange pixel deep inside an orange area: a bracket.
QPoint insideOrange(const QImage& image)
{
    constexpr int r = 5;
    for (int y = r; y < image.height() - r; ++y)
        for (int x = r; x < image.width() - r; ++x) {
            bool all = true;
            for (int dy = -r; dy <= r && all; dy += r)
                for (int dx = -r; dx <= r && all; dx += r)
                    all = sampleColour(image.pixel(x + dx, y + dy)) == SampleColour::Orange;
            if (all)
                return {x, y};
        }
    return {-1, -1};
}

// Chooses the entry `text` of the next popup menu: made current, then Return.
void chooseFromNextPopup(const QString& text)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        for (QAction* entry : menu->actions())
            if (!entry->isSeparator() && entry->text() == text) {
                menu->setActiveAction(entry);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        childReport(QStringLiteral("missingEntry"), text);
        menu->close();
    });
    timer->start(50);
}

// Types the file's path into the next file dialog's name field, then Return;
// reports the dialog's filters under `key`.
void typeIntoNextFileDialog(const QString& file, const QString& key)
{
    fillNextFileDialog(file,
                       [key](QFileDialog& dialog) { childReport(key, dialog.nameFilters().join(QLatin1Char('|'))); });
}

// The session's steps, with the loads the viewer has started and its controller.
class Session : public ChildSteps {
public:
    Session(PluginManager& app, ViewerApp& controller, const LoadCounter& loads)
        : ChildSteps(app, 150000), mController(controller), mLoads(loads)
    {
    }
    // Idle, enabled, the given number of loads started and a settled picture
    // that shows the model.
    bool shows(int loads, QImage& out)
    {
        oxDMManager* manager = app().getDMManager();
        if (mLoads.loads < loads || !manager || manager->getNbInstances() == 0 ||
            !(app().getApplicationStatus() == AppStatus()) || !app().getMainWidget()->isEnabled() || !settled(out))
            return false;
        const SampleColours counts = countSampleColours(out);
        return counts.blue + counts.orange >= out.width() * out.height() / 100;
    }
    ViewerApp& controller() { return mController; }

private:
    ViewerApp& mController;
    const LoadCounter& mLoads;
};

void addSteps(Session& s)
{
    static QImage picture;
    static Wm4::Matrix4<float> before;
    static QPoint bracket;
    s.add("loaded", [&s] {
        if (!s.shows(1, picture))
            return false;
        childReport(QStringLiteral("modifiedAfterLoad"), QString::number(s.app().editProject()->isModified()));
        before = s.view();
        const QSize size = s.viewport()->size();
        s.drag(Qt::RightButton, QPoint(size.width() / 2, size.height() / 2),
               QPoint(size.width() / 2 + 60, size.height() / 2 + 20));
        return true;
    });
    s.add("turned", [&s] {
        if (!s.settled(picture))
            return false;
        childReport(QStringLiteral("viewChanged"), QString::number(!(s.view() == before)));
        bracket = insideOrange(picture);
        if (bracket.x() < 0) {
            childReport(QStringLiteral("noBracket"), QStringLiteral("1"));
            return false;
        }
        QTest::mouseClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, bracket);
        return true;
    });
    s.add("hide", [&s] {
        if (s.app().getSelection().isEmpty())
            return false;
        chooseFromNextPopup(QStringLiteral("Hide"));
        QTest::mouseClick(s.viewport(), Qt::RightButton, Qt::NoModifier, bracket);
        return true;
    });
    s.add("hidden", [&s] {
        if (!s.app().getUndoStack()->canUndo() || !s.settled(picture))
            return false;
        bracket = insideOrange(picture);
        if (bracket.x() < 0)
            return false;
        QTest::mouseClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, bracket);
        return true;
    });
    s.add("ghost", [&s] {
        if (s.app().getSelection().isEmpty())
            return false;
        s.type(Qt::Key_G);
        return true;
    });
    s.add("save as", [&s] {
        if (s.app().getUndoStack()->count() < 2)
            return false;
        childReport(QStringLiteral("before"), describeModel(s.app()));
        typeIntoNextFileDialog(childEnv("KYD_SAVE_AS"), QStringLiteral("saveFilters"));
        s.type(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        return true;
    });
    s.add("saved", [&s] {
        KydTrelkContentHandler* handler = s.controller().getTrelkContentHandler();
        if (!handler || !handler->isIdle() || handler->isPending() || !(s.app().getApplicationStatus() == AppStatus()))
            return false;
        childReport(QStringLiteral("saveError"), QString::number(handler->getError()));
        childReport(QStringLiteral("modifiedAfterSave"), QString::number(s.app().editProject()->isModified()));
        if (handler->getError() != KydTrelkContentHandler::NoError) {
            // Nothing to open: the session ends here, the question answered.
            if (kydAction* quit = s.app().getActionManager()->getActionByName(QStringLiteral("Quit")))
                QTimer::singleShot(0, quit, &QAction::trigger);
            s.stop();
            return true;
        }
        // Ctrl+O: the project is saved, so the dialog comes without a question.
        typeIntoNextFileDialog(childEnv("KYD_OPEN"), QStringLiteral("openFilters"));
        s.type(Qt::Key_O, Qt::ControlModifier);
        return true;
    });
    s.add("reopened", [&s] {
        if (!s.shows(2, picture))
            return false;
        childReport(QStringLiteral("after"), describeModel(s.app()));
        childReport(QStringLiteral("modifiedAfterOpen"), QString::number(s.app().editProject()->isModified()));
        if (kydAction* quit = s.app().getActionManager()->getActionByName(QStringLiteral("Quit")))
            QTimer::singleShot(0, quit, &QAction::trigger);
        return true;
    });
}

TEST(SavedSessionChild, Run)
{
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the saved-session test";
    playLoadingSession(addSteps);
}

// ---- the parent side ------------------------------------------------------

class ShellLaunchTestSavedSession : public ShellLaunchTest {};

TEST_F(ShellLaunchTestSavedSession, SaveAsFromTheRunningViewerReopensTheSameModel)
{
    sample("mtl");
    const QString model = sample("obj");
    presetWindowSize(1280, 800);
    const QString project = mFolders.path(QStringLiteral("projects/session.trelk"));
    QDir().mkpath(QFileInfo(project).absolutePath());
    const QMap<QString, QString> environment{
        {"KYD_SAVE_AS", project}, {"KYD_OPEN", project}, {"KYD_TEST_ANSWER", "DISCARD"}};
    const ChildRun run =
        runChild(environment, {model}, QString(), 180000 * kChildSlowdown, QStringLiteral("SavedSessionChild.Run"));
    ASSERT_FALSE(run.values.contains(QStringLiteral("stuck"))) << run.all();
    EXPECT_EQ(run.number("modifiedAfterLoad"), 0) << "the loaded file is on disk: nothing to lose";
    EXPECT_EQ(run.number("viewChanged"), 1) << "the right drag turned the camera";
    EXPECT_TRUE(run.value("saveFilters").contains(QLatin1String("*.trelk"))) << run.value("saveFilters").toStdString();
    EXPECT_TRUE(run.value("saveFilters").contains(QLatin1String("*.qor3d"))) << run.value("saveFilters").toStdString();
    ASSERT_EQ(run.number("saveError"), 0) << run.all();
    EXPECT_EQ(run.number("modifiedAfterSave"), 0);
    QFile written(project);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(32).startsWith("OX 3dTRELK V4.1"));
    EXPECT_TRUE(QDir(QFileInfo(project).absolutePath()).entryList({QStringLiteral("tmp_*")}, QDir::Files).isEmpty());

    const QString before = run.value("before");
    const QString after = run.value("after");
    const QStringList lines = before.split(QStringLiteral("\\n"));
    EXPECT_GT(lines.size(), 5) << before.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("|hidden 1|")).size(), 1) << before.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("|ghosted 1|")).size(), 1) << before.toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("|triangles 0")).size() < lines.size());
    // Instances, names, visibility, materials and triangles, line by line.
    EXPECT_EQ(after.toStdString(), before.toStdString());
    // No question at the open (saved) nor at the quit (just opened).
    EXPECT_EQ(run.values.values(QStringLiteral("box")).size(), 0) << run.all();
    EXPECT_EQ(run.number("modifiedAfterOpen"), 0);
    EXPECT_EQ(run.exitCode, 0) << run.all();
}

} // namespace
} // namespace kyd::test
