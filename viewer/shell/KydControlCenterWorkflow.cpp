#include "viewer/shell/KydControlCenterWorkflow.h"

#include "viewer/mainwindow/MainWidget.h"

#include "controlcenter/column/KydControlCenter.h"
#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "controlcenter/panels/KydGeneralSettingsPanel.h"
#include "controlcenter/panels/KydImportSettingsPanel.h"
#include "controlcenter/panels/KydPrivacySettingsPanel.h"
#include "controlcenter/panels/SettingsDialog.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QEvent>

namespace kyd {

namespace {

KydControlCenter* controlCenterOf(oxDMIApplication* application)
{
    kydGUIInterface* gui = application ? application->getGUI() : nullptr;
    return gui ? qobject_cast<KydControlCenter*>(gui->getControlCenter()) : nullptr;
}

SettingsDialog* settingsDialogOf(oxDMIApplication* application)
{
    kydGUIInterface* gui = application ? application->getGUI() : nullptr;
    return gui ? qobject_cast<SettingsDialog*>(gui->getSettingsDialog()) : nullptr;
}

} // namespace

KydControlCenterWorkflow::KydControlCenterWorkflow(oxDMIApplication* application) : mApplication(application)
{
    if (!mApplication)
        return;
    // What the General page does to the tool bar's rendering-mode button
    // when it first shows the stored values cannot wait for the page: the
    // main window's state buttons are laid out right after the workflows.
    KydGeneralSettingsPanel::EnableRenderingModeAction(
        mApplication, KydGeneralSettingsPanel::StartsDeferredEngine(mApplication->getSettings()));
    // The main window makes both places at their first use: they are
    // watched from when they come.
    if (auto* window = qobject_cast<MainWidget*>(mApplication->getGUI())) {
        watch(window->findSettingsDialog());
        watch(window->findKydControlCenter());
        mMadeConnection = connect(window, &MainWidget::companionMade, this, &KydControlCenterWorkflow::watch);
        return;
    }
    watch(settingsDialogOf(mApplication));
    watch(controlCenterOf(mApplication));
}

void KydControlCenterWorkflow::watch(QWidget* place)
{
    if (!place || mPanelsMade)
        return;
    if (qobject_cast<SettingsDialog*>(place))
        mWatchedDialog = place;
    else if (qobject_cast<KydControlCenter*>(place))
        mWatchedCentre = place;
    else
        return;
    place->installEventFilter(this);
}

bool KydControlCenterWorkflow::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointers kept, not asked of the main window: the
    // column's events go on while the window is being deleted. Not on the
    // dialog's polish: every new widget is polished at the next turn of the
    // event loop, shown or not, and the dialog's comes during the start.
    // The pages lie in the dialog's scroll area and the column's frame: made
    // at the show event, they still come before the first paint and change
    // neither place's size.
    if (event->type() == QEvent::Show && (watched == mWatchedDialog.data() || watched == mWatchedCentre.data()))
        ensurePanels();
    return QObject::eventFilter(watched, event);
}

void KydControlCenterWorkflow::ensurePanels()
{
    if (mPanelsMade || !mApplication)
        return;
    mPanelsMade = true;
    stopWatching();
    QSettings& settings = mApplication->getSettings();
    mGeneral = new KydGeneralSettingsPanel(mApplication, settings, nullptr, Qt::WindowFlags());
    mImport = new KydImportSettingsPanel(mApplication, settings, nullptr, Qt::WindowFlags());
    mExport = new KydExportSettingsPanel(true, mApplication, settings, nullptr, Qt::WindowFlags());
    mPrivacy = new KydPrivacySettingsPanel(mApplication, settings, nullptr, Qt::WindowFlags());
    KydControlCenter* centre = controlCenterOf(mApplication);
    SettingsDialog* dialog = settingsDialogOf(mApplication);
    for (KydSettingsPanel* panel : {static_cast<KydSettingsPanel*>(mGeneral.data()),
                                    static_cast<KydSettingsPanel*>(mImport.data()),
                                    static_cast<KydSettingsPanel*>(mExport.data()),
                                    static_cast<KydSettingsPanel*>(mPrivacy.data())}) {
        if (centre)
            centre->registerSettingsPanel(panel);
        if (dialog)
            dialog->registerSettingsPanel(panel);
    }
}

// Both places let go of the panels before they go: a page left in the
// settings dialog would point at a deleted panel. The control centre's
// buttons are rebuilt by whoever registers next.
KydControlCenterWorkflow::~KydControlCenterWorkflow()
{
    stopWatching();
    // Without panels there is nothing to take back, and no place to make.
    if (!mPanelsMade)
        return;
    KydControlCenter* centre = controlCenterOf(mApplication);
    SettingsDialog* dialog = settingsDialogOf(mApplication);
    const QPointer<KydSettingsPanel> panels[] = {mPrivacy.data(), mImport.data(), mExport.data(), mGeneral.data()};
    for (const QPointer<KydSettingsPanel>& panel : panels) {
        if (!panel)
            continue;
        if (centre)
            centre->unregisterSettingsPanel(panel, false);
        // Deleted here, so no page may point at it any longer.
        if (dialog)
            dialog->unregisterSettingsPanel(panel);
        panel->setParent(nullptr);
    }
    for (const QPointer<KydSettingsPanel>& panel : {panels[0], panels[3], panels[1], panels[2]})
        delete panel.data();
}

void KydControlCenterWorkflow::stopWatching()
{
    disconnect(mMadeConnection);
    for (QWidget* watched : {mWatchedDialog.data(), mWatchedCentre.data()})
        if (watched)
            watched->removeEventFilter(this);
    mWatchedDialog = nullptr;
    mWatchedCentre = nullptr;
}

void KydControlCenterWorkflow::onAppEvent(kydAppEvent) {}

} // namespace kyd
