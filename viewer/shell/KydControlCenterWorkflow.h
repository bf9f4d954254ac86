#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

namespace kyd {

class KydExportSettingsPanel;
class KydGeneralSettingsPanel;
class KydImportSettingsPanel;
class KydPrivacySettingsPanel;
class oxDMIApplication;

// Puts the viewer's four settings panels (General, Import, Export, Privacy)
// into the main window's control centre and its settings dialog. Made by the
// document controller among its workflows, deleted while the main window
// still exists; the panels are its own. They are made when either place is
// first about to show: most starts open neither, and the four forms cost a
// tenth of the start.
class KYD_VIEWER_API KydControlCenterWorkflow : public QObject, public kydAppEventListener {
    Q_OBJECT
public:
    explicit KydControlCenterWorkflow(oxDMIApplication* application);
    ~KydControlCenterWorkflow() override;

    void onAppEvent(kydAppEvent event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // A place just made, or null; watched until the panels are made.
    void watch(QWidget* place);

private:
    // Makes and registers the panels unless they are there already.
    void ensurePanels();
    void stopWatching();

    oxDMIApplication* mApplication = nullptr;
    bool mPanelsMade = false;
    // The two places whose first showing makes the panels, until then.
    QPointer<QWidget> mWatchedDialog;
    QPointer<QWidget> mWatchedCentre;
    QMetaObject::Connection mMadeConnection;
    // Owned; guarded, since the settings dialog that shows them is their Qt
    // parent and takes them along if it goes first.
    QPointer<KydGeneralSettingsPanel> mGeneral;
    QPointer<KydImportSettingsPanel> mImport;
    QPointer<KydExportSettingsPanel> mExport;
    QPointer<KydPrivacySettingsPanel> mPrivacy;
};

} // namespace kyd
