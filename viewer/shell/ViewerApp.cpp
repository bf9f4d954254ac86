#include "viewer/shell/ViewerApp.h"

#include "viewer/export/ExportAndPreviewManager.h"
#include "viewer/export/VectorGraphicsGenerator.h"
#include "viewer/cutplanes/CutPlaneGraphicsManager.h"
#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/KydTrelkContentHandler.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/KydControlCenterWorkflow.h"
#include "viewer/shell/KydExitCodes.h"
#include "viewer/shell/KydSingleInstance.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/WelcomeDialog.h"
#include "viewer/transformation/TransformationManager.h"
#include "viewer/shell/detail/kydBoxText.h"
#include "webclient/jwt/oxJwt.h"

#include "glview/widgets/oxMessageBox.h"

#include "controlcenter/panels/KydUserPrompts.h"

#include "kernel/application/KydDirectory.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/document/kydFileIdentity.h"
#include "kernel/document/kydProject.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/selection/InvertVisitor.h"
#include "kernel/selection/SelectAllVisitor.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QApplication>
#include <QtWidgets/QUndoStack>

#include <algorithm>
#include <utility>

namespace kyd {

namespace {

QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString documentsFolder()
{
    return QString::fromStdString(KydDirectory::GetHomeDocumentFolder());
}

} // namespace

ViewerApp::ViewerApp(PluginManager* app) : mApp(app), mUndoStack(std::make_unique<QUndoStack>())
{
    mUndoStack->setUndoLimit(kUndoLimit);
    mEngineTimer.setSingleShot(false);
    mEngineTimer.setInterval(kFrameIntervalMs);
    mPendingTimer.setSingleShot(true);
    mPendingTimer.setInterval(kBusyRetryMs);
    connect(&mPendingTimer, &QTimer::timeout, this, &ViewerApp::offerPendingMessages);
    if (mApp) {
        mApp->setViewerApp(this);
        mInvertVisitor = std::make_unique<InvertVisitor>(mApp);
    }
}

ViewerApp::~ViewerApp()
{
    // A start that failed before the stop leaves actions and tools behind.
    clearActions();
    deleteWorkflows();
    if (mRegularContentHandler && mApp)
        mApp->unregisterContentHandler(mRegularContentHandler.get());
    if (mTrelkContentHandler && mApp)
        mApp->unregisterContentHandler(mTrelkContentHandler.get());
    if (mApp && mApp->getViewerApp() == this)
        mApp->setViewerApp(nullptr);
}

bool ViewerApp::isIdle() const
{
    return mApp && mApp->getApplicationStatus() == AppStatus();
}

MainWidget* ViewerApp::mainWidget() const
{
    return mApp ? mApp->getMainWidget() : nullptr;
}

void ViewerApp::setCommandLine(const QStringList& arguments)
{
    mCommandLine = arguments;
    QTimer::singleShot(0, this, &ViewerApp::parseCommandLine);
}

void ViewerApp::pushCommand(QUndoCommand* command)
{
    mUndoStack->push(command);
    if (mApp && mApp->editProject())
        mApp->editProject()->setModified(true);
}

bool ViewerApp::DropProjectDocuments(QStringList& files)
{
    const int before = files.size();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QString& file) {
                                   const QString extension = QFileInfo(file).suffix().toLower();
                                   return extension == QLatin1String("qor3d") || extension == QLatin1String("trelk");
                               }),
                files.end());
    return files.size() != before;
}

void ViewerApp::reportUnloaded(const QStringList& files)
{
    MainWidget* window = mainWidget();
    if (!window)
        return;
    // The start's window is disabled behind the splash: a box of it could be
    // neither read nor answered, and its event loop would hold back the very
    // step that enables the window.
    if (!window->isEnabled()) {
        mUnloadedStartFiles += files;
        return;
    }
    const QString title = tr("Files not loaded (format not supported)");
    for (const QString& file : files)
        (void)window->addErrorMessage(title, file);
    (void)window->showErrorMessagesAndClearStatus();
}

void ViewerApp::loadDocuments(const QStringList& files, bool newProject, const oxDMComponentId& parent)
{
    if (MainWidget* window = mainWidget())
        window->showToastMessage(QString(), QString(), nullptr, nullptr, kToastMs, 0, false);
    if (files.isEmpty() || !mApp)
        return;
    const bool started = mApp->loadScenes(files, newProject, parent);
    // Stored once the load is under way: the load reads its settings after a
    // sync, which would otherwise first write the file to the disk.
    storeOpenFolder(files.front());
    if (!started)
        reportUnloaded(files);
}

void ViewerApp::storeOpenFolder(const QString& file)
{
    QSettings& settings = mApp->getSettings();
    const QString key = QStringLiteral("folders/lastopenfolder");
    const QString folder = folderOf(file);
    // The same folder again would only write the same file once more.
    if (settings.value(key).toString() != folder)
        settings.setValue(key, folder);
}

void ViewerApp::chooseAndLoadDocument(bool newProject, const oxDMComponentId& parent)
{
    MainWidget* window = mainWidget();
    if (!isIdle() || !window)
        return;
    QSettings& settings = mApp->getSettings();
    const QString folder =
        KydDirectory::GetSettingFolder(settings, QStringLiteral("folders/lastopenfolder"), documentsFolder());
    const QString title = newProject ? tr("Select a file to open") : tr("Select a file to import");
    QStringList files = window->getOpenFileNames(title, folder, newProject, true);
    if (files.isEmpty())
        return;
    storeOpenFolder(files.front());
    if (newProject) {
        loadDocuments(files, true, parent);
        return;
    }
    if (DropProjectDocuments(files))
        window->showToastMessage(tr("Unable to import qor3d or trelk file."), QString(), nullptr, nullptr, kToastMs, 0,
                                 false);
    if (!files.isEmpty())
        loadDocuments(files, false, parent);
}

void ViewerApp::resetDocument()
{
    if (!isIdle())
        return;
    bool save = false;
    bool cancelled = false;
    mApp->checkConfirmSave(save, cancelled);
    if (cancelled)
        return;
    // A save that was cancelled or could not start leaves the project as it is.
    if (save) {
        if (saveDocument())
            mApp->getPostSaveEventVector().push_back(PostSaveEventItem{0, {}});
        return;
    }
    mApp->clearViewerApp();
    if (mApp->editProject())
        mApp->editProject()->setModified(false);
}

void ViewerApp::loadDocument()
{
    if (!mApp)
        return;
    bool save = false;
    bool cancelled = false;
    mApp->checkConfirmSave(save, cancelled);
    if (cancelled)
        return;
    if (save) {
        if (saveDocument())
            mApp->getPostSaveEventVector().push_back(PostSaveEventItem{1, {}});
        return;
    }
    chooseAndLoadDocument(true, oxDMComponentId());
}

void ViewerApp::addDocument()
{
    chooseAndLoadDocument(false, oxDMComponentId());
}

QString ViewerApp::askSaveFile(const QString& formerDocument)
{
    MainWidget* window = mainWidget();
    if (!window)
        return QString();
    QSettings& settings = mApp->getSettings();
    const QString fallback = mApp->getDefaultSettingsValue(QStringLiteral("folders/lastexportfolder"));
    const QString folder = KydDirectory::GetSettingFolder(settings, QStringLiteral("folders/lastsavefolder"), fallback);
    // Both project suffixes name the same document; the save format first.
    QStringList extensions{mApp->getSaveFormat().isEmpty() ? QStringLiteral("qor3d") : mApp->getSaveFormat()};
    for (const QString& other : {QStringLiteral("qor3d"), QStringLiteral("trelk")})
        if (!extensions.contains(other))
            extensions << other;
    QString start = folder;
    QString title = tr("Please select a file to save");
    // A project of the former format is not written back into its file: the
    // user is offered its own folder and name in the current format, and told
    // why the name changes.
    if (!formerDocument.isEmpty()) {
        const QFileInfo former(formerDocument);
        start = former.absolutePath() + QLatin1Char('/') + former.completeBaseName() + QLatin1Char('.') +
                extensions.front();
        title = tr("Save %1 in the current format (.%2)").arg(former.fileName(), extensions.front());
    }
    for (;;) {
        QString file = window->getSaveFileName(title, start, extensions);
        if (file.isEmpty())
            return file;
        // A name typed without a project suffix would be handed to no content
        // handler, and the save would silently not happen.
        if (!extensions.contains(QFileInfo(file).suffix().toLower())) {
            file += QLatin1Char('.') + extensions.front();
            // The dialog asked about the name as typed: a project under the
            // completed name would be replaced without a word.
            if (QFileInfo::exists(file)) {
                const QMessageBox::StandardButton answer = KydUserPrompts::Get().showMessage(
                    tr("Save as"),
                    detail::plainTextAsBoxHtml(
                        tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(file).fileName())),
                    QMessageBox::Yes | QMessageBox::No, window, QStringLiteral("outlinedButton"));
                if (answer == QMessageBox::No) {
                    start = file;
                    continue;
                }
                if (answer != QMessageBox::Yes)
                    return QString();
            }
        }
        settings.setValue(QStringLiteral("folders/lastsavefolder"), folderOf(file));
        return file;
    }
}

bool ViewerApp::saveDocument()
{
    if (!isIdle())
        return false;
    kydProject* project = mApp->editProject();
    QString file = project ? project->getPath() : QString();
    // Last read from or written to a file of the former format: the project
    // name did not follow it, but the save must not go back to an older file.
    const QString document = project ? project->getDocumentFile() : QString();
    const bool former = QFileInfo(document).suffix().toLower() == QLatin1String("trelk");
    if (file.isEmpty() || former) {
        file = askSaveFile(former ? document : QString());
        if (file.isEmpty())
            return false;
    }
    file = confirmSaveTarget(file);
    if (file.isEmpty())
        return false;
    // The project becomes unmodified only once the save has reached the
    // disk (the content handler clears the flag): a failed save must leave
    // the user asked again.
    return mApp->saveScene(file);
}

void ViewerApp::saveAsDocument()
{
    if (!isIdle())
        return;
    const QString file = confirmSaveTarget(askSaveFile());
    if (file.isEmpty())
        return;
    (void)mApp->saveScene(file);
}

bool ViewerApp::changedOnDisk(const QString& file) const
{
    const kydProject* project = mApp->editProject();
    if (!project || !project->getDocumentIdentity().known)
        return false;
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty() || canonical != QFileInfo(project->getDocumentFile()).canonicalFilePath())
        return false;
    // A file removed meanwhile holds no one's work.
    const kydFileIdentity now = kydFileIdentity::ofFile(file);
    return now.known && now != project->getDocumentIdentity();
}

QString ViewerApp::confirmSaveTarget(QString file)
{
    while (!file.isEmpty() && changedOnDisk(file)) {
        const ox::oxMessageBox::ButtonTexts texts{
            {QMessageBox::Yes, tr("OVERWRITE")},
            {QMessageBox::Save, tr("SAVE AS")},
            {QMessageBox::Cancel, tr("CANCEL")},
        };
        const QMessageBox::StandardButton answer = ox::oxMessageBox::ShowMessage(
            tr("Project changed on disk"),
            detail::plainTextAsBoxHtml(
                tr("%1 was saved by another viewer or program since this viewer opened or saved it.\n"
                   "Overwriting it discards the changes saved there.")
                    .arg(QFileInfo(file).fileName())),
            QMessageBox::Yes | QMessageBox::Save | QMessageBox::Cancel, mainWidget(), QStringLiteral("outlinedButton"),
            false, texts, {});
        if (answer == QMessageBox::Yes)
            return file;
        if (answer != QMessageBox::Save)
            return QString();
        file = askSaveFile();
    }
    return file;
}

void ViewerApp::parseCommandLine()
{
    // The splash keeps its minimum time on the screen, but the files need not
    // wait behind it: a second start's, sent a moment after the first frame,
    // would otherwise sit for most of two seconds. A first launch keeps its
    // order, the welcome pages coming once the splash has gone.
    if (mApp && mApp->isSplashScreenRunning() &&
        (mStartFilesTaken || mApp->getSettings().value(QStringLiteral("firstlaunch"), 0).toLongLong() != 0)) {
        if (const int left = mApp->getSplashTimeLeftMs(); left > 0) {
            if (!mStartFilesTaken) {
                mStartFilesTaken = true;
                takeStartFiles();
            }
            // Closed once the time is up, by the wait below with nothing left
            // to wait.
            QTimer::singleShot(left, Qt::PreciseTimer, this, &ViewerApp::parseCommandLine);
            return;
        }
    }
    if (mApp)
        mApp->finishSplashcreen();
    if (MainWidget* window = mainWidget())
        window->setEnabled(true);
    bool firstLaunch = false;
    if (mApp && mApp->getSettings().value(QStringLiteral("firstlaunch"), 0).toLongLong() == 0) {
        firstLaunch = true;
        // The command line's files load while the user reads the welcome
        // pages: behind them the first frames of a new machine compile every
        // shader program, and the load would otherwise start only once START
        // is taken, after all that.
        loadCommandLineFiles();
        {
            WelcomeDialog welcome(mApp);
            (void)welcome.exec();
        }
        mApp->getSettings().setValue(QStringLiteral("firstlaunch"), qlonglong(ox::jwt::NowSec()));
        mApp->getSettings().sync();
    }
    onEndParseCommandLine(firstLaunch);
}

void ViewerApp::onEndParseCommandLine(bool)
{
    if (MainWidget* window = mainWidget())
        window->setEnabled(true);
    takeStartFiles();
    mCommandLine.clear();
    if (!mUnloadedStartFiles.isEmpty())
        reportUnloaded(std::exchange(mUnloadedStartFiles, QStringList()));
    // The panels wait for a first model; with none on its way they take
    // input at once, as after File > New.
    if (mApp && isIdle())
        mApp->sendAppEvent(kydAppEventLeftBusy);
}

void ViewerApp::takeStartFiles()
{
    if (mSingleInstance && !mMessagesConnected) {
        connect(mSingleInstance, &KydSingleInstance::messageReceived, this, &ViewerApp::parseMessage);
        mMessagesConnected = true;
    }
    loadCommandLineFiles();
    // Files that a second start sent while this one was starting.
    if (mSingleInstance)
        mSingleInstance->startDelivery();
}

void ViewerApp::loadCommandLineFiles()
{
    if (mCommandLine.size() > 1 && mApp) {
        const QStringList files = mCommandLine.mid(1);
        // Once: the files are the program's arguments, not a request to repeat.
        mCommandLine = mCommandLine.mid(0, 1);
        const bool wasActive = mEngineTimer.isActive();
        mEngineTimer.stop();
        if (!mApp->loadScenes(files, true, oxDMComponentId()))
            reportUnloaded(files);
        if (wasActive || mStarted)
            mEngineTimer.start();
    }
}

void ViewerApp::setSingleInstance(KydSingleInstance* channel)
{
    if (mSingleInstance)
        disconnect(mSingleInstance, &KydSingleInstance::contacted, this, &ViewerApp::bringForward);
    mSingleInstance = channel;
    // Not held like the files: the window comes forward even while the
    // welcome pages or a load keep the files waiting.
    if (mSingleInstance)
        connect(mSingleInstance, &KydSingleInstance::contacted, this, &ViewerApp::bringForward);
}

void ViewerApp::bringForward()
{
    QWidget* window = mainWidget() ? mainWidget()->window() : nullptr;
    if (!window || !window->isVisible())
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    // A dialog that waits for the user (the welcome pages, a question) stays
    // on top of the window it belongs to, and keeps the input.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    window->activateWindow();
}

void ViewerApp::parseMessage(const QStringList& files)
{
    QStringList kept;
    for (const QString& file : files)
        if (!file.isEmpty())
            kept << file;
    if (kept.isEmpty())
        return;
    mPendingMessages.push_back(kept);
    offerPendingMessages();
}

void ViewerApp::offerPendingMessages()
{
    // A busy viewer keeps the files and offers them again once it is idle:
    // a second start has already ended and cannot send them again. So does
    // a viewer that waits for the user in a dialog or a menu: a load started
    // behind it would run under the dialog's own answer, which may replace
    // the model that load is building.
    if (mOfferingMessages)
        return;
    if (!readyForMessages()) {
        if (!mPendingMessages.empty())
            mPendingTimer.start();
        return;
    }
    mOfferingMessages = true;
    while (!mPendingMessages.empty() && readyForMessages()) {
        const QStringList files = mPendingMessages.front();
        mPendingMessages.pop_front();
        mainWidget()->handleDroppedFiles(files, QPoint(-1, -1));
    }
    mOfferingMessages = false;
    if (!mPendingMessages.empty())
        mPendingTimer.start();
}

bool ViewerApp::readyForMessages() const
{
    return isIdle() && mainWidget() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

void ViewerApp::deleteAction()
{
    if (!mApp || !mApp->getDMManager())
        return;
    const std::vector<oxDMInstanceId> selected = mApp->getSelection().getInstances();
    if (selected.size() != 1)
        return;
    const oxDMComponentId component = mApp->getDMManager()->getComponentId(selected.front());
    if (component == oxDMComponentId())
        return;
    (void)mApp->removeComponent(component);
}

void ViewerApp::setEngineTimerEnabled(bool on)
{
    if (on)
        mEngineTimer.start();
    else
        mEngineTimer.stop();
}

void ViewerApp::setEngineTimerSlow(bool slow)
{
    mEngineTimer.setInterval(slow ? kHiddenFrameIntervalMs : kFrameIntervalMs);
}

void ViewerApp::setEngineInterval(int intervalMs)
{
    mEngineTimer.setInterval(intervalMs);
}

void ViewerApp::onCameraProjectionChanged(bool orthographic)
{
    kydActionManager* actions = mApp ? mApp->getActionManager() : nullptr;
    kydAction* mode = actions ? actions->getActionByName(QStringLiteral("kydNavigationModeAction")) : nullptr;
    if (!mode)
        return;
    if (orthographic) {
        mode->setStateFromString(QStringLiteral("arcball"));
        mode->setEnabled(false);
    } else {
        mode->setEnabled(true);
    }
}

} // namespace kyd
