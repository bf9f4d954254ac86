#include "viewer/shell/KydLaunch.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/KydExitCodes.h"
#include "viewer/shell/KydReports.h"
#include "viewer/shell/KydRuntimeLibraries.h"
#include "viewer/shell/KydSingleInstance.h"
#include "viewer/shell/KydViewerVersion.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/shell/detail/kydBoxText.h"
#include "viewer/shell/detail/kydExitWatchdog.h"
#include "viewer/shell/detail/kydGraphicsDriverWarmUp.h"
#include "viewer/shell/detail/kydShellLog.h"
#include "viewer/shell/detail/kydSignalPipe.h"

#include "kernel/loading/kydCADLoaderPlugin.h"
#include "kernel/materials/MaterialId.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "glview/widgets/oxMessageBox.h"
#include "system/oxException.h"
#include "system/oxLog.h"
#include "system/oxSystemUtils.h"

#include <QtCore/QFile>
#include <QtCore/QMetaType>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTranslator>
#include <QtGui/QFontDatabase>
#include <QtGui/QPixmapCache>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace kyd {

namespace {

KydStartupHooks& hooks()
{
    static KydStartupHooks instance;
    return instance;
}

struct LaunchContext {
    int result = KydExitOk;
    QApplication* application = nullptr;
    KydSingleInstance* instance = nullptr;
    QStringList arguments;
};

bool injectedFailure(KydStartupStep step)
{
    return hooks().failStep && hooks().failStep(step);
}

void logRecord(ox::oxLogType type, const QString& text)
{
    ox::oxLogObject(type, "", ox::oxLog::msInstance, nullptr) << text.toUtf8().constData();
}

void showFatalBox(const QString& text)
{
    // Driver and file texts may reach this box: shown as plain text.
    (void)ox::oxMessageBox::ShowMessage(QCoreApplication::translate("Launch", "3D Trelk Qor - Fatal Error"),
                                        detail::plainTextAsBoxHtml(text), QMessageBox::Ok, nullptr,
                                        QStringLiteral("outlinedButton"), true, {}, {});
}

// What every failed step after the application object shares: the libraries
// stop, the window (with them) and the controller go.
void endStart(PluginManager& app, std::unique_ptr<ViewerApp>& controller, QTranslator& translator)
{
    app.applicationFinished();
    QCoreApplication::removeTranslator(&translator);
    controller.reset();
}

struct FatalStep {
    KydStartupStep step;
    const char* record;
    bool recordTranslated;
    const char* message;
    int exitCode;
};

const FatalStep kFatalSteps[] = {
    {KydStartupStep::Model, QT_TRANSLATE_NOOP("Logs", "Could not create application model"), true,
     QT_TRANSLATE_NOOP("Launch", "Could not create materials, application will now exit"), KydExitModelFailed},
    {KydStartupStep::Renderer, QT_TRANSLATE_NOOP("Logs", "Could not initialize renderer"), true,
     QT_TRANSLATE_NOOP("Launch", "Could not initialize rendering, application will now exit"), KydExitRendererFailed},
    {KydStartupStep::Gui, "Could not create GUI", false,
     QT_TRANSLATE_NOOP("Launch", "Could not create GUI, application will now exit"), KydExitGuiFailed},
    {KydStartupStep::View3D, "Could not setup 3D window", false,
     QT_TRANSLATE_NOOP("Launch", "Could not setup 3D window, application will now exit"), KydExit3DViewFailed},
};

const FatalStep& fatalStep(KydStartupStep step)
{
    for (const FatalStep& row : kFatalSteps)
        if (row.step == step)
            return row;
    return kFatalSteps[0];
}

int failStart(KydStartupStep step, PluginManager& app, std::unique_ptr<ViewerApp>& controller,
              QTranslator& translator)
{
    const FatalStep& row = fatalStep(step);
    logRecord(ox::oxLogType::CRITICAL,
              row.recordTranslated ? QCoreApplication::translate("Logs", row.record) : QString::fromUtf8(row.record));
    app.finishSplashcreen();
    showFatalBox(QCoreApplication::translate("Launch", row.message));
    endStart(app, controller, translator);
    return row.exitCode;
}

QString weakGraphicsText()
{
    return QCoreApplication::translate(
        "Launch",
        "The OpenGL capabilities of your computer are too low. 3D Trelk Qor can't be started with the "
        "\"hardware\" renderer.\nThe compatibility mode will be activated (ie. activation of software render) for "
        "the next restart. This mode allows you to run 3D Trelk Qor without using any graphic card, however it has "
        "some limitations as described in the documentation.\nYou can also contact our client support for more "
        "information about rendering modes.\nApplication will now exit, please restart 3D Trelk Qor.");
}

// How long the exit may take once the event loop has returned, whatever it
// waits for; the wait for a running load is shorter and comes first.
constexpr int kExitLimitMs = 15000;

int runSequence(LaunchContext& context)
{
    // Before everything it must outlive: the manager's own end is part of the exit.
    detail::kydExitWatchdog exitWatchdog;
    PluginManager app;
    QTranslator translator;
    std::unique_ptr<ViewerApp> controller;
    if (hooks().applicationCreated)
        hooks().applicationCreated(app);

    {
        // The font database's first use reads the system's font
        // configuration and lists every face it names, and each face of ours
        // is then read: some ten milliseconds, spent beside the libraries'
        // start, which writes no text. Both are done before anything does.
        std::jthread fonts([&app] { app.loadFonts(); });
        app.initLibraries();
    }
    // The GL driver starts beside the settings, the log and the splash (a
    // raster window), up to the first OpenGL window. Not sooner: the
    // libraries' start would wait for the driver's load, which holds the
    // dynamic loader for some twenty milliseconds.
    const auto driverWarmUp = detail::kydGraphicsDriverWarmUp::StartForApplication();
    // The 3D view's GL widget needs an X window of its own, and with it its
    // ancestors; Qt would also give one to every sibling along that chain
    // (some thirty windows, each a round trip at creation and an expose at
    // the show), though nothing overlaps the view but its own scene items.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    app.setStylesheet();
    app.loadLanguage(translator);

    QString settingsError;
    const bool settingsOk = app.initSettings(settingsError) && !injectedFailure(KydStartupStep::Settings);
    if (!settingsOk) {
        detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "initSettings error"));
        if (!settingsError.isEmpty())
            showFatalBox(settingsError);
        endStart(app, controller, translator);
        if (hooks().finished)
            hooks().finished(app);
        return KydExitSettingsRefused;
    }

    QSettings& settings = app.getSettings();
    const bool previousRunEndedCleanly = settings.value(QStringLiteral("wdpe"), true).toBool();
    settings.setValue(QStringLiteral("wdpe"), false);
    settings.sync();
    if (!previousRunEndedCleanly)
        app.sendCrashReport();
    setupLogFile(&app);
    logRecord(ox::oxLogType::INFO, QStringLiteral("3D Trelk Qor v.") + QString::fromUtf8(KydViewer::Version::GetDescStringMajorMinorReleaseRevisionDate()));
    if (context.instance && !context.instance->getError().isEmpty())
        logRecord(ox::oxLogType::CRITICAL,
                  QStringLiteral("This viewer runs alone: ") + context.instance->getError());
    const std::string programFolder = ox::oxSystemUtils::GetProgramBinPath();
    preloadRuntimeLibraries(programFolder);
    logRecord(ox::oxLogType::INFO, QStringLiteral("Initialization of 3D Trelk Qor application"));
    app.showSplashcreen();

    int result = KydExitOk;
    const auto fail = [&](KydStartupStep step) {
        result = failStart(step, app, controller, translator);
        if (hooks().finished)
            hooks().finished(app);
        return result;
    };

    if (!app.createModel(programFolder) || injectedFailure(KydStartupStep::Model))
        return fail(KydStartupStep::Model);
    logRecord(ox::oxLogType::INFO, QStringLiteral("Initialization of 3D engine renderer"));
    if (!app.initializeRenderer() || injectedFailure(KydStartupStep::Renderer))
        return fail(KydStartupStep::Renderer);
    controller = std::make_unique<ViewerApp>(&app);
    controller->setSingleInstance(context.instance);
    if (injectedFailure(KydStartupStep::Gui) || !app.createGui())
        return fail(KydStartupStep::Gui);
    if (injectedFailure(KydStartupStep::View3D) || !app.initialize3DView())
        return fail(KydStartupStep::View3D);
    app.setupSearchEngine();

    if (!app.initialize3dEngine() || injectedFailure(KydStartupStep::Engine)) {
        app.finishSplashcreen();
        settings.setValue(QStringLiteral("wdpe"), true);
        showFatalBox(weakGraphicsText());
        settings.setValue(QStringLiteral("engine"), QStringLiteral("software"));
        settings.sync();
        endStart(app, controller, translator);
        if (hooks().finished)
            hooks().finished(app);
        return KydExitGraphicsTooWeak;
    }

    controller->createActions();
    controller->createWorkflows();
    app.initializeGui();
    if (kydCADLoaderPlugin* plugin = app.getCADLoaderPlugin())
        (void)plugin->initializePlugin();
    app.showMainWidget();

    // A termination asked for from outside (Ctrl+C in a terminal, a session
    // ending) closes the window as its close button does: a modified
    // project is asked about. Whoever is not there to answer sends a second
    // one, which ends the viewer at once and records what was left unsaved.
    detail::kydSignalPipe termination;
    QPointer<MainWidget> window = app.getMainWidget();
    auto asking = std::make_shared<bool>(false);
    QObject::connect(&termination, &detail::kydSignalPipe::terminationRequested, window.data(),
                     [window, asking](int) {
                         if (!window)
                             return;
                         if (*asking) {
                             window->closeWithoutAsking();
                             return;
                         }
                         *asking = true;
                         // The question runs its own event loop: not inside the
                         // handler of the pipe that must still see the second
                         // request.
                         QMetaObject::invokeMethod(
                             window.data(),
                             [window, asking] {
                                 if (window)
                                     window->closeWidget();
                                 *asking = false;
                             },
                             Qt::QueuedConnection);
                     });

    controller->startApplication();
    if (window && !window->isClosed()) {
        logRecord(ox::oxLogType::INFO, QStringLiteral("Start the application"));
        app.editActivityReport().updateMap("launched", ox::oxVariant(true), true);
        controller->setCommandLine(context.arguments);
        if (hooks().beforeEventLoop)
            hooks().beforeEventLoop(app, *controller);
        result = QApplication::exec();
    }
    exitWatchdog.arm(kExitLimitMs, PluginManager::kLoadHangExitCode);

    logRecord(ox::oxLogType::INFO, QStringLiteral("The application was correctly finished"));
    controller->stopApplication();
    settings.setValue(QStringLiteral("wdpe"), true);
    settings.sync();
    app.applicationFinished();
    controller.reset();
    QCoreApplication::removeTranslator(&translator);
    if (hooks().finished)
        hooks().finished(app);
    return result;
}

void runViewer(void* argument)
{
    auto* context = static_cast<LaunchContext*>(argument);
    context->result = runSequence(*context);
}

} // namespace

void setStartupHooks(const KydStartupHooks& startupHooks)
{
    hooks() = startupHooks;
}

bool EndsWithStartFlag(int count, const char* const* arguments)
{
    return count > 1 && arguments[count - 1] && std::strcmp(arguments[count - 1], "--start") == 0;
}

} // namespace kyd

int launch(int argc, char** argv)
{
    using namespace kyd;
    // Qt's own plugin folders stay: the platform plugins live there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QStringList files;
    const int fileCount = EndsWithStartFlag(argc, argv) ? argc - 1 : argc;
    for (int i = 1; i < fileCount; ++i)
        files << QFile::decodeName(argv[i]);

    KydSingleInstance instance;
    if (!instance.tryBecomePrimary()) {
        // Another viewer runs: it gets the files (absolute, since its working
        // folder is not ours) and this process ends touching nothing.
        QCoreApplication sender(argc, argv);
        (void)instance.sendMessage(KydSingleInstance::MakeAbsolute(files));
        return KydExitOk;
    }

    int result = KydExitOk;
    {
        auto application = std::make_unique<QApplication>(argc, argv);
        // Without the channel this process still runs; a second start then
        // finds no one to answer and gives up after its time-out. The record
        // of it waits for the log file.
        (void)instance.listen();
        static const int materialIdType = qRegisterMetaType<MaterialId>("kyd::MaterialId");
        (void)materialIdType;

        LaunchContext context;
        context.application = application.get();
        context.instance = &instance;
        context.arguments << QFile::decodeName(argv[0]) << files;
        try {
            ox::exception::ExecGuardedCode(&runViewer, &context);
            result = context.result;
        } catch (const ox::exception::GuardedCodeError&) {
            // Already logged by the guard; a start that broke is no success.
            result = context.result != KydExitOk ? context.result : KydExitFatalError;
        }
        QFontDatabase::removeAllApplicationFonts();
        QPixmapCache::clear();
    }
    return result;
}
