#include "viewer/shell/KydControlCenterWorkflow.h"

#include "controlcenter/column/KydControlCenter.h"
#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "controlcenter/panels/KydGeneralSettingsPanel.h"
#include "controlcenter/panels/KydImportSettingsPanel.h"
#include "controlcenter/panels/KydPrivacySettingsPanel.h"
#include "controlcenter/panels/SettingsDialog.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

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
    QSettings& settings = mApplication->getSettings();
    mGeneral = std::make_unique<KydGeneralSettingsPanel>(mApplication, settings, nullptr, Qt::WindowFlags());
    mImport = std::make_unique<KydImportSettingsPanel>(mApplication, settings, nullptr, Qt::WindowFlags());
    mExport = std::make_unique<KydExportSettingsPanel>(true, mApplication, settings, nullptr, Qt::WindowFlags());
    mPrivacy = std::make_unique<KydPrivacySettingsPanel>(mApplication, settings, nullptr, Qt::WindowFlags());
    KydControlCenter* centre = controlCenterOf(mApplication);
    SettingsDialog* dialog = settingsDialogOf(mApplication);
    for (KydSettingsPanel* panel : {static_cast<KydSettingsPanel*>(mGeneral.get()),
                                    static_cast<KydSettingsPanel*>(mImport.get()),
                                    static_cast<KydSettingsPanel*>(mExport.get()),
                                    static_cast<KydSettingsPanel*>(mPrivacy.get())}) {
        if (centre)
            centre->registerSettingsPanel(panel);
        if (dialog)
            dialog->registerSettingsPanel(panel);
    }
}

// The dialog keeps its pages until it goes with the main window; the panels
// leave the control centre, whose buttons are rebuilt by whoever comes next.
KydControlCenterWorkflow::~KydControlCenterWorkflow()
{
    KydControlCenter* centre = controlCenterOf(mApplication);
    SettingsDialog* dialog = settingsDialogOf(mApplication);
    for (KydSettingsPanel* panel : {static_cast<KydSettingsPanel*>(mPrivacy.get()),
                                    static_cast<KydSettingsPanel*>(mImport.get()),
                                    static_cast<KydSettingsPanel*>(mExport.get()),
                                    static_cast<KydSettingsPanel*>(mGeneral.get())}) {
        if (!panel)
            continue;
        if (centre)
            centre->unregisterSettingsPanel(panel, false);
        // Deleted here, so no page may point at it any longer.
        if (dialog)
            dialog->unregisterSettingsPanel(panel);
    }
    mPrivacy.reset();
    mGeneral.reset();
    mImport.reset();
    mExport.reset();
}

void KydControlCenterWorkflow::onAppEvent(kydAppEvent) {}

} // namespace kyd
