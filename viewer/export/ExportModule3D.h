#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/export/ExportAndPreviewManager.h"

#include "kernel/application/kydAppEventListener.h"
#include "kernel/application/kydFrameUpdater.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <vector>

namespace ox {
class oxProgressNotifier;
}

namespace kyd {

class kydExportThread;

// The 3D tab: writes the displayed model, simplified or not, in the format of
// the chosen file's extension, and previews the simplified model. The model
// manager simplifies in the background (application events 1 and 2), the
// export thread writes; a small state machine, stepped by those events and
// by every frame while an export runs, drives both. GUI thread only.
class KYD_VIEWER_API ExportModule3D : public QObject,
                                      public ExportAndPreviewManager::ExportModule,
                                      public kydAppEventListener,
                                      public kydFrameUpdater {
    Q_OBJECT
public:
    enum Mode { NeverActivated = 0, Active = 1, Preview = 2 };
    enum State {
        Idle = 0,
        WaitingPreviewSimplification = 1,
        WaitingExportSimplification = 2,
        SimplificationApplied = 3,
        Exporting = 4,
        ExportingAfterSimplification = 5,
    };

    ExportModule3D(oxDMIApplication* application, ExportAndPreviewManager* manager);
    ~ExportModule3D() override;

    void activate() override;
    void deactivate() override;
    void startPreview() override;
    void applySettings() override;
    void exportTo(const QString& fileName, const QString& selectedFilter) override;
    QStringList getFileFilters() const override;

    void onAppEvent(kydAppEvent event) override;
    void onFrameUpdate() override;
    void cancelTreatment() override;

    int getMode() const { return mMode; }
    int getState() const { return mState; }
    const QString& getTargetFileName() const { return mTargetFileName; }
    kydExportThread& getExportThread() const { return *mThread; }

protected:
    // The model manager's side of the simplification: hand over the ratios
    // (starting a background run unless nothing changed) and take over the
    // results (0 when they were applied).
    virtual void handOverRatios(std::vector<float>& ratios);
    virtual int takeOverSimplification();

private:
    void setViewMode(int mode);
    void applySimplificationRatios();
    void setExportState(int state);
    void stepExport();
    void setStatus(int type);
    void setProgress(float value);

    std::unique_ptr<kydExportThread> mThread;
    std::unique_ptr<ox::oxProgressNotifier> mNotifier;
    QString mTargetFileName;
    int mMode = NeverActivated;
    int mState = Idle;
    QString mLeafExtension;
    bool mSimplificationRunning = false;
};

} // namespace kyd
