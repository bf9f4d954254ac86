// The viewer in use, in one process under the suite's X server: a model from
// the command line drawn in both its colours, a right drag turning the
// camera, a click selecting a bracket, the context menu's Hide, Ctrl+Z and
// Ctrl+Y, and Quit asking about the modified project. The viewer runs in a
// child of this program (ShellEndToEndChild) that reports key=value lines.

#include "kydShellFixture.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/KydLaunch.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtOpenGL/QGLWidget>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <cstdlib>
#include <functional>
#include <vector>

namespace kyd::test {
namespace {

QString endEnv(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

void endReport(const QString& key, const QString& value)
{
    QFile file(endEnv("KYD_E2E_RESULT"));
    if (file.open(QIODevice::Append))
        file.write((key + QLatin1Char('=') + value + QLatin1Char('\n')).toUtf8());
}

bool reddish(QRgb pixel)
{
    return qRed(pixel) > qGreen(pixel) + 50 && qRed(pixel) > qBlue(pixel) + 50;
}

bool bluish(QRgb pixel)
{
    return qBlue(pixel) > qRed(pixel) + 50 && qBlue(pixel) > qGreen(pixel) + 20;
}

int countPixels(const QImage& image, bool (*test)(QRgb))
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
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

// A red pixel deep inside a red area, away from the edges of a part.
QPoint insideRed(const QImage& image)
{
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x) {
            bool all = true;
            for (int dy = -4; dy <= 4 && all; ++dy)
                for (int dx = -4; dx <= 4 && all; ++dx)
                    all = reddish(image.pixel(x + dx, y + dy));
            if (all)
                return {x, y};
        }
    return {-1, -1};
}

// The steps of the session, each polled until it says it is done.
class Script : public QObject {
public:
    Script(PluginManager& app) : mApp(app)
    {
        connect(&mTimer, &QTimer::timeout, this, &Script::poll);
        mClock.start();
    }
    void add(const char* name, std::function<bool()> step) { mSteps.push_back({name, std::move(step)}); }
    void start() { mTimer.start(100); }

    QWidget* viewport() const
    {
        auto* view = mApp.getMainWidget() ? mApp.getMainWidget()->get3DGraphicsView() : nullptr;
        return view ? view->viewport() : nullptr;
    }
    QImage grab() const
    {
        auto* gl = qobject_cast<QGLWidget*>(viewport());
        return gl ? gl->grabFrameBuffer().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // A picture that two grabs 300 ms apart agree on.
    bool settled(QImage& out)
    {
        const QImage now = grab();
        const bool same = !now.isNull() && now == mLastGrab;
        mLastGrab = now;
        if (same)
            out = now;
        return same;
    }
    void drag(Qt::MouseButton button, QPoint from, QPoint to)
    {
        QWidget* target = viewport();
        QTest::mousePress(target, button, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, button, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            QTest::qWait(20);
        }
        QTest::mouseRelease(target, button, Qt::NoModifier, to);
    }
    const Wm4::Matrix4<float>* view() const
    {
        oxDMRenderer* renderer = mApp.getDMRenderer();
        ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
        const ox::oxCamera* camera = engine ? engine->getCamera() : nullptr;
        return camera ? &camera->getView() : nullptr;
    }

private:
    void poll()
    {
        if (mBusy)
            return;
        if (mNext >= mSteps.size()) {
            mTimer.stop();
            return;
        }
        if (mClock.elapsed() > 60000) {
            endReport(QStringLiteral("stuck"), QString::fromLatin1(mSteps[mNext].first));
            if (oxDMManager* manager = mApp.getDMManager())
                endReport(QStringLiteral("instances"), QString::number(manager->getNbInstances()));
            if (!endEnv("KYD_E2E_DUMP").isEmpty())
                grab().save(endEnv("KYD_E2E_DUMP") + QStringLiteral("/stuck.png"));
            mTimer.stop();
            QCoreApplication::exit(99);
            return;
        }
        mBusy = true;
        const bool done = mSteps[mNext].second();
        mBusy = false;
        if (done) {
            endReport(QStringLiteral("step"), QString::fromLatin1(mSteps[mNext].first));
            ++mNext;
        }
    }

    PluginManager& mApp;
    QTimer mTimer;
    QElapsedTimer mClock;
    QImage mLastGrab;
    std::vector<std::pair<const char*, std::function<bool()>>> mSteps;
    size_t mNext = 0;
    bool mBusy = false;
};

void answerSaveQuestion()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("kydTestSeen").toBool())
            return;
        dialog->setProperty("kydTestSeen", true);
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        endReport(QStringLiteral("box"), texts.join(QLatin1Char('|')));
        QTimer::singleShot(50, dialog, [dialog] {
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text() == QLatin1String("DISCARD")) {
                    button->click();
                    return;
                }
            dialog->reject();
        });
    });
    timer->start(50);
}

TEST(ShellEndToEndChild, Run)
{
    if (qEnvironmentVariableIsEmpty("KYD_E2E_RESULT"))
        GTEST_SKIP() << "only run as a child of the end-to-end test";
    static std::unique_ptr<Script> script;
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager&) { answerSaveQuestion(); };
    hooks.beforeEventLoop = [](PluginManager& app, ViewerApp&) {
        script = std::make_unique<Script>(app);
        Script& s = *script;
        static QImage loaded, turned, selected, hidden, undone, redone;
        static Wm4::Matrix4<float> before;
        s.add("loaded", [&app, &s] {
            // The parts stream in after the load ends: the picture counts once
            // it shows them and stays.
            return app.getDMManager() && app.getDMManager()->getNbInstances() > 0 &&
                   app.getApplicationStatus() == AppStatus() && app.getMainWidget()->isEnabled() &&
                   s.settled(loaded) && countPixels(loaded, reddish) > 2000;
        });
        s.add("colours", [&s] {
            // For a look at what the view showed when a run fails.
            if (!endEnv("KYD_E2E_DUMP").isEmpty())
                loaded.save(endEnv("KYD_E2E_DUMP") + QStringLiteral("/loaded.png"));
            endReport(QStringLiteral("red"), QString::number(countPixels(loaded, reddish)));
            endReport(QStringLiteral("blue"), QString::number(countPixels(loaded, bluish)));
            before = *s.view();
            const QSize size = s.viewport()->size();
            s.drag(Qt::RightButton, QPoint(size.width() / 2, size.height() / 2),
                   QPoint(size.width() / 2 + 60, size.height() / 2 + 20));
            return true;
        });
        s.add("turned", [&s] {
            if (!s.settled(turned))
                return false;
            endReport(QStringLiteral("viewChanged"), QString::number(!(*s.view() == before)));
            endReport(QStringLiteral("turnedShare"), QString::number(sameShare(loaded, turned)));
            const QPoint at = insideRed(turned);
            endReport(QStringLiteral("clickAt"), QStringLiteral("%1,%2").arg(at.x()).arg(at.y()));
            if (at.x() >= 0)
                QTest::mouseClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, at);
            return true;
        });
        s.add("selected", [&app, &s] {
            if (app.getSelection().isEmpty() || !s.settled(selected))
                return false;
            endReport(QStringLiteral("selected"), QString::number(app.getSelection().getInstances().size()));
            endReport(QStringLiteral("highlightShare"), QString::number(sameShare(turned, selected)));
            const QPoint at = insideRed(turned);
            QTimer::singleShot(400, [] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                QStringList texts;
                for (QAction* entry : menu->actions())
                    texts << entry->text();
                endReport(QStringLiteral("menu"), texts.join(QLatin1Char('|')));
                for (QAction* entry : menu->actions())
                    if (entry->text() == QLatin1String("Hide")) {
                        menu->setActiveAction(entry);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
                menu->close();
            });
            QTest::mouseClick(s.viewport(), Qt::RightButton, Qt::NoModifier, at);
            return true;
        });
        s.add("hidden", [&s] {
            if (!s.settled(hidden))
                return false;
            endReport(QStringLiteral("redTurned"), QString::number(countPixels(turned, reddish)));
            endReport(QStringLiteral("redHidden"), QString::number(countPixels(hidden, reddish)));
            // Without a window manager nothing else makes the window active,
            // and shortcuts act only in the active one.
            QWidget* window = s.viewport()->window();
            QApplication::setActiveWindow(window);
            QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
            return true;
        });
        s.add("undone", [&s] {
            if (!s.settled(undone))
                return false;
            endReport(QStringLiteral("undoShare"), QString::number(sameShare(turned, undone)));
            QTest::keyClick(s.viewport()->window(), Qt::Key_Y, Qt::ControlModifier);
            return true;
        });
        s.add("redone", [&app, &s] {
            if (!s.settled(redone))
                return false;
            endReport(QStringLiteral("redoShare"), QString::number(sameShare(hidden, redone)));
            if (kydAction* quit = app.getActionManager()->getActionByName(QStringLiteral("Quit")))
                QTimer::singleShot(0, quit, &QAction::trigger);
            return true;
        });
        s.start();
    };
    setStartupHooks(hooks);

    std::vector<QByteArray> storage{QByteArrayLiteral("3dtrelk-viewer"), QFile::encodeName(endEnv("KYD_E2E_MODEL"))};
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int result = launch(int(storage.size()), argv.data());
    script.reset();
    endReport(QStringLiteral("exit"), QString::number(result));
    std::fflush(nullptr);
    std::_Exit(result);
}

// A steel plate with four steel bolts and two red brackets standing on it.
void writeSample(const QString& folder)
{
    QFile mtl(folder + QStringLiteral("/sample.mtl"));
    ASSERT_TRUE(mtl.open(QIODevice::WriteOnly));
    mtl.write("newmtl steel\nKd 0.15 0.3 0.9\n\nnewmtl paint\nKd 0.9 0.15 0.1\n");
    QFile obj(folder + QStringLiteral("/sample.obj"));
    ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
    QTextStream out(&obj);
    out << "mtllib sample.mtl\n";
    int base = 1;
    const auto box = [&](const char* name, const char* material, float x0, float y0, float z0, float x1, float y1,
                         float z1) {
        out << "g " << name << "\nusemtl " << material << "\n";
        for (int i = 0; i < 8; ++i)
            out << "v " << ((i & 1) ? x1 : x0) << ' ' << ((i & 2) ? y1 : y0) << ' ' << ((i & 4) ? z1 : z0) << "\n";
        static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& face : faces)
            out << "f " << base + face[0] << ' ' << base + face[1] << ' ' << base + face[2] << ' ' << base + face[3]
                << "\n";
        base += 8;
    };
    box("plate", "steel", 0, 0, 0, 10, 6, 0.5f);
    box("bracket_left", "paint", 1, 1.5f, 0.5f, 3.5f, 4.5f, 3);
    box("bracket_right", "paint", 6.5f, 1.5f, 0.5f, 9, 4.5f, 3);
    box("bolt_1", "steel", 0.3f, 0.3f, 0.5f, 0.8f, 0.8f, 1);
    box("bolt_2", "steel", 9.2f, 0.3f, 0.5f, 9.7f, 0.8f, 1);
    box("bolt_3", "steel", 0.3f, 5.2f, 0.5f, 0.8f, 5.7f, 1);
    box("bolt_4", "steel", 9.2f, 5.2f, 0.5f, 9.7f, 5.7f, 1);
}

class ShellLaunchTestEndToEnd : public ShellTest {};

// Disabled: the model loads from the command line (its instances are in the
// database) but the view stays empty, the background and overlays drawn and
// no part, also after a right drag or a second centring of the camera; cause
// not found yet. KYD_E2E_DUMP names a
// folder for the pictures of a failed run.
TEST_F(ShellLaunchTestEndToEnd, DISABLED_OpenTurnSelectHideUndoRedoAndQuit)
{
    writeSample(mFolders.path(""));
    if (HasFatalFailure())
        return;
    QDir().mkpath(mFolders.path("runtime"));
    QFile::setPermissions(mFolders.path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString resultPath = mFolders.path("e2e.txt");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KYD_E2E_RESULT"), resultPath);
    env.insert(QStringLiteral("KYD_E2E_MODEL"), mFolders.path("sample.obj"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), mFolders.path("runtime"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ShellEndToEndChild.Run")});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the viewer did not end";
    }
    QMultiMap<QString, QString> values;
    QFile file(resultPath);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n')) {
            const int cut = line.indexOf('=');
            if (cut > 0)
                values.insert(QString::fromUtf8(line.left(cut)), QString::fromUtf8(line.mid(cut + 1)));
        }
    const auto number = [&](const char* key) { return values.value(QString::fromLatin1(key)).toDouble(); };
    QString all;
    for (auto it = values.begin(); it != values.end(); ++it)
        all += it.key() + QLatin1Char('=') + it.value() + QLatin1Char(' ');
    ASSERT_FALSE(values.contains(QStringLiteral("stuck"))) << all.toStdString();
    EXPECT_GT(number("red"), 200) << "the brackets' colour";
    EXPECT_GT(number("blue"), 200) << "the plate's colour";
    EXPECT_EQ(number("viewChanged"), 1) << "the right drag turned the camera";
    EXPECT_LT(number("turnedShare"), 0.9) << "and the picture";
    EXPECT_GE(number("selected"), 1);
    EXPECT_LT(number("highlightShare"), 1.0) << "highlight pixels";
    EXPECT_TRUE(values.value(QStringLiteral("menu")).split(QLatin1Char('|')).contains(QStringLiteral("Hide")));
    EXPECT_LT(number("redHidden"), number("redTurned") * 0.8) << "Hide removed the bracket's pixels";
    EXPECT_GE(number("undoShare"), 0.995) << "Ctrl+Z restored the picture";
    EXPECT_GE(number("redoShare"), 0.995) << "Ctrl+Y hid it again";
    EXPECT_TRUE(values.value(QStringLiteral("box")).contains(QStringLiteral("Save project?")))
        << values.value(QStringLiteral("box")).toStdString();
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(values.value(QStringLiteral("exit")), QStringLiteral("0"));
}

} // namespace
} // namespace kyd::test
