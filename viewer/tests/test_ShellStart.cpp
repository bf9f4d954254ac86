// The viewer as a process: one instance per user, the start-up sequence with
// its fatal steps and exit codes, the frame timer and the ways it closes.
// Each start runs in a child process of this program (the suite
// ShellLaunchChild), driven by environment variables and reporting through a
// key=value file.

#include "kydLaunchFixture.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/KydExitCodes.h"
#include "viewer/shell/KydLaunch.h"
#include "viewer/shell/KydSingleInstance.h"
#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/AppStatus.h"
#include "kernel/document/kydContentHandler.h"
#include "kernel/document/kydProject.h"
#include "kernel/model/oxDMManager.h"

#include "crypto/testsupport/oxTestKeys.h"
#include "glview/oxGlView.h"
#include "json/Json2Variant.h"
#include "opencl/oxOpenCL.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/testsupport/oxTestMeshDriver.h"
#include "system/oxProgressNotifier.h"
#include "system/oxLog.h"
#include "webclient/http/oxHttp.h"
#include "webclient/testsupport/oxTestHttpServer.h"

#include <openssl/evp.h>

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtNetwork/QLocalServer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace kyd::test {
namespace {

// ---- the child side -------------------------------------------------------

// Takes the files of every load, as the CAD handler would start them.
class RecordingHandler : public kydContentHandler {
public:
    void requestloadScenes(const QStringList& files, const oxDMComponentId&) override
    {
        // Nothing is loaded. One request gives one "load" entry with its files joined, such as
        // "/m/a.stp;/m/b.stp", so a request made twice shows up as two entries and fails the tests
        // that compare the whole list.
        childReport(QStringLiteral("load"), files.join(QLatin1Char(';')));
        // A first start is recorded once the welcome has been answered.
        if (application)
            childReport(QStringLiteral("loadBeforeTheWelcomeEnded"),
                        QString::number(application->getSettings().value(QStringLiteral("firstlaunch"), 0).toLongLong() == 0));
    }
    const std::vector<QString>& getSupportedFormats() const override { return mFormats; }
    bool isTrelkContentHandler() const override { return false; }
    void cancelTreatment() override {}
    // Null until beforeEventLoop sets it. While it is null a load is reported without the welcome
    // check, which needs the application's settings. Not owned.
    PluginManager* application = nullptr;

private:
    // The tests that expect a "load" entry name .stp files on the command line to match this
    // format.
    std::vector<QString> mFormats{QStringLiteral("stp")};
};

// A long load of an OBJ file, ahead of the viewer's own reader: "patient.obj"
// stops once asked to, "endless.obj" stands for a decoder of a third-party
// library that never asks. Both say when they have begun.
class LongLoadDriver : public ox::test::oxTestMeshDriver {
public:
    LongLoadDriver() : oxTestMeshDriver({"obj"}) {}

    // Never succeeds and never adds an object to the output. For patient.obj it asks shouldCancel
    // every 10 ms and returns false once told to stop; for endless.obj it does not return at all,
    // so its thread can only go with the process. Without a notifier there is nobody to ask, and
    // the load is endless too.
    [[nodiscard]] bool loadMeshes(std::vector<ox::oxPointer<ox::oxObject>>&, const std::string& fileName,
                                  ox::oxProgressNotifierInterface* notifier, const ox::oxVariantMapImpl&,
                                  ox::oxCatalog<ox::oxImage>&) override
    {
        // The slash ties the match to the start of the file name: a name such as "my-endless.obj"
        // would still be a load that can be cancelled.
        const bool endless = fileName.find("/endless.obj") != std::string::npos;
        // Set before the loop, because the child's timer waits for it before it raises the signal.
        begun = true;
        for (;;) {
            if (!endless && notifier && notifier->shouldCancel()) {
                cancelSeen = true;
                return false;
            }
            QThread::msleep(10);
        }
    }
    // Both flags are atomic, as the loading thread writes them while the GUI thread reads them.
    std::atomic<bool> begun{false};
    std::atomic<bool> cancelSeen{false};
};

// Shared by several hooks: beforeEventLoop registers the driver and polls begun, and finished
// reads cancelSeen. In a run without a long load it is first created in finished, where it reports
// 0.
LongLoadDriver& longLoadDriver()
{
    // Never deleted: an endless load still runs in it when the process ends.
    static auto* driver = new LongLoadDriver;
    return *driver;
}

KydStartupStep stepNamed(const QString& name)
{
    static const QMap<QString, KydStartupStep> steps{
        {"model", KydStartupStep::Model}, {"renderer", KydStartupStep::Renderer}, {"gui", KydStartupStep::Gui},
        {"view", KydStartupStep::View3D}, {"settings", KydStartupStep::Settings}};
    // A name outside the table gives Engine, so a misspelt KYD_TEST_FAIL makes the Engine step
    // fail instead of being ignored.
    return steps.value(name, KydStartupStep::Engine);
}

// One body serves all the launch tests. Environment variables choose what the run does, and the
// hooks carry it out at fixed points of the viewer's life: a step made to fail, the application
// just created, the moment before the event loop, and the end. Whatever a test wants to know has
// to be written with childReport while a hook runs, because the parent sees only the result file,
// the exit code, the settings and the log.
TEST(ShellLaunchChild, Run)
{
    // A plain run of the whole test program reaches this test too; without a result file it has to
    // skip instead of starting a viewer.
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the launch tests";
    const QString fail = childEnv("KYD_TEST_FAIL");
    const QString gl = childEnv("KYD_TEST_GL");
    const QString close = childEnv("KYD_TEST_CLOSE");
    // Static, so that the hooks can use it without a capture and it stays alive while the
    // application shuts down.
    static RecordingHandler handler;

    KydStartupHooks hooks;
    // Set only when a step is named. It answers true for that step alone, so a run fails at one
    // known point.
    if (!fail.isEmpty())
        hooks.failStep = [fail](KydStartupStep step) { return step == stepNamed(fail); };
    hooks.applicationCreated = [gl](PluginManager& app) {
        // Has to come before the later steps: a box shown by one of them would wait for a user
        // whom a child process does not have.
        answerBoxes();
        if (const QString devices = childEnv("KYD_TEST_DEVICES"); !devices.isEmpty())
            app.setDeviceListingProgram(devices);
        // The splash's two seconds pass at once: what the tests time is the
        // start itself (the splash's own timing has its tests).
        app.setSplashClock([] {
            // Each reading is kSplashMinimumMs later than the one before, so two readings already
            // span the minimum. The second function, which would wait, does nothing.
            static qint64 now = 0;
            return now += PluginManager::kSplashMinimumMs;
        },
                           [](int) {});
        // Four numbers, OpenGL first and GLSL after it: "2,1,1,20" is OpenGL 2.1 with GLSL 1.20.
        // An unset variable splits into a single empty part, so the size check leaves the
        // machine's real version in force.
        const QStringList numbers = gl.split(QLatin1Char(','));
        if (numbers.size() == 4)
            app.setGLVersionOverride(
                PluginManager::GLVersion{numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()});
    };
    // Chooses between exclusive kinds of run. With KYD_TEST_LOAD the viewer keeps its own handler,
    // a long load begins and the hook returns early, so none of the reports and closing actions
    // further down take place. Otherwise the recording handler takes over, the state of the window
    // is reported, and either the busy run or the timed close ends the viewer.
    hooks.beforeEventLoop = [close](PluginManager& app, ViewerApp& controller) {
        // A long load through the viewer's own handler, and a termination
        // once it has begun.
        if (const QString load = childEnv("KYD_TEST_LOAD"); !load.isEmpty()) {
            // Marked before the load begins, so that the termination finds unsaved work and has to
            // ask.
            if (childEnv("KYD_TEST_MODIFIED") == QLatin1String("1"))
                app.editProject()->setModified(true);
            ox::oxIoManager::edit().editMeshManager().registerDriver(&longLoadDriver(), false);
            // The file lies beside the result file and is named after the kind of load. Its
            // content does not matter, since LongLoadDriver looks only at the name.
            const QString file = QFileInfo(childEnv("KYD_TEST_RESULT")).absolutePath() + QLatin1Char('/') + load +
                                 QStringLiteral(".obj");
            QFile model(file);
            if (model.open(QIODevice::WriteOnly))
                model.write("model");
            model.close();
            controller.getRegularContentHandler()->requestloadScenes({file}, oxDMComponentId());
            auto* poll = new QTimer(&app);
            QObject::connect(poll, &QTimer::timeout, &app, [&app, poll] {
                // Raising the signal before the driver is entered would test a termination without
                // a load. If the load has already ended, no signal is raised at all; signalledAt
                // then stays missing and the parent's assertion on it fails.
                if (!longLoadDriver().begun || app.getDMManager()->isAsyncLoadFinished())
                    return;
                // Stopped before the signal: the shut-down may keep the event loop running for a
                // question, and another tick would send a second termination.
                poll->stop();
                // Wall-clock time, because another process subtracts it from its own reading of
                // the same clock.
                childReport(QStringLiteral("signalledAt"), QString::number(QDateTime::currentMSecsSinceEpoch()));
                ::raise(childEnv("KYD_TEST_LOAD_SIGNAL") == QLatin1String("HUP") ? SIGHUP : SIGTERM);
            });
            poll->start(20);
            return;
        }
        // The recording handler stands in for the viewer's own.
        if (kydContentHandler* own = controller.getRegularContentHandler())
            (void)app.unregisterContentHandler(own);
        (void)app.registerContentHandler(&handler);
        // From here on each load also tells whether the welcome had been answered.
        handler.application = &app;
        childReport(QStringLiteral("interval"), QString::number(controller.getEngineTimer().interval()));
        // The faces are registered beside the libraries' start, on a thread
        // of their own: all of them are there for the GUI thread's windows.
        int fontFiles = 0;
        // An id without a registered font gives an empty family list, so the sum counts the
        // registered ones among the first 64 ids.
        for (int id = 0; id < 64; ++id)
            fontFiles += QFontDatabase::applicationFontFamilies(id).isEmpty() ? 0 : 1;
        childReport(QStringLiteral("fontFiles"), QString::number(fontFiles));
        QFont semibold(QStringLiteral("Inter"));
        semibold.setWeight(QFont::DemiBold);
        // QFontInfo describes the face really chosen, not the one asked for. If the semibold face
        // were not registered, Qt would settle for another and the style name would differ. The
        // blank is removed so that "Semi Bold" and "SemiBold" compare as equal.
        childReport(QStringLiteral("semiboldFace"), QFontInfo(semibold).styleName().remove(QLatin1Char(' ')));
        // The parent reads the log through this path after the child has ended.
        childReport(QStringLiteral("logFile"), app.getSettings().value(QStringLiteral("Logging/logFile")).toString());
        // The usage report is complete (its time stamp set) before the window goes.
        QObject::connect(app.getMainWidget(), &QObject::destroyed, [&app] {
            // Runs while the main window is being destroyed. A 1 says that the usage map already
            // had its time stamp, so whatever completes the report has to run before the window is
            // deleted. The application is captured by reference and must outlive the window.
            childReport(QStringLiteral("usageCompleteWhenTheWindowWent"),
                        QString::number(app.editActivityReport().getMap(false).contains("timestamp")));
        });
        childReport(QStringLiteral("ticking"), QString::number(controller.getEngineTimer().isActive()));
        // Of the shown window's widgets, only the GL view and the widgets
        // holding it have X windows of their own.
        const auto holdsGL = [](const QWidget* widget) {
            // True for the GL view itself and for each widget that contains one. A native child
            // makes Qt give its ancestors native windows as well, so those are expected and not
            // counted as stray.
            if (widget->inherits("QGLWidget"))
                return true;
            const QList<QWidget*> inside = widget->findChildren<QWidget*>();
            return std::any_of(inside.begin(), inside.end(), [](const QWidget* w) { return w->inherits("QGLWidget"); });
        };
        int glWindows = 0;
        QStringList strayWindows;
        for (QWidget* widget : app.getMainWidget()->findChildren<QWidget*>()) {
            // internalWinId only looks: it is 0 for a widget without a native window. winId would
            // create the window it is asked about and so falsify the count.
            if (!widget->internalWinId())
                continue;
            if (holdsGL(widget))
                ++glWindows;
            else
                strayWindows << QString::fromLatin1(widget->metaObject()->className());
        }
        childReport(QStringLiteral("glWindows"), QString::number(glWindows));
        childReport(QStringLiteral("strayWindows"), QString::number(strayWindows.size()));
        // Only for the failure message, so that a stray window can be traced to its class.
        childReport(QStringLiteral("strayWindowClasses"), strayWindows.join(QLatin1Char(',')));
        if (childEnv("KYD_TEST_MODIFIED") == QLatin1String("1"))
            app.editProject()->setModified(true);
        // A path below the home folder, as loads and errors leave in the log.
        ox::oxLogObject(ox::oxLogType::INFO, "", ox::oxLog::msInstance, nullptr)
            << "run marker " << childEnv("KYD_TEST_MARKER").toUtf8().constData() << " opened "
            << (QDir::homePath() + QStringLiteral("/parts/secret.stp")).toUtf8().constData();
        // The hardware report's device listing waits while something loads,
        // then follows at the next idle moment; this run closes once it has.
        if (childEnv("KYD_TEST_BUSY") == QLatin1String("1")) {
            // Both values are read before the event loop runs; a 0 shows that the start itself
            // neither listed the devices nor started the web client.
            childReport(QStringLiteral("listedBeforeTheLoop"), QString::number(app.isHardwareReportComplete()));
            childReport(QStringLiteral("httpBeforeTheLoop"), QString::number(ox::IsOxHttpInitialized()));
            // The load is pretended through the status alone, so it is the status that the listing
            // has to respect.
            app.setApplicationStatus(AppStatus(AppStatusLoading, "test load"));
            // The loop runs for 600 ms in the loading state, which gives a listing that ignores
            // the status time to show itself before the value is read. Only then is the status
            // reset to idle.
            QTimer::singleShot(600, &app, [&app] {
                childReport(QStringLiteral("listedWhileLoading"), QString::number(app.isHardwareReportComplete()));
                app.setApplicationStatus(AppStatus());
                auto* poll = new QTimer(&app);
                QObject::connect(poll, &QTimer::timeout, &app, [&app, poll] {
                    if (!app.isHardwareReportComplete())
                        return;
                    poll->stop();
                    childReport(QStringLiteral("listedOnceIdle"), QStringLiteral("1"));
                    // The OpenCL driver cannot be unloaded once started.
                    std::ifstream maps("/proc/self/maps");
                    // The maps of this process name each library loaded into it. "libpocl" among
                    // them means that the OpenCL driver was started here and not in the listing
                    // program.
                    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
                    childReport(QStringLiteral("openCLDriverHere"),
                                QString::number(mapped.find("libpocl") != std::string::npos));
                    app.getMainWidget()->closeWidget();
                });
                poll->start(20);
            });
            // Leaves before the timed close further down, which would end the run ahead of the
            // listing.
            return;
        }
        // Runs inside the event loop, with the window up. The timer is paused and resumed, the
        // window hidden and shown, and each value is read directly after its call, so the change
        // has to take effect at once and not at the next frame. The window is visible again before
        // the run is closed.
        QTimer::singleShot(400, [&app, &controller, close] {
            MainWidget* window = app.getMainWidget();
            childReport(QStringLiteral("enabled"), QString::number(window->isEnabled()));
            app.setUpdateEngineEnabled(false);
            childReport(QStringLiteral("pausedTicking"), QString::number(controller.getEngineTimer().isActive()));
            app.setUpdateEngineEnabled(true);
            window->hide();
            childReport(QStringLiteral("hiddenInterval"), QString::number(controller.getEngineTimer().interval()));
            window->show();
            childReport(QStringLiteral("shownInterval"), QString::number(controller.getEngineTimer().interval()));
            // SIGTERM can be handled and leads to a normal close. SIGKILL cannot be caught, so the
            // finished hook does not run and nothing is cleaned up. "close" takes QWidget's own
            // way, and each other value, an unset variable included, calls closeWidget, so a run
            // without instructions ends too.
            if (close == QLatin1String("signal"))
                ::raise(SIGTERM);
            else if (close == QLatin1String("kill"))
                ::raise(SIGKILL);
            else if (close == QLatin1String("close"))
                window->close();
            else
                window->closeWidget();
        });
        // A second termination: "TERM after" the first one's question was
        // answered, "INT while" it waits. Timed by the question, not the
        // clock: a loaded machine may take seconds to show it.
        const QString second = childEnv("KYD_TEST_SECOND_SIGNAL");
        if (!second.isEmpty()) {
            // A modal dialog runs an event loop of its own in which this timer still fires;
            // without that the "while" case could not be timed.
            auto* poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, [poll, second] {
                // "INT while" needs a dialog that is open now and already recorded. "TERM after"
                // needs a recorded box and no open dialog, so the first question has been
                // answered. Before the first question nothing is recorded, and both kinds keep
                // waiting.
                const bool open = qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr;
                const bool asked = boxesRecorded() > 0;
                const bool waiting = second.endsWith(QLatin1String("while"));
                // Waiting for the question: it is recorded too, or the
                // second signal could end the run before the box was seen.
                if (waiting ? !(open && asked) : (!asked || open))
                    return;
                // Stopped first, as a further tick would raise a third signal.
                poll->stop();
                ::raise(second.startsWith(QLatin1String("INT")) ? SIGINT : SIGTERM);
            });
            poll->start(100);
        }
    };
    hooks.finished = [](PluginManager& app) {
        // The first two values are written ahead of the loop that never ends: the parent still
        // checks cancelSeen in a run whose exit is stuck on purpose and then cut off by the time
        // limit. Reports placed after the loop are lost in such a run.
        childReport(QStringLiteral("librariesStopped"), QString::number(app.areLibrariesTerminated()));
        childReport(QStringLiteral("cancelSeen"), QString::number(longLoadDriver().cancelSeen));
        // Stands for any thread the exit waits for that never ends.
        if (childEnv("KYD_TEST_STUCK_EXIT") == QLatin1String("1"))
            for (;;)
                QThread::msleep(10);
        const ox::oxVariantMapImpl& usage = app.editActivityReport().getMap(false);
        childReport(QStringLiteral("renderer"), QString::fromStdString(usage.getValue("renderer").toString()));
        // The device listing is part of it, also in a run that ended before
        // the listing's moment came.
        const ox::oxVariant& hardware = usage.getValue("hwinfo");
        // Gives 1 only if hwinfo is a map with all four sections; a single absent section turns it
        // into 0.
        childReport(QStringLiteral("hwinfo"),
                    QString::number(hardware.getType() == ox::oxVariant::MAP && hardware.getMap().contains("CPU") &&
                                    hardware.getMap().contains("OpenGL") && hardware.getMap().contains("Vulkan") &&
                                    hardware.getMap().contains("OpenCL")));
        const std::string& text = app.getHardwareReport();
        childReport(QStringLiteral("hardwareText"), QString::number(text.find("\"OpenGL\"") != std::string::npos &&
                                                                    text.find("\"Vulkan\"") != std::string::npos));
    };
    // Has to happen before launchAndExit, which runs the viewer and with it the hooks.
    setStartupHooks(hooks);

    launchAndExit();
}

// ---- one instance per user ------------------------------------------------

TEST(ShellSingleInstance, MessagesSurviveAnyFileNameAndRefuseDamagedRecords)
{
    // A blank, a question mark, letters outside ASCII and an empty name: none of them may be taken
    // for a separator, and the empty entry has to come back as an entry, so that the list keeps
    // its length of four.
    const QStringList files{QStringLiteral("/a/b c.stp"), QStringLiteral("/x/what?.obj"),
                            QString::fromUtf8("/d/\xc3\xa9t\xc3\xa9.fbx"), QString()};
    QStringList decoded;
    ASSERT_TRUE(KydSingleInstance::DecodeMessage(KydSingleInstance::EncodeMessage(files), decoded));
    EXPECT_EQ(decoded, files);

    const QByteArray good = KydSingleInstance::EncodeMessage({QStringLiteral("/a.stp")});
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // One byte is overwritten in each copy, offset 4 in the count and offset 11 in the length of
    // the first name, as the case names say. The decoder has to compare both with the bytes that
    // are really there. A change of the message layout moves these offsets, and the rows would
    // then damage something else.
    QByteArray hugeCount = good;
    hugeCount[4] = char(0x7f);
    QByteArray longName = good;
    longName[11] = char(0x40);
    const Case damaged[] = {
        {"empty", QByteArray()},
        {"truncated", good.left(good.size() - 1)},
        {"trailing byte", good + 'x'},
        {"count past the bytes", hugeCount},
        {"name past the bytes", longName},
    };
    for (const Case& row : damaged) {
        QStringList out;
        EXPECT_FALSE(KydSingleInstance::DecodeMessage(row.bytes, out)) << "case " << row.name;
    }
}

TEST_F(ShellLaunchTest, ASecondStartHandsItsFilesOverAbsoluteAndEndsTouchingNothing)
{
    // The first instance is this test process. It owns the socket but has not called
    // startDelivery, like a viewer that is still starting up.
    KydSingleInstance first;
    ASSERT_TRUE(first.tryBecomePrimary());
    ASSERT_TRUE(first.getError().isEmpty()) << first.getError().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(first.getSocketPath()).constData(), &info), 0);
    // The mask drops the file type and keeps the permission bits: reading and writing for the
    // owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QSignalSpy received(&first, &KydSingleInstance::messageReceived);
    const QString work = mFolders.path("work");
    QDir().mkpath(work);
    const QString config = mFolders.path("second-config");
    // The second start runs while the first has not taken messages yet: they
    // are held, not lost.
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KYD_TEST_RESULT"), mFolders.path("second.txt"));
    // One argument per line. The names are relative, so the message shows whether they were made
    // absolute against the child's working directory, and --start must not arrive as a file.
    env.insert(QStringLiteral("KYD_TEST_ARGS"), QStringLiteral("part.stp\nwhat?.obj\n--start"));
    // This folder does not exist beforehand, so finding it afterwards would mean that the second
    // start wrote settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    child->setProcessEnvironment(env);
    child->setWorkingDirectory(work);
    QElapsedTimer elapsed;
    elapsed.start();
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ShellLaunchChild.Run")});
    // Within the hand-over's own time-out: the second start must not wait
    // for the first to take its message.
    const int limitMs = KydSingleInstance::kDefaultTimeoutMs * kChildSlowdown;
    // qWait keeps this process's event loop running, so the first instance's socket can be served
    // meanwhile. The loop allows twice the limit: a child that is merely late still ends and then
    // fails the time check, not the state check.
    while (child->state() != QProcess::NotRunning && elapsed.elapsed() < 2 * limitMs)
        QTest::qWait(20);
    ASSERT_EQ(child->state(), QProcess::NotRunning);
    EXPECT_EQ(child->exitCode(), 0);
    EXPECT_LT(elapsed.elapsed(), limitMs);
    child.reset();
    EXPECT_FALSE(QFileInfo::exists(config)) << "the second start wrote settings";
    EXPECT_EQ(received.count(), 0);

    // No event loop runs between this call and the count, so the held message has to be delivered
    // within the call, with both files in one list.
    first.startDelivery();
    ASSERT_EQ(received.count(), 1);
    const QStringList expected{QDir(work).absoluteFilePath(QStringLiteral("part.stp")),
                               QDir(work).absoluteFilePath(QStringLiteral("what?.obj"))};
    EXPECT_EQ(received.at(0).at(0).toStringList(), expected);
}

// Without XDG_RUNTIME_DIR the lock and the socket live in <tmp>/3dtrelk-<uid>,
// a name anyone may take first. The environment of one case at a time.
class ShellLaunchTestGuardFolder : public ShellLaunchTest {
protected:
    ShellLaunchTestGuardFolder()
    {
        mSavedTmp = qgetenv("TMPDIR");
        // Empty, not removed: an empty value has to count as no runtime folder, so that the search
        // goes on to the temporary one.
        qputenv("XDG_RUNTIME_DIR", QByteArray());
    }
    ~ShellLaunchTestGuardFolder() override { qputenv("TMPDIR", mSavedTmp); }

    // A fresh temporary folder for the next case; the guard's path in it.
    QString freshTemporary(const QString& name)
    {
        // Only the parent folder is made here, so each case decides what stands at the guard's
        // path. For user id 1000 that path ends in "/3dtrelk-1000". The changed TMPDIR holds for
        // the whole process until the destructor puts the saved one back.
        const QString tmp = mFolders.path(QStringLiteral("tmp-") + name);
        EXPECT_TRUE(QDir().mkpath(tmp));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        return tmp + QStringLiteral("/3dtrelk-") + QString::number(::getuid());
    }
    static mode_t modeOf(const QString& path)
    {
        struct stat info {};
        // lstat describes a link itself and not its target. A path that cannot be read gives 0,
        // which equals none of the expected modes.
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
    }
    static bool makeFolder(const QString& path, mode_t mode)
    {
        const QByteArray name = QFile::encodeName(path);
        // The mode is set by chmod, because the umask cuts what mkdir is given: with a umask of
        // 022, a mkdir with 0777 gives 0755, and the rows for open folders would test something
        // else.
        return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), mode) == 0;
    }
    static bool asRoot() { return ::getuid() == 0; }
    // chown takes a plain number, so no account with this id has to exist.
    static constexpr uid_t kOtherUser = 4242;

private:
    QByteArray mSavedTmp;
};

TEST_F(ShellLaunchTestGuardFolder, OnlyAFolderOfTheUsersOwnThatNoOneElseMayEnterIsUsed)
{
    struct Case {
        const char* name;
        // Puts something at the guard's path, or leaves it free, and returns false if that did not
        // work, so that a failed preparation is not read as a refusal.
        std::function<bool(const QString& guard)> prepare;
        bool used;
        bool rootOnly = false;
    };
    const Case cases[] = {
        {"missing: made private", [](const QString&) { return true; }, true},
        {"private already", [](const QString& guard) { return makeFolder(guard, 0700); }, true},
        {"open to everyone", [](const QString& guard) { return makeFolder(guard, 0777); }, false},
        {"open to the group", [](const QString& guard) { return makeFolder(guard, 0750); }, false},
        {"a link to a private folder",
         [](const QString& guard) {
             // The folder behind the link would be accepted on its own; only the link makes the
             // difference. A check that follows links would take it.
             return makeFolder(guard + QStringLiteral("-real"), 0700) &&
                    QFile::link(guard + QStringLiteral("-real"), guard);
         },
         false},
        {"a file", [](const QString& guard) { return QFile(guard).open(QIODevice::WriteOnly); }, false},
        {"another user's, private to them",
         [](const QString& guard) {
             // The owner is changed last, and -1 leaves the group as it is. With mode 0700 the
             // permissions look right, so only a check of the owner can refuse this folder.
             return makeFolder(guard, 0700) && ::chown(QFile::encodeName(guard).constData(), kOtherUser, -1) == 0;
         },
         false, true},
        {"another user's, open to everyone",
         [](const QString& guard) {
             return makeFolder(guard, 0777) && ::chown(QFile::encodeName(guard).constData(), kOtherUser, -1) == 0;
         },
         false, true},
    };
    for (const Case& row : cases) {
        if (row.rootOnly && !asRoot())
            continue; // only root can give a folder to another user
        // Turns the row's name into a folder name: "missing: made private" becomes
        // "missing_made_private".
        const QString guard = freshTemporary(QString::fromLatin1(row.name).replace(' ', '_').remove(':'));
        ASSERT_TRUE(row.prepare(guard)) << "case " << row.name;
        QString refusal;
        const QString folder = KydSingleInstance::GetRuntimeFolder(&refusal);
        // Exactly one of the two is filled: a usable folder comes with an empty refusal, an
        // unusable one with an empty path and a reason.
        EXPECT_EQ(folder, row.used ? guard : QString()) << "case " << row.name;
        EXPECT_EQ(refusal.isEmpty(), row.used) << "case " << row.name;
        if (row.used) {
            // The wider mask takes in the set-id and sticky bits, so the folder has to be exactly
            // 0700, whether it was found or just made.
            EXPECT_EQ(modeOf(guard) & 07777, 0700u) << "case " << row.name;
            continue;
        }
        // The viewer then runs alone: no lock, no socket, no one to send to.
        KydSingleInstance instance;
        // True together with a filled error means running alone: the start may go on, while
        // listening and sending are both refused.
        EXPECT_TRUE(instance.tryBecomePrimary()) << "case " << row.name;
        EXPECT_FALSE(instance.getError().isEmpty()) << "case " << row.name;
        EXPECT_FALSE(instance.listen()) << "case " << row.name;
        EXPECT_FALSE(instance.sendMessage({QStringLiteral("/m/a.stp")}, 500)) << "case " << row.name;
        // For a link the folder behind it is searched, since that is where a lock or socket would
        // have landed. For the row with a plain file the path is no folder and the list is empty
        // anyway.
        EXPECT_TRUE(QDir(QFileInfo(guard).isSymLink() ? guard + QStringLiteral("-real") : guard)
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                        .isEmpty())
            << "case " << row.name << ": nothing written there";
    }

    // A runtime folder that is not private is passed over as well.
    const QString guard = freshTemporary(QStringLiteral("runtime"));
    const QString runtime = mFolders.path(QStringLiteral("open-runtime"));
    ASSERT_TRUE(makeFolder(runtime, 0777));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // An unusable runtime folder does not end the search: the result is the folder in the
    // temporary directory, not an empty path.
    EXPECT_EQ(KydSingleInstance::GetRuntimeFolder(), guard);
}

// The folder prepared as another local user would: a lock naming a live
// process and a listening socket. The viewer must not hand them its files
// and step aside; it starts alone and says why in its log.
TEST_F(ShellLaunchTestGuardFolder, AViewerFacingAPlantedGuardStartsAloneAndSendsNothing)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool link;
        bool otherUser;
    };
    const Case cases[] = {
        {"open to everyone", 0777, false, false},
        {"a link to the planted folder", 0700, true, false},
        {"another user's", 0777, false, true},
    };
    for (const Case& row : cases) {
        if (row.otherUser && !asRoot())
            continue;
        const QString guard = freshTemporary(QString::fromLatin1(row.name).replace(' ', '_'));
        const QString planted = row.link ? guard + QStringLiteral("-real") : guard;
        // Private at first in every row. The lock and the socket have to be created while the
        // folder still belongs to this process; only afterwards is it linked, opened or given
        // away.
        ASSERT_TRUE(makeFolder(planted, 0700)) << "case " << row.name;
        // The child is this program: its key is ours.
        QLockFile lock(planted + QLatin1Char('/') + KydSingleInstance::DefaultKey() + QStringLiteral(".lock"));
        // Held by this process, which is alive, so the lock does not look stale. A viewer that
        // accepted the folder would conclude that another instance is running.
        ASSERT_TRUE(lock.tryLock(0)) << "case " << row.name;
        QLocalServer server;
        // Really listening, so that an attempt to connect would succeed and be seen below.
        ASSERT_TRUE(server.listen(planted + QLatin1Char('/') + KydSingleInstance::DefaultKey() + QStringLiteral(".socket")))
            << "case " << row.name;
        if (row.link) {
            ASSERT_TRUE(QFile::link(planted, guard)) << "case " << row.name;
        }
        ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), row.mode), 0) << "case " << row.name;
        if (row.otherUser) {
            ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), kOtherUser, -1), 0) << "case " << row.name;
        }

        QDir(mFolders.path("config")).removeRecursively();
        // The child gets the same situation through its environment: no runtime folder, and a
        // temporary directory whose guard path is already taken.
        const ChildRun run = runChild({{"KYD_TEST_CLOSE", "widget"},
                                       {"XDG_RUNTIME_DIR", QString()},
                                       {"TMPDIR", QFileInfo(guard).absolutePath()}},
                                      {QStringLiteral("/m/secret.stp")});
        EXPECT_EQ(run.exitCode, 0) << "case " << row.name;
        EXPECT_EQ(run.value("enabled"), QStringLiteral("1")) << "case " << row.name << ": the window came";
        // The file must turn up in the child's own handler. Had it been handed to the planted
        // socket, the child would have ended without a "load" entry.
        EXPECT_EQ(run.values.values(QStringLiteral("load")), QStringList{QStringLiteral("/m/secret.stp")})
            << "case " << row.name << ": it opened its file itself";
        // A connection made while the child ran would still be pending on the listening socket, so
        // a short wait after its end is enough.
        EXPECT_FALSE(server.waitForNewConnection(100)) << "case " << row.name << ": it sent its files away";
        const QByteArray log = readFile(run.value("logFile"));
        EXPECT_TRUE(log.contains("CRITICAL") && log.contains("This viewer runs alone"))
            << "case " << row.name << "\n" << log.constData();
        server.close();
        lock.unlock();
    }
}

TEST(ShellSingleInstance, TheStartFlagIsDroppedOnlyAsTheExactLastArgument)
{
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        bool dropped;
    };
    // The first entry is the program's name. That is why "--start" counts in {"viewer", "--start"}
    // but not when it stands alone, where it is the program itself.
    const Case cases[] = {
        {"last", {"viewer", "a.stp", "--start"}, true},
        {"alone", {"viewer", "--start"}, true},
        {"not last", {"viewer", "--start", "a.stp"}, false},
        {"longer", {"viewer", "a.stp", "--started"}, false},
        {"program only", {"--start"}, false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(EndsWithStartFlag(int(row.arguments.size()), row.arguments.data()), row.dropped)
            << "case " << row.name;
}

// ---- the start-up sequence ------------------------------------------------

TEST_F(ShellLaunchTest, EveryFatalStepShowsOneBoxStopsTheLibrariesAndEndsWithItsOwnCode)
{
    struct Case {
        const char* name;
        QMap<QString, QString> environment;
        const char* box;
        int exitCode;
        // The value expected in the setting of that name after the run: false where a step failed,
        // true where the graphics were too weak. An empty engine below means that the row does not
        // check that setting.
        bool wdpe;
        const char* engine;
    };
    const QString weak = QStringLiteral("The OpenGL capabilities of your computer are too low");
    // The last two rows take one limit each. "2,0,1,30" fails on OpenGL 2.0 although its GLSL is
    // high enough, and "2,1,1,0" has a sufficient OpenGL but fails on GLSL 1.00.
    const Case cases[] = {
        {"model", {{"KYD_TEST_FAIL", "model"}}, "Could not create materials, application will now exit",
         KydExitModelFailed, false, ""},
        {"renderer", {{"KYD_TEST_FAIL", "renderer"}}, "Could not initialize rendering, application will now exit",
         KydExitRendererFailed, false, ""},
        {"GUI", {{"KYD_TEST_FAIL", "gui"}}, "Could not create GUI, application will now exit", KydExitGuiFailed, false,
         ""},
        {"3D window", {{"KYD_TEST_FAIL", "view"}}, "Could not setup 3D window, application will now exit",
         KydExit3DViewFailed, false, ""},
        {"OpenGL 2.0", {{"KYD_TEST_GL", "2,0,1,30"}}, "The OpenGL capabilities", KydExitGraphicsTooWeak, true,
         "software"},
        {"GLSL 1.00", {{"KYD_TEST_GL", "2,1,1,0"}}, "The OpenGL capabilities", KydExitGraphicsTooWeak, true,
         "software"},
    };
    for (const Case& row : cases) {
        // Each row has to start without settings. The "software" engine stored by the OpenGL 2.0
        // row would otherwise be in force when the GLSL row starts.
        QDir(mFolders.path("config")).removeRecursively();
        const ChildRun run = runChild(row.environment);
        EXPECT_EQ(run.exitCode, row.exitCode) << "case " << row.name;
        EXPECT_EQ(run.values.count(QStringLiteral("box")), 1) << "case " << row.name;
        EXPECT_TRUE(run.value("box").contains(QString::fromLatin1(row.box))) << "case " << row.name;
        // Written by the finished hook, so a start that fails half-way still has to pass through
        // the regular shut-down.
        EXPECT_EQ(run.value("librariesStopped"), QStringLiteral("1")) << "case " << row.name;
        EXPECT_EQ(userSetting("wdpe").toBool(), row.wdpe) << "case " << row.name;
        if (*row.engine) {
            EXPECT_EQ(userSetting("engine").toString(), QString::fromLatin1(row.engine)) << "case " << row.name;
        }
    }
}

// A settings file edited by hand: a comma is the separator it says; a value
// the start refuses stops it with one box that names the key, as the user
// reads it, and the next start goes on.
TEST_F(ShellLaunchTest, HandEditedSettingsStartOrSayWhichKeyIsWrong)
{
    struct Case {
        const char* name;
        QByteArray line;
        int exitCode;
        QString box;
    };
    const Case cases[] = {
        {"comma", "Import\\columnSeparator=,", KydExitOk, QString()},
        {"empty", "Import\\columnSeparator=", KydExitSettingsRefused,
         QStringLiteral("The setting \"CSVDriver/Import/columnSeparator\" must not be empty")},
    };
    for (const Case& row : cases) {
        QDir(mFolders.path("config")).removeRecursively();
        // firstlaunch is not 0, so no welcome appears and a counted box can only be about the
        // settings.
        writeFile(userSettingsPath(), "[General]\nsettingsVersion=1\nfirstlaunch=1\n[CSVDriver]\n" + row.line + "\n");
        const ChildRun run = runChild({});
        EXPECT_EQ(run.exitCode, row.exitCode) << "case " << row.name << ": " << run.all();
        if (row.box.isEmpty()) {
            EXPECT_EQ(run.values.count(QStringLiteral("box")), 0) << "case " << row.name << ": " << run.all();
        } else {
            ASSERT_EQ(run.values.count(QStringLiteral("box")), 1) << "case " << row.name << ": " << run.all();
            EXPECT_TRUE(run.value("box").contains(row.box))
                << "case " << row.name << ": " << run.value("box").toStdString();
            // An ampersand would mean that the quotes around the key were shown in escaped form
            // and not as the user should read them.
            EXPECT_FALSE(run.value("box").contains(QLatin1Char('&'))) << run.value("box").toStdString();
            // The folder is not cleared in between: this start runs on the file the refused one
            // left behind, where the key holds its default again.
            EXPECT_EQ(runChild({}).exitCode, KydExitOk) << "case " << row.name << ": the next start";
        }
        EXPECT_EQ(userSetting("CSVDriver/Import/columnSeparator").toString(), QStringLiteral(","))
            << "case " << row.name;
    }
}

// A graphics card too weak for the deferred renderer: the exit chooses the
// software engine, and the next start draws with it without a word.
TEST_F(ShellLaunchTest, TheStartAfterAWeakGraphicsExitDrawsWithTheSoftwareEngine)
{
    QDir(mFolders.path("config")).removeRecursively();
    const ChildRun weak = runChild({{"KYD_TEST_GL", "2,0,1,30"}});
    ASSERT_EQ(weak.exitCode, KydExitGraphicsTooWeak);
    ASSERT_EQ(userSetting("engine").toString(), QStringLiteral("software"));

    // The version override is gone but the settings of the first run remain, so the software
    // engine can only come from the stored choice.
    const ChildRun next = runChild({});
    EXPECT_EQ(next.exitCode, KydExitOk) << "not stopped at the renderer";
    EXPECT_EQ(next.values.count(QStringLiteral("box")), 0) << next.value("box").toStdString();
    EXPECT_EQ(next.value("renderer"), QStringLiteral("software"));
    EXPECT_EQ(userSetting("engine").toString(), QStringLiteral("software")) << "the choice is kept";
    const QByteArray log = readFile(next.value("logFile"));
    EXPECT_FALSE(log.contains("is not part of this version")) << log.constData();
}

TEST_F(ShellLaunchTest, ACleanStartLoadsTheCommandLineOnceAndEndsWithZero)
{
    // GLSL "1.20" parses as 1 and 20 and passes.
    const ChildRun run = runChild({{"KYD_TEST_GL", "2,1,1,20"}},
                                  {QStringLiteral("/m/a.stp"), QStringLiteral("/m/b.stp"), QStringLiteral("--start")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.values.count(QStringLiteral("box")), 0) << run.value("box").toStdString();
    // values() returns all the entries of the key, so equality with a list of one proves a single
    // request holding both files, with --start left out.
    EXPECT_EQ(run.values.values(QStringLiteral("load")), QStringList{QStringLiteral("/m/a.stp;/m/b.stp")});
    EXPECT_EQ(run.value("enabled"), QStringLiteral("1"));
    EXPECT_EQ(run.value("interval"), QString::number(ViewerApp::kFrameIntervalMs));
    // Has to follow the number of font files the viewer registers.
    EXPECT_EQ(run.value("fontFiles"), QStringLiteral("14"));
    EXPECT_EQ(run.value("semiboldFace"), QStringLiteral("SemiBold"));
    EXPECT_EQ(run.value("ticking"), QStringLiteral("1"));
    // Without a single native GL window the 0 stray windows below would prove nothing.
    EXPECT_NE(run.value("glWindows"), QStringLiteral("0"));
    EXPECT_EQ(run.value("strayWindows"), QStringLiteral("0")) << run.value("strayWindowClasses").toStdString();
    EXPECT_EQ(run.value("pausedTicking"), QStringLiteral("0"));
    EXPECT_EQ(run.value("hiddenInterval"), QStringLiteral("2000")) << "a hidden window draws every 2 s";
    EXPECT_EQ(run.value("shownInterval"), QString::number(ViewerApp::kFrameIntervalMs));
    EXPECT_EQ(run.value("librariesStopped"), QStringLiteral("1"));
    EXPECT_EQ(run.value("usageCompleteWhenTheWindowWent"), QStringLiteral("1"));
    EXPECT_TRUE(userSetting("wdpe").toBool());
}

// A termination from outside (SIGTERM, SIGINT) is a close: a modified
// project is asked about. Nobody may be there to answer, so a second one
// while the question waits ends the viewer at once.
TEST_F(ShellLaunchTest, TerminationsAskAsTheCloseButtonDoesAndASecondOneEndsAtOnce)
{
    struct Case {
        const char* name;
        QMap<QString, QString> environment;
        int boxes;
    };
    // The answers are used in order, one for each question: "none,DISCARD" cancels the first and
    // discards at the second, which gives two boxes. "-" leaves the question open, so that the
    // second signal meets it while it waits.
    const Case cases[] = {
        {"close button path", {{"KYD_TEST_CLOSE", "widget"}}, 0},
        {"close()", {{"KYD_TEST_CLOSE", "close"}}, 0},
        {"SIGTERM, nothing to lose", {{"KYD_TEST_CLOSE", "signal"}}, 0},
        {"SIGTERM, modified: the question, then DISCARD",
         {{"KYD_TEST_CLOSE", "signal"}, {"KYD_TEST_MODIFIED", "1"}, {"KYD_TEST_ANSWER", "DISCARD"}},
         1},
        {"SIGTERM, modified, cancelled: the next one asks again",
         {{"KYD_TEST_CLOSE", "signal"},
          {"KYD_TEST_MODIFIED", "1"},
          {"KYD_TEST_ANSWER", "none,DISCARD"},
          {"KYD_TEST_SECOND_SIGNAL", "TERM after"}},
         2},
        {"SIGINT while the question waits",
         {{"KYD_TEST_CLOSE", "signal"},
          {"KYD_TEST_MODIFIED", "1"},
          {"KYD_TEST_ANSWER", "-"},
          {"KYD_TEST_SECOND_SIGNAL", "INT while"}},
         1},
    };
    for (const Case& row : cases) {
        QDir(mFolders.path("config")).removeRecursively();
        const ChildRun run = runChild(row.environment);
        EXPECT_EQ(run.exitCode, 0) << "case " << row.name;
        // Checked twice, as the code of the process and as the entry in the result file. A child
        // ended by the signal itself would not get to write that entry.
        EXPECT_EQ(run.value("exit"), QStringLiteral("0")) << "case " << row.name << ": " << run.all();
        EXPECT_EQ(run.values.count(QStringLiteral("box")), row.boxes) << "case " << row.name << ": " << run.all();
        for (const QString& box : run.values.values(QStringLiteral("box")))
            EXPECT_TRUE(box.contains(QStringLiteral("Save project?"))) << "case " << row.name;
        EXPECT_LT(run.elapsedMs, 30000 * kChildSlowdown) << "case " << row.name;
        EXPECT_TRUE(userSetting("wdpe").toBool()) << "case " << row.name;
    }
}


// A viewer told to end while a file loads cancels the load and ends, after
// the question where there is unsaved work. A reader that asks whether to go
// on stops; one stuck in a decoder that never asks is left behind, and the
// process ends all the same, with the code of a load that never ended.
TEST_F(ShellLaunchTest, AViewerToldToEndDuringALoadEndsWithinSeconds)
{
    struct Case {
        const char* name;
        QMap<QString, QString> environment;
        int exitCode;
        int boxes;
    };
    // A run ends with 0 only if the reader stops and nothing else blocks the exit. In the last row
    // the load does end, so a limit on the load alone would not help: the exit as a whole has to
    // be limited, and it reports the same code.
    const Case cases[] = {
        {"SIGTERM, a reader that stops when asked", {{"KYD_TEST_LOAD", "patient"}}, 0, 0},
        {"SIGHUP, a reader that stops when asked", {{"KYD_TEST_LOAD", "patient"}, {"KYD_TEST_LOAD_SIGNAL", "HUP"}}, 0,
         0},
        {"SIGTERM, a decoder that never returns", {{"KYD_TEST_LOAD", "endless"}}, PluginManager::kLoadHangExitCode, 0},
        {"SIGTERM, modified: the question, DISCARD, then a decoder that never returns",
         {{"KYD_TEST_LOAD", "endless"}, {"KYD_TEST_MODIFIED", "1"}, {"KYD_TEST_ANSWER", "DISCARD"}},
         PluginManager::kLoadHangExitCode, 1},
        {"SIGTERM, the load stops, something else of the exit never ends",
         {{"KYD_TEST_LOAD", "patient"}, {"KYD_TEST_STUCK_EXIT", "1"}}, PluginManager::kLoadHangExitCode, 0},
    };
    for (const Case& row : cases) {
        QDir(mFolders.path("config")).removeRecursively();
        const ChildRun run = runChild(row.environment);
        const qint64 ended = QDateTime::currentMSecsSinceEpoch();
        EXPECT_EQ(run.exitCode, row.exitCode) << "case " << row.name << ": " << run.all();
        // Without this entry the load never began or had already ended. The empty text would also
        // convert to 0 and make the time difference meaningless.
        ASSERT_FALSE(run.value("signalledAt").isEmpty()) << "case " << row.name << ": " << run.all();
        // Only a hang is caught: the limits of the exit are some seconds.
        EXPECT_LT(ended - run.value("signalledAt").toLongLong(), 30000 * kChildSlowdown) << "case " << row.name;
        EXPECT_EQ(run.values.count(QStringLiteral("box")), row.boxes) << "case " << row.name << ": " << run.all();
        for (const QString& box : run.values.values(QStringLiteral("box")))
            EXPECT_TRUE(box.contains(QStringLiteral("Save project?"))) << "case " << row.name;
        // Only this reader asks whether to go on, so only here can the request to cancel have been
        // seen.
        if (row.environment.value("KYD_TEST_LOAD") == QLatin1String("patient"))
            EXPECT_EQ(run.value("cancelSeen"), QStringLiteral("1")) << "case " << row.name;
        if (row.exitCode == 0)
            EXPECT_TRUE(userSetting("wdpe").toBool()) << "case " << row.name;
    }
}

TEST_F(ShellLaunchTest, TheEngineStartValuesAreWrittenWhicheverWayTheOpenGLCheckGoes)
{
    const struct {
        const char* name;
        QMap<QString, QString> environment;
        int exitCode;
    } rows[] = {
        {"llvmpipe as it is", {{"KYD_TEST_CLOSE", "widget"}}, 0},
        {"a failing check", {{"KYD_TEST_GL", "2,0,1,30"}, {"KYD_TEST_ANSWER", "OK"}}, KydExitGraphicsTooWeak},
    };
    // The settings are not cleared between the rows, so the failing check stands last: it stores
    // the software engine, and a start after it would report "software" as its renderer.
    for (const auto& row : rows) {
        const ChildRun run = runChild(row.environment);
        EXPECT_EQ(run.exitCode, row.exitCode) << "case " << row.name;
        // The usage report's value, read by the finished hook. It is expected also from the run
        // that ends at the OpenGL check, so it has to be set before that check.
        EXPECT_EQ(run.value("renderer"), "hardware") << "case " << row.name;
        EXPECT_EQ(run.value("hwinfo"), "1") << "case " << row.name;
        EXPECT_EQ(run.value("hardwareText"), "1") << "case " << row.name;
    }
}

// The device listing (every Vulkan and OpenCL driver started) is no part of
// the start: it follows the first frame, waits while something loads, and
// is logged once. Its own process takes the drivers' memory with it; without
// that program the viewer lists the devices itself.
TEST_F(ShellLaunchTest, TheDeviceListingFollowsTheFirstFrameAndWaitsForTheLoad)
{
    const struct {
        const char* name;
        QMap<QString, QString> environment;
        // Tells where the listing took place: "0" if only the separate program loaded the driver,
        // "1" if the viewer had to do so itself.
        const char* openCLDriverHere;
    } rows[] = {
        {"in its own process", {{"KYD_TEST_BUSY", "1"}}, "0"},
        {"without the listing program",
         {{"KYD_TEST_BUSY", "1"}, {"KYD_TEST_DEVICES", "/nonexistent/3dtrelk-devices"}},
         "1"},
    };
    for (const auto& row : rows) {
        const ChildRun run = runChild(row.environment);
        EXPECT_EQ(run.exitCode, 0) << "case " << row.name << ": " << run.all();
        EXPECT_EQ(run.value("listedBeforeTheLoop"), "0") << "case " << row.name;
        EXPECT_EQ(run.value("listedWhileLoading"), "0") << "case " << row.name;
        EXPECT_EQ(run.value("listedOnceIdle"), "1") << "case " << row.name << ": " << run.all();
        EXPECT_EQ(run.value("openCLDriverHere"), row.openCLDriverHere) << "case " << row.name;
        EXPECT_EQ(run.value("hwinfo"), "1") << "case " << row.name;
        EXPECT_EQ(run.value("hardwareText"), "1") << "case " << row.name;
        const QByteArray log = readFile(run.value("logFile"));
        const qsizetype started = log.indexOf("Start the application");
        // indexOf gives -1 for a text that is absent, and each real position is greater than that,
        // so the comparison after this one means something only if the start record was found.
        EXPECT_GE(started, 0) << "case " << row.name;
        EXPECT_GT(log.indexOf("HwInformations"), started) << "case " << row.name;
        EXPECT_EQ(log.count("HwInformations"), 1) << "case " << row.name;
        // The web client starts at its first use, here the report, which
        // still names libcurl's version.
        EXPECT_EQ(run.value("httpBeforeTheLoop"), "0") << "case " << row.name;
        // Cut from the marker on and then at the end of its line, so the libcurl entry has to be
        // part of the report's own record.
        const QByteArray report = log.mid(log.indexOf("HwInformations"));
        EXPECT_TRUE(report.left(report.indexOf('\n')).contains("\"libcurl\":\"libcurl/")) << "case " << row.name;
    }
}

// The listing program writes the sections the view library writes here.
class ShellDeviceListing : public ShellTest {};

TEST_F(ShellDeviceListing, TheProgramWritesTheSectionsOfTheViewLibrarysListing)
{
    QProcess program;
    // Only standard output is compared; what the drivers print on standard error is dropped.
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/3dtrelk-devices"), QStringList());
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray listed = program.readAllStandardOutput();

    // The same listing is made in this process. The OpenCL library has to be initialised before
    // the devices are added and finalised after them.
    ox::opencl::initializeOpenCLLibrary();
    ox::oxVariantMapImpl here;
    ox::AddComputeDevicesToHardwareReport(here);
    ox::opencl::finalizeOpenCLLibrary();
    std::string expected;
    ASSERT_TRUE(ox::json::Json2Variant::Convert(here, expected, false));
    // Compared as text, so the order of the keys and the formatting have to agree as well as the
    // values.
    EXPECT_EQ(listed.toStdString(), expected);
    // Two empty listings would be equal too; the software renderer's name shows that a device was
    // really listed.
    EXPECT_NE(expected.find("llvmpipe"), std::string::npos);
}

TEST_F(ShellLaunchTest, TheFirstStartShowsTheWelcomeOnceAndRecordsNoConsent)
{
    const ChildRun first = runChild({{"KYD_TEST_FIRST_START", "1"}, {"KYD_TEST_CLOSE", "widget"}});
    EXPECT_EQ(first.exitCode, 0);
    ASSERT_EQ(first.values.count(QStringLiteral("box")), 1);
    EXPECT_TRUE(first.value("box").contains("WELCOME TO 3D TRELK QOR")) << first.value("box").toStdString();
    // The large lower bound rules out a mere flag, such as the 1 that the hand-edited settings
    // test writes.
    EXPECT_GT(userSetting("firstlaunch").toLongLong(), 1600000000);
    EXPECT_TRUE(userSetting("Privacy/asked").toBool()) << readFile(userSettingsPath()).toStdString();
    // Asked and answered are separate: the question is remembered, while the key for consent stays
    // without a value, which IsReportingAllowed takes as a no.
    EXPECT_FALSE(userSetting("Privacy/sendreport").isValid()) << "closed without a choice";

    // The environment is the same as before, so only the settings stored by the first run can keep
    // the welcome away.
    const ChildRun second = runChild({{"KYD_TEST_FIRST_START", "1"}, {"KYD_TEST_CLOSE", "widget"}});
    EXPECT_EQ(second.values.count(QStringLiteral("box")), 0) << "only once";
}

// The command line's files start loading before the welcome pages, which a
// new machine's first frames (every shader program compiled) keep waiting;
// the load is not repeated when the welcome ends.
TEST_F(ShellLaunchTest, OnAFirstStartTheCommandLineLoadsWhileTheWelcomeIsRead)
{
    const ChildRun run =
        runChild({{"KYD_TEST_FIRST_START", "1"}, {"KYD_TEST_CLOSE", "widget"}}, {QStringLiteral("/m/part.stp")});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.values.count(QStringLiteral("box")), 1) << run.all();
    EXPECT_TRUE(run.value("box").contains("WELCOME TO 3D TRELK QOR")) << run.value("box").toStdString();
    EXPECT_EQ(run.values.values(QStringLiteral("load")), QStringList{QStringLiteral("/m/part.stp")}) << "once";
    // A 1 means that firstlaunch was still 0 when the handler received the file. The check after
    // it shows that the value was stored later in the same run.
    EXPECT_EQ(run.value("loadBeforeTheWelcomeEnded"), QStringLiteral("1"));
    EXPECT_GT(userSetting("firstlaunch").toLongLong(), 1600000000);
}

// Real processes against the loopback receiver: the all-users settings name
// it as the report service, and the children trust its test certificate.
class ShellLaunchTestReports : public ShellLaunchTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(mServer.port(), 0) << "the loopback receiver did not start";
        ox::test::TestPkey key = ox::test::makeRsaKey(2048);
        const QString keyFile = mFolders.path("service.pem");
        // The key is made anew for each test, written as PKCS#8 PEM and then limited to its owner.
        writeFile(keyFile, QByteArray::fromStdString(ox::test::toPem(key.get(), ox::test::PemForm::Pkcs8Private)));
        QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner);
        // A local object: its destructor writes the file at the end of SetUp at the latest, hence
        // before a child reads it.
        QSettings deployment(allUsersSettingsPath(), QSettings::IniFormat);
        // Token and upload addresses lead to the same receiver, so one list of requests shows all
        // that a child sent to either.
        deployment.setValue("Reports/tokenEndpoint", QString::fromStdString(mServer.url("/token")));
        deployment.setValue("Reports/uploadUrl", QString::fromStdString(mServer.url("")));
        deployment.setValue("Reports/serviceAccount", "reports@project.example.test");
        deployment.setValue("Reports/keyId", "0123456789abcdef0123456789abcdef01234567");
        deployment.setValue("Reports/keyFile", keyFile);
        deployment.setValue("Reports/scopes", "https://auth.example.test/auth/devstorage.read_write");
    }
    ChildRun run(const char* marker, const char* close)
    {
        // The marker goes into the child's log and tells the runs apart in a report. The version
        // given passes the graphics check on whatever machine the test runs, and SSL_CERT_FILE
        // makes the child accept the receiver's certificate.
        return runChild({{"KYD_TEST_CLOSE", close},
                         {"KYD_TEST_MARKER", marker},
                         {"KYD_TEST_GL", "2,1,1,20"},
                         {"SSL_CERT_FILE", QString::fromStdString(ox::test::oxTestCertificates::get().caFile)}});
    }
    // The uploads so far, as (bucket, body).
    std::vector<std::pair<std::string, std::string>> uploads() const
    {
        const std::string text = mServer.recordedRequests();
        ox::oxVariantListImpl list;
        EXPECT_TRUE(ox::json::Json2Variant::Convert(text.data(), text.size(), list)) << text;
        std::vector<std::pair<std::string, std::string>> found;
        for (const ox::oxVariant& item : list) {
            const std::string target = item.getMap().getValue("target").toString();
            const std::string prefix = "/upload/storage/v1/b/";
            // Keeps uploads only, so token requests drop out. The bucket is the part between the
            // prefix and the next slash: "/upload/storage/v1/b/crashreport/o" gives "crashreport".
            // The order of the recording is kept, and the tests rely on it when they index the
            // result.
            if (target.compare(0, prefix.size(), prefix) == 0)
                found.emplace_back(target.substr(prefix.size(), target.find('/', prefix.size()) - prefix.size()),
                                   item.getMap().getValue("body").toString());
        }
        return found;
    }
    static ox::oxVariantMapImpl json(const std::string& text)
    {
        ox::oxVariantMapImpl map;
        EXPECT_TRUE(ox::json::Json2Variant::Convert(text.data(), text.size(), map)) << text;
        return map;
    }

    // A member, so it listens before SetUp asks for its port and goes on through all the child
    // runs of one test, collecting their requests.
    ox::test::oxTestHttpServer mServer{true};
};

TEST_F(ShellLaunchTestReports, NothingLeavesWithoutARecordedOptIn)
{
    // A run ended by SIGKILL comes back as -1. The run after it is the interesting one: it finds
    // the traces of a killed run and could report them, but no answer has been recorded.
    EXPECT_EQ(run("first", "kill").exitCode, -1);
    EXPECT_EQ(run("second", "widget").exitCode, 0) << "after a killed run";
    EXPECT_TRUE(uploads().empty()) << mServer.requestLines();
    EXPECT_EQ(mServer.recordedRequests().find("/token"), std::string::npos) << "not even a token request";

    // The same pair of runs again, now with a recorded no in place of no answer at all.
    presetUserSetting("Privacy/sendreport", false);
    EXPECT_EQ(run("third", "kill").exitCode, -1);
    EXPECT_EQ(run("fourth", "widget").exitCode, 0);
    EXPECT_TRUE(uploads().empty()) << "an opt-out sends nothing";
}

TEST_F(ShellLaunchTestReports, AKilledRunIsReportedOnceWithItsLogAndACleanEndSendsItsUsage)
{
    presetUserSetting("Privacy/sendreport", true);
    EXPECT_EQ(run("killedrun", "kill").exitCode, -1);
    EXPECT_TRUE(uploads().empty()) << "a killed run sends nothing itself";
    // Read after the killed run, so the id has to be stored while the viewer runs and not only at
    // a clean end.
    const QString uuid = userSetting("uuid").toString();
    EXPECT_TRUE(uuid.startsWith('{') && uuid.endsWith('}')) << uuid.toStdString();

    EXPECT_EQ(run("cleanrun", "widget").exitCode, 0);
    auto sent = uploads();
    // One upload for the killed run and one for the clean run itself. The crash report comes first
    // and the usage second, so the two indexes below are fixed.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "crashreport");
    const ox::oxVariantMapImpl crash = json(sent[0].second);
    const std::string log = crash.getValue("log").toString();
    // The new run has a log of its own, so the old one has to be read before the start moves it
    // away. The other marker must be absent for the same reason.
    EXPECT_NE(log.find("run marker killedrun"), std::string::npos) << "the killed run's log, before rotation";
    EXPECT_EQ(log.find("run marker cleanrun"), std::string::npos);
    // The child logged the full path below its home folder; the report has to carry "~" in its
    // place.
    EXPECT_NE(log.find("opened ~/parts/secret.stp"), std::string::npos) << log;

    EXPECT_EQ(sent[1].first, "activityreport");
    const ox::oxVariantMapImpl usage = json(sent[1].second);
    for (const char* key : {"duration", "timestamp", "uuid"})
        EXPECT_TRUE(usage.contains(key)) << key;
    EXPECT_EQ(usage.getValue("uuid").toString(), uuid.toStdString()) << "made once, then sent unchanged";

    EXPECT_EQ(run("again", "widget").exitCode, 0);
    sent = uploads();
    // The receiver keeps the requests of the whole test, so this is the two from before plus one
    // usage report.
    ASSERT_EQ(sent.size(), 3u) << "a clean run before: no crash report";
    EXPECT_EQ(sent[2].first, "activityreport");
    EXPECT_EQ(json(sent[2].second).getValue("uuid").toString(), uuid.toStdString());

    const std::string home = mFolders.path("home").toStdString();
    // Searches the complete recording, token requests included, and not only the report bodies.
    EXPECT_EQ(mServer.recordedRequests().find(home), std::string::npos) << "the home folder left the machine";
}

} // namespace
} // namespace kyd::test
