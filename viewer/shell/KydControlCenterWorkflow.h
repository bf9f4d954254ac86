#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace kyd {

class KydExportSettingsPanel;
class KydGeneralSettingsPanel;
class KydImportSettingsPanel;
class KydPrivacySettingsPanel;
class oxDMIApplication;

// Puts the viewer's four settings panels (General, Import, Export, Privacy)
// into the main window's control centre and its settings dialog. Made by the
// document controller among its workflows, deleted while the main window
// still exists; the panels are its own.
class KYD_VIEWER_API KydControlCenterWorkflow : public QObject, public kydAppEventListener {
    Q_OBJECT
public:
    explicit KydControlCenterWorkflow(oxDMIApplication* application);
    ~KydControlCenterWorkflow() override;

    void onAppEvent(kydAppEvent event) override;

private:
    oxDMIApplication* mApplication = nullptr;
    // Owned; guarded, since the settings dialog that shows them is their Qt
    // parent and takes them along if it goes first.
    QPointer<KydGeneralSettingsPanel> mGeneral;
    QPointer<KydImportSettingsPanel> mImport;
    QPointer<KydExportSettingsPanel> mExport;
    QPointer<KydPrivacySettingsPanel> mPrivacy;
};

} // namespace kyd
