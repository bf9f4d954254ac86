/*
 * Routes export and preview requests to a set of export modules kept by index, one of which is
 * active at a time. The settings panel's signals choose the active module, toggle its preview,
 * apply changed settings after a delay and start an export. An export asks for a file name, finds
 * the module that offers the chosen filter and hands it the file; the outcome is shown as a toast.
 * Application status changes come back through the event listener, which shows the preview toast
 * or, on idle, puts the modules back to their plain active state. A module used for one export
 * without being the active one is remembered as borrowed until then.
 */
#include "viewer/export/ExportAndPreviewManager.h"

#include "viewer/export/ExportModule3D.h"
#include "viewer/export/ExportModuleBom.h"
#include "viewer/export/ExportModuleImg.h"
#include "viewer/export/ExportModuleVec.h"
#include "viewer/export/ExportTarget.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/shell/detail/kydBoxText.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "controlcenter/panels/KydUserPrompts.h"
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "kernel/application/KydDirectory.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include "system/oxLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QFileDialog>

namespace kyd {

namespace {

const QString kFolderKey = QStringLiteral("folders/lastexportfolder");
// Only a prefix: the key suffix is appended, so index 2 is stored under
// "folders/lastexportextension2" and an export over all modules under
// "folders/lastexportextension-1".
const QString kExtensionKey = QStringLiteral("folders/lastexportextension");

// The default chooser. It hides the extra options parameter of Qt's function, so that a
// replacement needs just these five arguments.
QString platformSaveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filters,
                             QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, title, folder, filters, selectedFilter);
}

} // namespace

// A null controller gives a null application, which is why the methods below test mApplication
// before using it.
ExportAndPreviewManager::ExportAndPreviewManager(ViewerApp* controller)
    : ExportAndPreviewManager(controller ? static_cast<oxDMIApplication*>(controller->getPluginManager()) : nullptr)
{}

ExportAndPreviewManager::ExportAndPreviewManager(oxDMIApplication* application)
    : QObject(nullptr),
      mApplication(application),
      mDefaultModule(application, this),
      mChooser(&platformSaveFileName),
      mRevealer(&ExportAndPreviewManager::RevealInFileManager)
{
    if (mApplication)
        mApplication->registerAppEventListener(this);
    mModules[ImageModule] = std::make_unique<ExportModuleImg>(mApplication, this);
    mModules[VectorModule] = std::make_unique<ExportModuleVec>(mApplication, this);
    mModules[BomModule] = std::make_unique<ExportModuleBom>(mApplication, this);
    mModules[GeometryModule] = std::make_unique<ExportModule3D>(mApplication, this);
    mSettingsTimer = std::make_unique<QTimer>();
    mSettingsTimer->setSingleShot(true);
    connect(mSettingsTimer.get(), &QTimer::timeout, this, &ExportAndPreviewManager::onSettingsTimerExpired);
    mEnabled = true;
}

// The listener goes first, so that the status reset in setActiveModule no longer reaches
// onAppEvent. The active module is then deactivated while it still exists, since -1 is the index
// of none of the modules built above, and the borrowed pointer is dropped before its owner, the
// map, is cleared.
ExportAndPreviewManager::~ExportAndPreviewManager()
{
    if (mApplication)
        mApplication->unregisterAppEventListener(this);
    setActiveModule(-1);
    mBorrowedModule = nullptr;
    mModules.clear();
    mSettingsTimer.reset();
}

// The first panel is kept and later calls are ignored while it lives; connecting twice would run
// every slot twice. Nothing is activated here: that waits for a tab change or setEnabled.
void ExportAndPreviewManager::setExportSettingsPanel(KydExportSettingsPanel* panel)
{
    if (!mPanel.isNull() || !panel)
        return;
    mPanel = panel;
    connect(panel, &KydExportSettingsPanel::activeTabChanged, this, &ExportAndPreviewManager::setActiveModule);
    connect(panel, &KydExportSettingsPanel::exportRequested, this, &ExportAndPreviewManager::onExportRequested);
    connect(panel, &KydExportSettingsPanel::previewToggled, this, &ExportAndPreviewManager::previewToggled);
    connect(panel, &KydExportSettingsPanel::stateChanged, this,
            &ExportAndPreviewManager::onExportSettingsFromPanelChanged);
}

// The flag changes before the module does, so a status event raised inside setActiveModule already
// meets the new value. Without a panel there is no tab to return to, and only the flag changes.
void ExportAndPreviewManager::setEnabled(bool enabled)
{
    if (mEnabled == enabled)
        return;
    mEnabled = enabled;
    if (mPanel)
        setActiveModule(enabled ? mPanel->getActiveTab() : -1);
}

ExportAndPreviewManager::ExportModule* ExportAndPreviewManager::getModule(int index) const
{
    auto found = mModules.find(index);
    return found == mModules.end() ? nullptr : found->second.get();
}

// Takes ownership of the module and destroys the one it replaces; null removes the entry.
// mBorrowedModule does not own its target, so it is cleared before that target goes. mActiveIndex
// stays, and getActiveModule falls back to the default module if its entry is removed.
void ExportAndPreviewManager::setModule(int index, std::unique_ptr<ExportModule> module)
{
    ExportModule* old = getModule(index);
    if (old && old == mBorrowedModule)
        mBorrowedModule = nullptr;
    if (module)
        mModules[index] = std::move(module);
    else
        mModules.erase(index);
}

void ExportAndPreviewManager::setVectorGraphicsGenerator(VectorGraphicsGenerator* generator)
{
    // Another kind of module, or none, may have been put at this index with setModule; the
    // generator is then ignored. It is not stored here, so a vector module set later needs a new
    // call.
    if (auto* module = dynamic_cast<ExportModuleVec*>(getModule(VectorModule)))
        module->setGenerator(generator);
}

// Never returns null: an index without a module, such as -1, gives the default module, so callers
// use the result untested.
ExportAndPreviewManager::ExportModule* ExportAndPreviewManager::getActiveModule()
{
    ExportModule* module = getModule(mActiveIndex);
    return module ? module : &mDefaultModule;
}

bool ExportAndPreviewManager::isActiveModule(const ExportModule* module)
{
    return module == getActiveModule();
}

void ExportAndPreviewManager::setActiveModule(int index)
{
    // The old module is found through mActiveIndex, so this must come before the index changes.
    // getModule is used rather than getActiveModule, which leaves the default module out of this
    // switch. Passing the current index again restarts that module.
    if (ExportModule* old = getModule(mActiveIndex))
        old->deactivate();
    if (mApplication)
        mApplication->setApplicationStatus(AppStatus());
    if (mPanel)
        mPanel->clearPreviewButton();
    mActiveIndex = index;
    if (ExportModule* module = getModule(index))
        module->activate();
}

void ExportAndPreviewManager::onExportRequested()
{
    requestExport(true);
}

void ExportAndPreviewManager::previewToggled(bool on)
{
    ExportModule* module = getActiveModule();
    if (on) {
        module->startPreview();
    } else {
        // Switching the preview off is a restart: the module is deactivated and activated again,
        // so it stays the active one.
        module->deactivate();
        module->activate();
    }
}

void ExportAndPreviewManager::onExportSettingsFromPanelChanged()
{
    // Starting a running timer restarts it, so a burst of changes, each within kSettingsDelayMs of
    // the last, is applied once, after the final one.
    mSettingsTimer->start(kSettingsDelayMs);
}

void ExportAndPreviewManager::onSettingsTimerExpired()
{
    // The panel may have been destroyed while the timer was running.
    if (!mPanel)
        return;
    (void)mPanel->applyModifications();
    getActiveModule()->applySettings();
}

// The slot behind the preview toast's CLOSE button. It changes only the status; modules and panel
// are handled by onAppEvent when that change is announced.
void ExportAndPreviewManager::closePreviewMode()
{
    if (mApplication)
        mApplication->setApplicationStatus(AppStatus());
}

// Returns the complete file name, or an empty one when the user gives up, and leaves the chosen
// filter in selectedFilter. keySuffix selects which remembered extension is read and written, so
// each module keeps its own.
QString ExportAndPreviewManager::askExportFileName(const QStringList& filters, const QString& folder, int keySuffix,
                                                   QString& selectedFilter)
{
    const QString key = kExtensionKey + QString::number(keySuffix);
    QSettings* settings = mApplication ? &mApplication->getSettings() : nullptr;
    const QString remembered = settings ? settings->value(key).toString() : QString();
    selectedFilter.clear();
    // Preselects a filter by plain text search: a remembered "png" finds "Image (*.png)". If
    // several filters contain it, the last one wins.
    if (!remembered.isEmpty())
        for (const QString& filter : filters)
            if (filter.contains(remembered, Qt::CaseSensitive))
                selectedFilter = filter;
    QWidget* parent = mApplication ? mApplication->getGUI() : nullptr;
    const QString title = QCoreApplication::translate("ExportScheduler", "Save as");
    QString start = folder;
    QString fileName;
    for (;;) {
        const QString typed =
            mChooser ? mChooser(parent, title, start, filters.join(QStringLiteral(";;")), &selectedFilter) : QString();
        // The writer is chosen by the file's extension: a name typed without
        // one would reach no writer, whatever the filter said.
        fileName = ExportTarget::CompleteFileName(typed, selectedFilter, filters);
        // A name left as typed was already confirmed in the dialog, and a free name needs no
        // question. If "part" becomes "part.png" and that file exists, Yes accepts it and No opens
        // the dialog again at "part.png".
        if (fileName == typed || !QFileInfo::exists(fileName))
            break;
        // The dialog asked about the name as typed: a file under the
        // completed name would be replaced without a word.
        const QMessageBox::StandardButton answer = KydUserPrompts::Get().showMessage(
            title,
            detail::plainTextAsBoxHtml(QCoreApplication::translate("ExportAndPreviewManager",
                                                                   "%1 already exists.\nDo you want to replace it?")
                                           .arg(QFileInfo(fileName).fileName())),
            QMessageBox::Yes | QMessageBox::No, parent, QStringLiteral("outlinedButton"));
        if (answer == QMessageBox::Yes)
            break;
        // Closing the box without choosing either button cancels the whole export.
        if (answer != QMessageBox::No)
            return QString();
        start = fileName;
    }
    if (!fileName.isEmpty() && settings)
        settings->setValue(key, QFileInfo(fileName).suffix());
    return fileName;
}

// With activeModuleOnly the dialog offers the active module's filters alone; otherwise it offers
// those of all modules in the map, and the filter picked there decides which one exports.
void ExportAndPreviewManager::requestExport(bool activeModuleOnly)
{
    mBorrowedModule = nullptr;
    std::vector<ExportModule*> candidates;
    int keySuffix = -1;
    if (activeModuleOnly) {
        candidates.push_back(getActiveModule());
        keySuffix = mActiveIndex;
    } else {
        for (const auto& [index, module] : mModules)
            candidates.push_back(module.get());
    }
    QStringList filters;
    for (const ExportModule* module : candidates)
        filters += module->getFileFilters();

    QString folder;
    if (mApplication)
        folder = KydDirectory::GetSettingFolder(mApplication->getSettings(), kFolderKey,
                                                KydSettingsRegistry::GetDefaultSettingsValue(kFolderKey));
    QString selectedFilter;
    const QString fileName = askExportFileName(filters, folder, keySuffix, selectedFilter);
    if (fileName.isEmpty())
        return;
    ExportModule* exporter = nullptr;
    // Here whole filter strings are compared, not parts of them, so the selected filter must be
    // exactly one that a module listed. If two modules list the same string, the later candidate
    // is used.
    for (ExportModule* module : candidates)
        if (module->getFileFilters().contains(selectedFilter, Qt::CaseSensitive))
            exporter = module;
    if (!exporter)
        return;
    // The chosen module may not be the active one, so it is activated before exporting and
    // remembered, for onAppEvent to deactivate once the status is idle again.
    if (!activeModuleOnly) {
        mBorrowedModule = exporter;
        exporter->activate();
    }
    if (mApplication) {
        QString chosenFolder = QFileInfo(fileName).absolutePath();
        chosenFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        mApplication->getSettings().setValue(kFolderKey, chosenFolder);
    }
    exporter->exportTo(fileName, selectedFilter);
}

void ExportAndPreviewManager::exportFinished(bool success, const QString& fileName, const QString& reason)
{
    // Kept for onOpenLastExport, which reads it when the button is clicked: an older toast
    // therefore leads to the newest export.
    mLastExportPath = fileName;
    QString text;
    if (!success) {
        // What the folder and the disk say comes first: a writer that could
        // not write there fails whatever the format.
        QString why = ExportTarget::FolderProblem(fileName);
        if (why.isEmpty())
            why = reason;
        text = ExportTarget::FailureText(fileName, why);
        ox::oxLogObject(ox::oxLogType::WARNING, nullptr, ox::oxLog::msInstance, nullptr)
            << text.toUtf8().constData() << " (" << fileName.toUtf8().constData() << ")";
    }
    // Tested after the failure has been logged, so that a run without a GUI still leaves a trace
    // of it.
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    if (!gui)
        return;
    if (success)
        gui->showToastMessage(QCoreApplication::translate("ExportAndPreviewManager", "Export successful"),
                              QCoreApplication::translate("", "OPEN FILE LOCATION"), this, SLOT(onOpenLastExport()),
                              kToastMs, 1, false);
    else
        gui->showToastMessage(text, QString(), nullptr, nullptr, kToastMs, 1, false);
}

void ExportAndPreviewManager::onOpenLastExport()
{
    if (mRevealer && !mLastExportPath.isEmpty())
        mRevealer(QFileInfo(mLastExportPath).absoluteFilePath());
}

// Asks the desktop's file manager over D-Bus to show the file selected, or its folder if the file
// has gone meanwhile. Without a session bus, or when the call fails, the folder is simply opened
// with the default application.
void ExportAndPreviewManager::RevealInFileManager(const QString& path)
{
    const QFileInfo file(path);
    const bool exists = file.exists();
    const QString shown = exists ? file.absoluteFilePath() : file.absolutePath();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        exists ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders"));
    call << QStringList{QUrl::fromLocalFile(shown).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Blocks the calling thread for up to 3000 ms. A timeout or an error comes back as another
        // message type and falls through to the folder below.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    (void)QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

void ExportAndPreviewManager::onAppEvent(kydAppEvent event)
{
    if (event != kydAppEventStatusChanged || !mEnabled || !mApplication)
        return;
    const AppStatus& previous = mApplication->getPreviousApplicationStatus();
    const AppStatus& current = mApplication->getApplicationStatus();
    kydGUIInterface* gui = mApplication->getGUI();
    if (current.type == AppStatusIdle) {
        // Only a change from the export state to idle sends this empty toast; other ways into idle
        // leave the toasts alone.
        if (previous.type == AppStatusExportState && gui)
            gui->showToastMessage(QString(), QString(), nullptr, nullptr, 2500, 0, false);
        if (mPanel) {
            mPanel->updateTrianglesStatsLabel();
            mPanel->clearPreviewButton();
        }
        if (mBorrowedModule) {
            // The member is cleared before the call, so that if deactivating changes the status
            // and leads back here, the module is not deactivated a second time.
            ExportModule* borrowed = mBorrowedModule;
            mBorrowedModule = nullptr;
            borrowed->deactivate();
        }
        ExportModule* active = getActiveModule();
        // The same restart as in previewToggled: it ends whatever the active module was doing and
        // leaves it ready, and it applies to the default module too.
        active->deactivate();
        active->activate();
    } else if (current.type == AppStatusExportState) {
        // The title stays empty for a message not listed here, and no toast is shown. "IMG",
        // untranslated, gives "PREVIEW IMAGE EXPORT".
        QString title;
        if (current.message == "Export3D")
            title = QCoreApplication::translate("", "GEOMETRIC EXPORT");
        else if (current.message == "IMG")
            title = QCoreApplication::translate("", "IMAGE EXPORT");
        else if (current.message == "VEC")
            title = QCoreApplication::translate("", "VECTORIAL EXPORT");
        if (!title.isEmpty() && gui)
            gui->showToastMessage(QCoreApplication::translate("", "PREVIEW %1").arg(title),
                                  QCoreApplication::translate("", "CLOSE"), this, SLOT(closePreviewMode()), -1, 0,
                                  true);
    }
}

} // namespace kyd
