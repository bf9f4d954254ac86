#pragma once

// A session a child test plays in the running viewer: steps polled every
// 100 ms, each until it says it is done, and what the steps share to look at
// the 3D view and to act on it as a user does.

#include "kydLaunchFixture.h"
#include "kydSampleColours.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/PluginManager.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAppEventListener.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "platform/wm4/Wm4Matrix4.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtOpenGL/QGLWidget>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kyd::test {

// Counts the loads the application starts.
class LoadCounter : public kydAppEventListener {
public:
    void onAppEvent(kydAppEvent event) override { loads += event == kydAppEventLoading ? 1 : 0; }
    int loads = 0;
};

// The instance's names from the root, joined by "/".
inline QString namePath(const oxDMManager& manager, oxDMInstanceId id)
{
    QStringList names;
    for (; id != oxDMInstanceId::null; id = manager.getDatabase().getParentInstanceId(id)) {
        QString name;
        manager.getDatabase().getInstanceName(id, name, QString(), nullptr);
        names.prepend(name);
    }
    return names.join(QLatin1Char('/'));
}

// The pointer's trip from one screen point to another with the button held,
// by xdotool as a hand would, in small steps so that both ends see a drag
// through the window system. It runs beside the event loop, which must turn
// for the drag to happen; the pointer given back goes null when it has ended.
inline QPointer<QProcess> dragWithXdotool(QPoint from, QPoint to)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                          QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 12; ++step) {
        const QPoint at = from + (to - from) * step / 12;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                  << QString::number(at.x()) << QString::number(at.y());
    }
    arguments << QStringLiteral("sleep") << QStringLiteral("0.6") << QStringLiteral("mouseup") << QStringLiteral("1");
    auto* tool = new QProcess;
    QObject::connect(tool, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), tool, &QObject::deleteLater);
    QObject::connect(tool, &QProcess::errorOccurred, tool, &QObject::deleteLater);
    tool->start(QStringLiteral("xdotool"), arguments);
    return tool;
}

// The splash's minimum time is not what a session is about: its clock jumps
// by that time at every look.
inline void skipSplashWait(PluginManager& app)
{
    app.setSplashClock(
        [] {
            static qint64 now = 0;
            return now += PluginManager::kSplashMinimumMs;
        },
        [](int) {});
}

// Fills the next file dialog as a user does: the file's path typed into its
// name field, then Return; opened, when given, sees the dialog first.
inline void fillNextFileDialog(const QString& file, std::function<void(QFileDialog&)> opened = {})
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, file, opened] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        if (opened)
            opened(*dialog);
        name->setFocus();
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
    });
    timer->start(50);
}

// The viewer a session with file dialogs and several loads plays in: Qt's
// own dialogs, as on a desktop without a platform theme of its own, the
// boxes answered, no splash wait, and the loads counted.
inline void prepareLoadingSession(PluginManager& app, LoadCounter& loads)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    answerBoxes();
    skipSplashWait(app);
    (void)app.registerAppEventListener(&loads);
}

class ChildSteps : public QObject {
public:
    // A step still not done after limitMs (times the sanitizers' slowdown)
    // ends the child with 99 and a "stuck" record naming the step: under
    // the parent's own limit, so that a stuck session still says where.
    ChildSteps(PluginManager& app, int limitMs) : mApp(app), mLimitMs(limitMs)
    {
        connect(&mTimer, &QTimer::timeout, this, &ChildSteps::poll);
        mClock.start();
    }
    void add(QString name, std::function<bool()> step) { mSteps.push_back({std::move(name), std::move(step)}); }
    void start() { mTimer.start(100); }
    // The steps after the current one are not played.
    void stop() { mNext = mSteps.size(); }
    // What a stuck run reports beside the step's name.
    void onStuck(std::function<void()> describe) { mDescribe = std::move(describe); }

    PluginManager& app() { return mApp; }
    QWidget* viewport() const
    {
        auto* view = mApp.getMainWidget() ? mApp.getMainWidget()->get3DGraphicsView() : nullptr;
        return view ? view->viewport() : nullptr;
    }
    QWidget* window() const { return viewport() ? viewport()->window() : nullptr; }
    const ox::oxCamera* camera() const
    {
        oxDMRenderer* renderer = mApp.getDMRenderer();
        ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
        return engine ? engine->getCamera() : nullptr;
    }
    Wm4::Matrix4<float> view() const
    {
        const ox::oxCamera* c = camera();
        return c ? c->getView() : Wm4::Matrix4<float>();
    }
    // The last frame the engine computed: a frame is shown only when the
    // view paints, which may come after the poll that grabs.
    QImage grab() const
    {
        auto* gl = qobject_cast<QGLWidget*>(viewport());
        if (!gl)
            return QImage();
        gl->repaint();
        return gl->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    }
    // A picture that two grabs of the same step, 100 ms apart, agree on.
    bool settled(QImage& out)
    {
        const QImage now = grab();
        const bool same = !now.isNull() && now == mLastGrab;
        mLastGrab = now;
        if (same)
            out = now;
        return same;
    }
    // A settled picture of a finished load, the viewer idle and enabled, the
    // camera at rest, with both paints of the generated sample on 1 % of the
    // view each. Two grabs between two slow frames of the framing move are
    // alike too, and a point taken then is elsewhere once the move ends.
    bool showsTheSample(QImage& out)
    {
        oxDMManager* manager = mApp.getDMManager();
        const KydNavigationManager* navigation = mApp.getNavigationManager();
        if (!manager || manager->getNbInstances() == 0 || !(mApp.getApplicationStatus() == AppStatus()) ||
            !mApp.getMainWidget()->isEnabled() || (navigation && navigation->isMoving()) || !settled(out))
            return false;
        const SampleColours counts = countSampleColours(out);
        const int least = out.width() * out.height() / 100;
        return counts.blue >= least && counts.orange >= least;
    }
    // Keys go to the window system's window, as typed keys do: only there
    // do shortcuts match, and only in the active window.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(window());
        QTest::keyClick(window()->windowHandle(), key, modifiers);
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

private:
    void poll()
    {
        // A step that runs a nested loop (a menu, a box) would be polled
        // again from inside it.
        if (mBusy)
            return;
        if (mNext >= mSteps.size()) {
            mTimer.stop();
            return;
        }
        if (mClock.elapsed() > qint64(mLimitMs) * kChildSlowdown) {
            childReport(QStringLiteral("stuck"), mSteps[mNext].first);
            if (mDescribe)
                mDescribe();
            mTimer.stop();
            QCoreApplication::exit(99);
            return;
        }
        mBusy = true;
        const QString name = mSteps[mNext].first;
        const bool done = mSteps[mNext].second();
        mBusy = false;
        if (done) {
            // With its time: a slow run shows which step took it.
            childReport(QStringLiteral("step"), QStringLiteral("%1 at %2 ms").arg(name).arg(mClock.elapsed()));
            // A step that stopped the session left nothing after it.
            mNext = std::min(mNext + 1, mSteps.size());
            // A grab of the step before shows what the last action may not
            // have changed yet: the next step's pictures start afresh.
            mLastGrab = QImage();
        }
    }

    PluginManager& mApp;
    const int mLimitMs;
    QTimer mTimer;
    QElapsedTimer mClock;
    QImage mLastGrab;
    std::vector<std::pair<QString, std::function<bool()>>> mSteps;
    std::function<void()> mDescribe;
    size_t mNext = 0;
    bool mBusy = false;
};

// Plays, in the viewer this child launches, the steps addSteps gives a
// session built on the application, its controller and the loads counted,
// then ends the child with the viewer's exit code.
template <class Session>
[[noreturn]] void playLoadingSession(void (*addSteps)(Session&))
{
    static std::unique_ptr<Session> session;
    static LoadCounter loads;
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager& app) { prepareLoadingSession(app, loads); };
    hooks.beforeEventLoop = [addSteps](PluginManager& app, ViewerApp& controller) {
        session = std::make_unique<Session>(app, controller, loads);
        addSteps(*session);
        session->start();
    };
    hooks.finished = [](PluginManager& app) { (void)app.unregisterAppEventListener(&loads); };
    setStartupHooks(hooks);
    launchAndExit([] { session.reset(); });
}

} // namespace kyd::test
