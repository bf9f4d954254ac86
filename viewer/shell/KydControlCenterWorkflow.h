#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"

#include <QtCore/QObject>

#include <memory>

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
    std::unique_ptr<KydGeneralSettingsPanel> mGeneral;
    std::unique_ptr<KydImportSettingsPanel> mImport;
    std::unique_ptr<KydExportSettingsPanel> mExport;
    std::unique_ptr<KydPrivacySettingsPanel> mPrivacy;
};

} // namespace kyd
