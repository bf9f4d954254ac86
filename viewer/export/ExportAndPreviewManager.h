#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/illustrate/ExportManagerInterface.h"

#include "kernel/application/kydAppEventListener.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace kyd {

class KydExportSettingsPanel;
class VectorGraphicsGenerator;
class ViewerApp;
class oxDMIApplication;

// The single entry point of the exports of the model and of the current
// illustrate view: it owns the export modules (one per tab of the export
// settings panel), turns the panel's signals into module calls, runs the
// Save-as dialog that picks the file and the module, shows the preview
// banner, and ends every export with a toast. GUI thread only.
class KYD_VIEWER_API ExportAndPreviewManager : public QObject,
                                               public kydAppEventListener,
                                               public ExportManagerInterface {
    Q_OBJECT
public:
    // What every export module offers; the base does nothing and offers no
    // filter, and stands in where no module is active.
    class KYD_VIEWER_API ExportModule {
    public:
        ExportModule(oxDMIApplication* application, ExportAndPreviewManager* manager)
            : mApplication(application), mManager(manager)
        {}
        virtual ~ExportModule() = default;
        ExportModule(const ExportModule&) = delete;
        ExportModule& operator=(const ExportModule&) = delete;

        // The module's tab became active.
        virtual void activate() {}
        // The tab was left, or the preview ended.
        virtual void deactivate() {}
        virtual void startPreview() {}
        // The export settings changed (once a burst of changes has settled).
        virtual void applySettings() {}
        virtual void exportTo(const QString& fileName, const QString& selectedFilter)
        {
            (void)fileName;
            (void)selectedFilter;
        }
        virtual QStringList getFileFilters() const { return {}; }

    protected:
        oxDMIApplication* mApplication;
        ExportAndPreviewManager* mManager;
    };

    enum ModuleIndex { ImageModule = 0, VectorModule = 1, BomModule = 2, GeometryModule = 3 };
    static constexpr int kSettingsDelayMs = 750;
    static constexpr int kToastMs = 3500;

    // Asks the user for the export file: parent, title, start folder, filters
    // joined with ";;", the preselected filter in and the chosen one out. A
    // name without extension gets the chosen filter's first one; when a file
    // of the completed name exists the user is asked whether to replace it.
    using FileNameChooser = std::function<QString(QWidget* parent, const QString& title, const QString& folder,
                                                  const QString& filters, QString* selectedFilter)>;
    // Shows a file (or, when it is gone, its folder) in the file manager.
    using FileRevealer = std::function<void(const QString& path)>;

    explicit ExportAndPreviewManager(ViewerApp* controller);
    // The modules of the program, for the given application.
    explicit ExportAndPreviewManager(oxDMIApplication* application);
    ~ExportAndPreviewManager() override;

    void setExportSettingsPanel(KydExportSettingsPanel* panel) override;
    void setEnabled(bool enabled) override;
    bool isEnabled() const { return mEnabled; }
    void requestExport(bool activeModuleOnly) override;
    // Called by the modules, on the GUI thread, when an export has ended. A
    // failure's toast names the file and why: what its folder or disk says
    // when nothing can be written there, else the module's reason (the
    // format's refusal, a cancel); the same line goes to the log.
    void exportFinished(bool success, const QString& fileName, const QString& reason = QString());

    ExportModule* getActiveModule();
    bool isActiveModule(const ExportModule* module);
    int getActiveModuleIndex() const { return mActiveIndex; }
    ExportModule* getModule(int index) const;
    // Replaces the module of a tab (null leaves the tab without one); the
    // old one is deleted.
    void setModule(int index, std::unique_ptr<ExportModule> module);
    // The drawing source of the vector tab; not owned.
    void setVectorGraphicsGenerator(VectorGraphicsGenerator* generator);
    const QString& getLastExportPath() const { return mLastExportPath; }
    oxDMIApplication* getApplication() const { return mApplication; }

    void setFileNameChooser(FileNameChooser chooser) { mChooser = std::move(chooser); }
    void setFileRevealer(FileRevealer revealer) { mRevealer = std::move(revealer); }
    // Through the desktop's file-manager service; when none answers, the
    // folder is opened with the desktop's handler. No command line is run,
    // which could read the file name as options.
    static void RevealInFileManager(const QString& path);

    void onAppEvent(kydAppEvent event) override;

public slots:
    void setActiveModule(int index);
    void onExportRequested();
    void previewToggled(bool on);
    void onExportSettingsFromPanelChanged();
    void onSettingsTimerExpired();
    void onOpenLastExport();
    void closePreviewMode();

private:
    QString askExportFileName(const QStringList& filters, const QString& folder, int keySuffix,
                              QString& selectedFilter);

    int mActiveIndex = -1;
    std::map<int, std::unique_ptr<ExportModule>> mModules;
    QString mLastExportPath;
    std::unique_ptr<QTimer> mSettingsTimer;
    oxDMIApplication* mApplication;
    // Not owned: the tool bar that owns it may go first at shut-down.
    QPointer<KydExportSettingsPanel> mPanel;
    ExportModule mDefaultModule;
    ExportModule* mBorrowedModule = nullptr;
    bool mEnabled = false;
    FileNameChooser mChooser;
    FileRevealer mRevealer;
};

} // namespace kyd
