#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMComponentId.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <deque>
#include <memory>
#include <vector>

class QAction;
class QUndoStack;
class QUndoCommand;

namespace kyd {

class CutPlaneGraphicsManager;
class CutPlaneManager;
class ExportAndPreviewManager;
class ExportManagerInterface;
class IllustrateWorkFlow;
class InvertVisitor;
class KydRegularContentHandler;
class KydTrelkContentHandler;
class KydControlCenterWorkflow;
class MeasurementsSelector;
class SelectAllVisitor;
class TransformationManager;
class VectorGraphicsGenerator;
class kydAction;

class KydSingleInstance;
class MainWidget;
class PluginManager;
class oxDMIDocumentIOHandler;

// The viewer's document and command-line controller: the undo stack, the
// unsaved-changes bookkeeping, open, import, save and reset, the command line
// and the files of a second start, and the frame timer that draws the view.
// GUI thread only.
class KYD_VIEWER_API ViewerApp : public QObject {
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 50;
    static constexpr int kFrameIntervalMs = 15;
    static constexpr int kHiddenFrameIntervalMs = 2000;
    // How often files that arrived while the viewer was busy are offered again.
    static constexpr int kBusyRetryMs = 250;
    static constexpr int kToastMs = 2500;
    static constexpr int kCompatibilityToastMs = 10000;

    // Registers itself with the application, which must outlive it.
    explicit ViewerApp(PluginManager* app);
    ~ViewerApp() override;

    PluginManager* getPluginManager() const { return mApp; }
    QUndoStack* getUndoStack() const { return mUndoStack.get(); }
    // Null before the start and after the stop.
    KydRegularContentHandler* getRegularContentHandler() const { return mRegularContentHandler.get(); }
    KydTrelkContentHandler* getTrelkContentHandler() const { return mTrelkContentHandler.get(); }

    // Process arguments, program path first; parsed once the event loop runs.
    void setCommandLine(const QStringList& arguments);
    const QStringList& getCommandLine() const { return mCommandLine; }
    // The channel whose files are taken once the command line is handled;
    // every second start brings the window forward at once.
    void setSingleInstance(KydSingleInstance* channel);

    // Pushes (running redo once) and marks the project modified.
    void pushCommand(QUndoCommand* command);
    void loadDocuments(const QStringList& files, bool newProject, const oxDMComponentId& parent);
    void chooseAndLoadDocument(bool newProject, const oxDMComponentId& parent);
    // Keeps every file that is not a project document; true when any was
    // dropped.
    static bool DropProjectDocuments(QStringList& files);

    const QString& getConfigurationText() const { return mConfiguration; }
    void setConfigurationText(const QString& text) { mConfiguration = text; }
    void setDocumentIOHandler(oxDMIDocumentIOHandler* handler) { mDocumentIOHandler = handler; }

    // Action registry. The controller owns every action handed to it, also
    // one whose name the action manager refused.
    void registerAction(kydAction* action);
    // Shortcut-only actions that act while the main window is active; not
    // found by name.
    void addWindowAction(QAction* action);
    void clearActions();
    void createActions();
    // The tool objects the controller owns until it stops.
    void createWorkflows();
    const std::vector<kydAction*>& getRegisteredActions() const { return mActions; }
    const std::vector<QAction*>& getWindowActions() const { return mWindowActions; }
    SelectAllVisitor* getSelectAllVisitor() const { return mSelectAllVisitor.get(); }
    CutPlaneManager* getCutPlaneManager() const { return mCutPlaneManager.get(); }
    CutPlaneGraphicsManager* getCutPlaneGraphicsManager() const { return mCutPlaneGraphicsManager.get(); }
    // Null before the workflows are built and after they are gone.
    MeasurementsSelector* getMeasurementsSelector() const { return mMeasurementsSelector.get(); }
    TransformationManager* getTransformationManager() const { return mTransformationManager.get(); }
    IllustrateWorkFlow* getIllustrateWorkFlow() const { return mIllustrateWorkFlow.get(); }
    // The export and preview manager, when the program has one; not owned.
    ExportManagerInterface* getExportManager() const { return mExportManager; }
    void setExportManager(ExportManagerInterface* manager) { mExportManager = manager; }
    VectorGraphicsGenerator* getVectorGraphicsGenerator() const { return mVectorGraphicsGenerator.get(); }
    // Ends the navigation controller's gesture under way, then lets the
    // camera move or holds it.
    void setNavigationEnabled(bool enabled);

    // Frame loop.
    void startApplication();
    void stopApplication();
    void installEngineControllers();
    void clear();
    void setEngineTimerEnabled(bool on);
    void setEngineTimerSlow(bool slow);
    const QTimer& getEngineTimer() const { return mEngineTimer; }
    bool isStarted() const { return mStarted; }
    // Files of second starts that wait for the viewer to become idle.
    size_t getPendingMessageCount() const { return mPendingMessages.size(); }

public slots:
    // Files sent by a second start (absolute paths).
    void parseMessage(const QStringList& files);
    // The shown main window on top and active, restored when minimised, and
    // a dialog waiting for the user on top of it: a second start, with files
    // or without, is the user asking for the viewer.
    void bringForward();
    void cancel();
    void resetDocument();
    void loadDocument();
    void addDocument();
    bool saveDocument();
    void saveAsDocument();
    void enrichMetadata();
    void parseCommandLine();
    void onEndParseCommandLine(bool firstLaunch);
    void deleteAction();
    void selectAll();
    void onInvertSelection();
    void onEngineUpdate();
    void onCameraProjectionChanged(bool orthographic);
    void setEngineInterval(int intervalMs);

private slots:
    void offerPendingMessages();

private:
    bool isIdle() const;
    // Idle, and no dialog or menu waits for the user.
    bool readyForMessages() const;
    MainWidget* mainWidget() const;
    // formerDocument: a project file of the former format the project came
    // from, whose folder and name the dialog starts with.
    QString askSaveFile(const QString& formerDocument = QString());
    // The project file as this viewer last read or wrote it was saved over
    // since, by another viewer or program.
    bool changedOnDisk(const QString& file) const;
    // The file a save goes to once the user has chosen, over a project file
    // changed on disk, to overwrite it or to save under another name; empty
    // when the save is cancelled.
    QString confirmSaveTarget(QString file);
    void showFrameFatal(const QString& text, int exitCode);
    // Shown at once when the main window takes input, else once the command
    // line has been handled.
    void reportUnloaded(const QStringList& files);
    // The files of the command line, loaded as a new project once.
    void loadCommandLineFiles();
    // The command line's files and the second starts' from now on.
    void takeStartFiles();
    void storeOpenFolder(const QString& file);
    // Families of the action registry, created in this order; each family
    // keeps its rows together.
    void createViewStateActions();
    void createToolActions();
    void createVisibilityActions();
    void createCutPlaneActions();
    void createMeasurementActions();
    void createHelpActions();
    void createSelectionActions();
    void createKeyboardActions();
    void createImportAndTagActions();
    void createScreenshotActions();
    void deleteWorkflows();

    PluginManager* mApp = nullptr;
    std::unique_ptr<QUndoStack> mUndoStack;
    // Loads CAD and mesh files while the application runs.
    std::unique_ptr<KydRegularContentHandler> mRegularContentHandler;
    // Loads and saves project documents on its own thread.
    std::unique_ptr<KydTrelkContentHandler> mTrelkContentHandler;
    QTimer mEngineTimer;
    QTimer mPendingTimer;
    QStringList mCommandLine;
    QString mConfiguration;
    oxDMIDocumentIOHandler* mDocumentIOHandler = nullptr;
    KydSingleInstance* mSingleInstance = nullptr;
    std::deque<QStringList> mPendingMessages;
    std::vector<kydAction*> mActions;
    std::vector<QAction*> mWindowActions;
    std::unique_ptr<SelectAllVisitor> mSelectAllVisitor;
    std::unique_ptr<InvertVisitor> mInvertVisitor;
    std::unique_ptr<TransformationManager> mTransformationManager;
    std::unique_ptr<CutPlaneManager> mCutPlaneManager;
    std::unique_ptr<CutPlaneGraphicsManager> mCutPlaneGraphicsManager;
    std::unique_ptr<MeasurementsSelector> mMeasurementsSelector;
    std::unique_ptr<KydControlCenterWorkflow> mControlCenterWorkflow;
    std::unique_ptr<IllustrateWorkFlow> mIllustrateWorkFlow;
    ExportManagerInterface* mExportManager = nullptr;
    // The program's own manager, made with the workflows unless one was set.
    std::unique_ptr<ExportAndPreviewManager> mOwnExportManager;
    std::unique_ptr<VectorGraphicsGenerator> mVectorGraphicsGenerator;
    bool mMessagesConnected = false;
    // The files were taken while the splash still had time to stay.
    bool mStartFilesTaken = false;
    // Start files that no handler took, reported once the window takes input.
    QStringList mUnloadedStartFiles;
    // The drop menu or the save question of one message is open: files that
    // arrive meanwhile wait for it instead of opening a second one.
    bool mOfferingMessages = false;
    bool mStarted = false;
    // A fatal box of the frame step is on screen: later ticks draw nothing and
    // open no second box.
    bool mFrameFatalShown = false;
    bool mFirstFrameDrawn = false;
};

} // namespace kyd
