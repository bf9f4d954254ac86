#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAppEventListener.h"
#include "kernel/application/kydGUIInterface.h"

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QGraphicsProxyWidget;
class QQmlEngine;
class QQuickItem;
class QQuickWidget;
class QMimeData;
class QMenu;
class QSplitter;
class QWidget;

namespace Ui {
class MainWidget;
}

namespace ox {
class oxAspectRatioLayout;
class oxMovableObject;
} // namespace ox

namespace kyd {

class AboutWidget;
class ErrorMessageBox;
class IdCardTool;
class IdCardWidget;
class MicroIdCardWidget;
class KydControlCenter;
class SettingsDialog;
class ShortcutWidget;
class KydPanel;
class PickingSelectorWidget;
class SearchBox;
class TransformationHistoryWidget;
class Q3DWnd;
class SceneGraphTreeWidget;
class XRefDialog;
class ViewerApp;
class kydAction;
class kydRedoAction;
class kydUndoAction;
class oxDMIApplication;

// The viewer's one main window: a frameless window drawing its own header
// (menus, project name, window buttons), the side panel and the 3D window in
// a splitter, and a status bar. It is the kernel's GUI interface and follows
// the application status. Every close, whatever asked for it, goes through
// closeWidget so that a modified project is asked about first.
class KYD_VIEWER_API MainWidget : public kydGUIInterface, public kydAppEventListener {
    Q_OBJECT
public:
    // Drop menu choices, carried as the actions' data.
    enum DropChoice { DropNewProject = 0, DropMerge = 1, DropCancel = 2 };
    // Post-save requests this window leaves for the project handler.
    static constexpr int kPostSaveLoadAsNewProject = 2;
    static constexpr int kPostSaveCloseWindow = 4;
    // Frame timer periods while shown and while hidden.
    static constexpr int kShownFrameIntervalMs = 15;
    static constexpr int kHiddenFrameIntervalMs = 2000;
    // The process ends with this code after a fatal error was shown.
    static constexpr int kFatalErrorExitCode = 20;

    // The application is not owned and must outlive the window; controller
    // may be null.
    MainWidget(ViewerApp* controller, oxDMIApplication* application, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainWidget() override;

    void setupGui();
    void initializeMenus();
    // The first show restores the saved window state before the window is
    // laid out.
    void setVisible(bool visible) override;

    ViewerApp* getController() const { return mController; }
    oxDMIApplication* getApplication() const { return mApplication; }
    Q3DWnd* get3DWnd() const { return m3DWnd; }
    ErrorMessageBox* getErrorBox() const { return mErrorBox.get(); }
    ox::oxMovableObject* getWindowMover() const { return mMover.get(); }
    QMenu* getDropMenu() const { return mDropMenu; }
    QSplitter* getViewSplitter() const { return mViewSplitter; }
    // The overlay's engine and root item; the root is null when the overlay
    // did not load.
    QQmlEngine* getQmlEngine() const { return mQmlEngine; }
    QQuickItem* getQmlRoot() const { return mQmlRoot; }
    // Both dialogs are made when first asked for: few runs open them, and
    // each is a window of its own to build and polish.
    ShortcutWidget* getShortcutWidget() const;
    AboutWidget* getAboutWidget() const;
    // The control centre and the settings dialog are made when first asked
    // for, each announced by companionMade; the find functions make nothing.
    KydControlCenter* getKydControlCenter() const;
    KydControlCenter* findKydControlCenter() const { return mControlCenter; }
    QDialog* findSettingsDialog() const;
    KydPanel* getKydPanel() const { return mPanel; }
    SceneGraphTreeWidget* getSceneGraphTreeWidget() const { return mSceneTree; }
    PickingSelectorWidget* getPickingSelector() const { return mPickingSelector; }
    // Floats without a parent; hidden until asked for.
    TransformationHistoryWidget* getTransformationHistoryWidget() const { return mTransformationHistory; }
    XRefDialog* getXRefDialog() const { return mXRefDialog.get(); }
    // The identity card; the tool bar takes it over once it is docked.
    IdCardTool* getIdCardTool() const;
    IdCardWidget* getIdCardWidget() const { return mIdCardWidget; }
    MicroIdCardWidget* getMicroIdCardWidget() const { return mMicroIdCard; }
    // Brings the card up and opens its tag name field (MainWidgetIdCard.cpp).
    void showIdCardTagInput();

    // True only at status (0, "").
    bool isApplicationIdle() const;
    // Set once the window was closed without saving; never cleared.
    bool isClosed() const { return mClosed; }

    // Files dropped on the 3D window (global drop position) or forwarded by a
    // second start (position (-1, -1): the menu is centred on the window).
    void handleDroppedFiles(const QStringList& files, const QPoint& globalPosition);

    // The open dialog's filter for these extensions, in their order; project
    // formats only when asked for.
    QString buildOpenFilter(const std::vector<QString>& extensions, bool withProjects) const;
    static QString buildSaveFilter(const QStringList& extensions);
    QString getSaveFileName(const QString& caption, const QString& folder, const QStringList& extensions);
    const std::vector<std::pair<QString, QString>>& getFormatNames() const { return mFormatNames; }
    QString getProjectLabelText() const;
    const AppStatus& getLastStatus() const { return mLastStatus; }
    QWidget* getSizeGrip() const { return mSizeGrip; }

    // kydGUIInterface
    void showFatalError(const QString& text) override;
    void setLoadingVisible(bool visible, bool cancellable) override;
    bool isLoadingShown() const;
    void addErrorMessage(const QString& title, int level, const QString& text) override;
    void setProgress(float value) override;
    void showErrorMessages() override;
    bool showXRefDialog(std::vector<LoadTask>& tasks, const std::vector<QString>& formats) override;
    // Resolves the referenced files of a load, asking the user when some are
    // missing or lie outside the searched folders; true to load the tasks
    // whose resolved path is not empty, false to load none.
    bool runXRefDialog(std::vector<LoadTask>& tasks);
    QStringList getOpenFileNames(const QString& caption, const QString& folder, bool withProjects,
                                 bool several) override;
    void setLeafIconVisible(bool visible) override;
    void setDynamicLoadingState(bool processing) override;
    void showToastMessage(const QString& text, const QString& buttonText, QObject* receiver, const char* slot,
                          int durationMs, unsigned int priority, bool specialTheme) override;
    void setPanelVisible(bool visible) override;
    void setOrientationWidgetVisible(bool visible) override;
    void setDragAndDropEnabled(bool enabled) override;
    bool addErrorMessage(const QString& title, const QString& text) override;
    bool showErrorMessagesAndClearStatus() override;
    void setInterfaceLocked(bool locked) override;
    void insertWidgetInView(int index, QWidget* widget) override;
    QWidget* getControlCenter() override;
    QDialog* getSettingsDialog() override;
    void addWidgetInView(QWidget* widget, int kind) override;
    void updateWindowTitle(const QString& projectName, bool modified) override;
    QWidget* get3DView() override;
    QGraphicsView* get3DGraphicsView() override;
    QWidget* getPanel() override;
    QWidget* getSearchBox() override;

    // kydAppEventListener
    void onAppEvent(kydAppEvent event) override;

signals:
    void geometryChanged(QRect geometry);
    void dragAndDropEnabled(bool enabled);
    void cancelled();
    // The document controller's frame timer follows the window's visibility.
    void frameIntervalRequested(int intervalMs);
    void highlightContainerOnDrag(const QMimeData* data);
    // Each toast asked for, with how long it stays.
    void toastRequested(const QString& text, int durationMs);
    // The control centre or the settings dialog, just made.
    void companionMade(QWidget* companion);

public slots:
    void closeWidget();
    // Closes at once, a modified project unsaved (logged): for a termination
    // that nobody is there to answer.
    void closeWithoutAsking();
    void on_fileButton_clicked();
    void on_editButton_clicked();
    void on_helpButton_clicked();
    void on_optionsButton_clicked();
    void triggerMaximize();
    void triggerMinimize();
    void onMaximizeStatChanged(bool maximized);
    void onFocusChanged(QWidget* old, QWidget* now);
    void onSceneRectChanged(const QRectF& rect);
    void internalDragAndDropEnabled(bool enabled);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildWidgets();
    // The search bar in its frame of the title row (MainWidgetSearch.cpp).
    void createSearchBox();
    void restoreWindowState();
    void execMenuUnder(QMenu* menu, QWidget* button);
    void setEngineUpdates(bool enabled);
    void closeAccepted();
    void loadQmlOverlay();
    void destroyQmlOverlay();
    void composeQmlOverlay();
    QObject* getQmlLoading() const;
    QObject* getQmlToast() const;
    // The control centre, the settings dialog, the shortcut list and the
    // about box, which float over the window; only the transformation
    // history is made with the window.
    void createCompanions();
    void deleteCompanions();
    void createIdCard();
    void deleteIdCard();

    ViewerApp* mController = nullptr;
    oxDMIApplication* mApplication = nullptr;
    std::unique_ptr<Ui::MainWidget> mForm;
    // Owned by its frame in the form.
    SearchBox* mSearchBox = nullptr;
    ox::oxAspectRatioLayout* mViewLayout = nullptr;
    QWidget* mViewContainer = nullptr;
    Q3DWnd* m3DWnd = nullptr;
    KydPanel* mPanel = nullptr;
    // Lives in the side panel, which owns it.
    SceneGraphTreeWidget* mSceneTree = nullptr;
    // A child of the window, placed in the status bar by initializeMenus.
    PickingSelectorWidget* mPickingSelector = nullptr;
    std::unique_ptr<XRefDialog> mXRefDialog;
    QSplitter* mViewSplitter = nullptr;
    QWidget* mSizeGrip = nullptr;
    std::unique_ptr<ox::oxMovableObject> mMover;
    std::unique_ptr<ErrorMessageBox> mErrorBox;
    QMenu* mDropMenu = nullptr;
    std::vector<QAction*> mDropActions;
    std::unique_ptr<QMenu> mFileMenu;
    std::unique_ptr<QMenu> mEditMenu;
    std::unique_ptr<QMenu> mHelpMenu;
    kydAction* mQuitAction = nullptr;
    kydRedoAction* mRedoAction = nullptr;
    kydUndoAction* mUndoAction = nullptr;
    std::vector<std::pair<QString, QString>> mFormatNames;
    // The overlay is drawn by a Qt Quick widget that lies in the 3D window's
    // scene through a proxy, so that it is painted over the frame like the
    // scene's other items and lets every event it does not take through.
    QQmlEngine* mQmlEngine = nullptr;
    QQuickWidget* mQmlWidget = nullptr;
    QGraphicsProxyWidget* mQmlProxy = nullptr;
    QQuickItem* mQmlRoot = nullptr;
    // The receiver may go before the window (an export module at shut-down).
    QPointer<QObject> mToastReceiver;
    const char* mToastMember = nullptr;
    unsigned int mToastPriority = 0;
    AppStatus mLastStatus;
    bool mRestored = false;
    // The size the restore asked for until its resize event arrives.
    QSize mRestoreSize;
    // The view splitter's restored sizes until the first show event.
    QList<int> mRestoreSplitterSizes;
    // What the status bar's loading icon shows, once it was set.
    std::optional<bool> mDynamicLoadingShown;
    bool mClosed = false;
    mutable KydControlCenter* mControlCenter = nullptr;
    TransformationHistoryWidget* mTransformationHistory = nullptr;
    // The card lives in the tool bar once docked, which deletes it with itself.
    QPointer<IdCardTool> mIdCardTool;
    IdCardWidget* mIdCardWidget = nullptr;
    MicroIdCardWidget* mMicroIdCard = nullptr;
    // Defined where the companions are complete.
    struct CompanionDeleter {
        void operator()(SettingsDialog* dialog) const;
        void operator()(ShortcutWidget* dialog) const;
        void operator()(AboutWidget* dialog) const;
    };
    mutable std::unique_ptr<SettingsDialog, CompanionDeleter> mSettingsDialog;
    bool mCompanionsGone = false;
    mutable std::unique_ptr<ShortcutWidget, CompanionDeleter> mShortcutWidget;
    mutable std::unique_ptr<AboutWidget, CompanionDeleter> mAboutWidget;
    // Set while closeWidget closes the window itself: any other close event
    // is turned into a closeWidget request.
    bool mClosing = false;
};

// No context menu on the scroll bars and line edits below root.
KYD_VIEWER_API void disableContextMenus(QWidget* root);

} // namespace kyd
