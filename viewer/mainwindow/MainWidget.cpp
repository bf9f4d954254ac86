/*
 * Builds the viewer's frameless main window and serves the rest of the application through it:
 * dialogs, title, loading overlay and locking. Construction prepares only the format names and the
 * drop menu; setupGui makes the form, the 3D view, the panel and the actions, and initializeMenus
 * later looks actions up by name. Saved size and splitter widths come back at the first show,
 * shared between setVisible, resizeEvent and showEvent. Closing passes through closeAccepted,
 * whose flag lets the close event through. Status changes reach onAppEvent, which switches the
 * controls.
 */
#include "viewer/mainwindow/MainWidget.h"

#include "viewer/mainwindow/KydPanel.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/actions/kydRedoAction.h"
#include "viewer/actions/kydUndoAction.h"
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/widgets/ActionButton.h"
#include "viewer/widgets/ErrorMessageBox.h"
#include "viewer/widgets/PickingSelectorWidget.h"
#include "viewer/widgets/XRefDialog.h"
#include "viewer/widgets/kydMenuIcon.h"

#include "ui_MainWidget.h"

#include "controlcenter/panels/KydUserPrompts.h"

#include "kernel/application/PostSaveEventItem.h"
#include "kernel/application/kydAction.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/document/kydProject.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/overlays/KydGraphicsOrientation.h"

#include "system/oxLog.h"

#include "glview/widgets/oxMessageBox.h"
#include "glview/widgets/oxMovableObject.h"
#include "glview/widgets/oxRatioLayout.h"
#include "glview/widgets/oxWheelFocusFilter.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSizeGrip>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolTip>

#include <map>

namespace kyd {

namespace {

// Written when the window closes and read by restoreWindowState; the size and the maximised state
// below are written as they change.
const char* const kPanelVisibleKey = "viewer/ui/panelIsVisible";
const char* const kWidthKey = "viewer/ui/windowWidth";
const char* const kHeightKey = "viewer/ui/windowHeight";
const char* const kMaximizeKey = "viewer/ui/maximize";
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 800;
constexpr int kMaximumPanelWidth = 350;

// Names the open dialog gives to extensions; it decides nothing about loading.
const std::vector<std::pair<const char*, std::vector<const char*>>>& formatTable()
{
    // An extension may stand in several rows, as prt, nff and mdl do; the open filter then lists
    // it under each of those names. An entry such as prt.* matches only an extension spelled
    // exactly so.
    static const std::vector<std::pair<const char*, std::vector<const char*>>> table = {
        {"VRML", {"vrml", "wrl", "wrz"}},
        {"OBJ", {"obj", "mtl"}},
        {"Autodesk 3DS", {"3ds", "ase"}},
        {"Autodesk FBX", {"fbx"}},
        {"COLLADA", {"dae"}},
        {"STEP AP 203/214", {"stp", "step"}},
        {"IGES", {"igs", "iges"}},
        {"I-DEAS", {"arc", "unv"}},
        {"ProEngineer", {"asm", "asm.*", "prt", "prt.*", "neu", "neu.*"}},
        {"ASC Medusa 3D", {"asc"}},
        {"NX Unigraphics", {"prt"}},
        {"Solidworks", {"sldprt", "sldasm"}},
        {"CATIA V4", {"model", "dlv", "exp", "session"}},
        {"CATIA V5", {"CATPART", "cgr", "CATProduct"}},
        {"CATIA V6", {"3Dxml", "3DRep"}},
        {"Inventor", {"ipt", "iam"}},
        {"JT-Format (JtOpen)", {"jt"}},
        {"Parasolid XT-Format", {"x_t"}},
        {"CADDS (explicit parts) & CAMU", {"_pd", "_ps"}},
        {"AutoCAD", {"dwg"}},
        {"Straessle EUKLID", {"edx"}},
        {"Nastran", {"nastran"}},
        {"ROBCAD", {"rf"}},
        {"STL", {"stl"}},
        {"ACIS", {"sat"}},
        {"VDA", {"vda"}},
        {"Matra Euclid 3", {"e3i"}},
        {"3D Trelk Qor", {"trelk", "qor3d"}},
        {"glTF 2", {"gltf"}},
        {"glTF 2 binary", {"glb"}},
        {"XGL", {"xgl", "zgl"}},
        {"Stanford Polygon Library", {"ply"}},
        {"Industry Foundation Classes(IFC / Step)", {"ifc"}},
        {"AutoCAD DXF", {"dxf"}},
        {"LightWave", {"lwo"}},
        {"LightWave Scene", {"lws"}},
        {"Modo", {"lxo"}},
        {"DirectX X", {"x"}},
        {"AC3D", {"ac"}},
        {"Milkshape 3D", {"ms3d"}},
        {"TrueSpace", {"cob", "scn"}},
        {"Biovision BVH", {"bvh"}},
        {"CharacterStudio Motion", {"csm"}},
        {"Ogre XML", {"xml"}},
        {"Irrlicht Mesh", {"irrmesh"}},
        {"Irrlicht Scene", {"irr"}},
        {"Quake I", {"mdl"}},
        {"Quake II", {"md2"}},
        {"Quake III Mesh", {"md3"}},
        {"Quake III Map / BSP", {"pk3"}},
        {"Return to Castle Wolfenstein", {"mdc"}},
        {"Doom 3", {"md5"}},
        {"Valve Model", {"smd", "vta"}},
        {"Open Game Engine Exchange", {"ogex"}},
        {"Unreal", {"3d"}},
        {"BlitzBasic 3D", {"b3d"}},
        {"Quick3D", {"q3d", "q3s"}},
        {"Neutral File Format", {"nff"}},
        {"Sense8 WorldToolKit", {"nff"}},
        {"Object File Format", {"off"}},
        {"PovRAY Raw", {"raw"}},
        {"Terragen Terrain", {"ter"}},
        {"3D GameStudio(3DGS)", {"mdl"}},
        {"3D GameStudio(3DGS) Terrain", {"hmp"}},
        {"Izware Nendo", {"ndo"}},
    };
    return table;
}

} // namespace

// Covers the scroll bars and line edits below root at the time of the call, at any depth. Root
// itself is not included, and widgets added later need another call.
void disableContextMenus(QWidget* root)
{
    if (!root)
        return;
    for (QScrollBar* bar : root->findChildren<QScrollBar*>())
        bar->setContextMenuPolicy(Qt::NoContextMenu);
    for (QLineEdit* edit : root->findChildren<QLineEdit*>())
        edit->setContextMenuPolicy(Qt::NoContextMenu);
}

// Makes no form and no 3D view: until setupGui has run, the members that need them stay without
// effect, which is why so many methods here test mForm, mPanel or mErrorBox first.
MainWidget::MainWidget(ViewerApp* controller, oxDMIApplication* application, Qt::WindowFlags flags)
    : kydGUIInterface(nullptr, flags), mController(controller), mApplication(application)
{
    // Flattened to one pair for each extension, so that prt yields two pairs with different names
    // and buildOpenFilter can search by extension.
    for (const auto& [name, extensions] : formatTable()) {
        for (const char* extension : extensions)
            mFormatNames.emplace_back(QString::fromLatin1(extension), QString::fromLatin1(name));
    }

    mDropMenu = new QMenu(this);
    // The texts are only marked for translation here; tr translates them when the actions are made
    // below.
    const std::pair<const char*, int> choices[] = {
        {QT_TR_NOOP("New project"), DropNewProject},
        {QT_TR_NOOP("Merge to current project"), DropMerge},
        {QT_TR_NOOP("Cancel"), DropCancel},
    };
    for (const auto& [text, choice] : choices) {
        if (choice == DropCancel)
            mDropMenu->addSeparator();
        QAction* action = mDropMenu->addAction(tr(text));
        // The choice travels in the action's data, so handleDroppedFiles can tell the entries
        // apart whatever language their text is in.
        action->setData(choice);
        mDropActions.push_back(action);
    }

    if (mApplication)
        mApplication->registerAppEventListener(this);
}

// Lets go in order: first what the application holds of this window, then the actions, then the
// widgets. Whatever were left to the QWidget destructor would go after the members of this class
// are already destroyed.
MainWidget::~MainWidget()
{
    if (mApplication) {
        mApplication->unregisterAppEventListener(this);
        // The dialog was registered in buildWidgets; it must be off the listener list before it is
        // destroyed at the end of this destructor.
        if (mXRefDialog)
            mApplication->unregisterAppEventListener(mXRefDialog.get());
        if (kydActionManager* actions = mApplication->getActionManager()) {
            const kydAction* own[] = {mRedoAction, mUndoAction, mQuitAction};
            // Removes an action only when the manager still has this very object under the name:
            // another action may have taken the name, and that one must stay.
            for (const kydAction* action : own)
                if (action && actions->getActionByName(action->getActionStdName()) == action)
                    actions->removeAction(const_cast<kydAction*>(action));
        }
    }
    delete mRedoAction;
    delete mUndoAction;
    delete mQuitAction;
    deleteCompanions();
    deleteIdCard();
    mFileMenu.reset();
    mEditMenu.reset();
    mHelpMenu.reset();
    destroyQmlOverlay();
    mMover.reset();
    // Deleted by hand because as a child it would otherwise outlive the members of this class that
    // it was built to work with.
    delete m3DWnd;
    m3DWnd = nullptr;
    mErrorBox.reset();
    // A floating panel has no parent to take it along.
    if (mPanel) {
        mPanel->close();
        // The panel's destructor removes its event filter from this window, so it has to go while
        // the window is still whole.
        delete mPanel;
        mPanel = nullptr;
        // The tree sits in the panel's layout and was deleted with it.
        mSceneTree = nullptr;
    }
    mXRefDialog.reset();
}

// Call once, before the first show and before initializeMenus. The form and the 3D view come
// first, because the actions, the error box and the selector made afterwards belong to a window
// that is already built.
void MainWidget::setupGui()
{
    connect(qApp, &QApplication::focusChanged, this, &MainWidget::onFocusChanged, Qt::QueuedConnection);
    buildWidgets();

    mQuitAction = new kydAction(QStringLiteral("Quit"), tr("Quit"));
    mQuitAction->setStatusTip(tr("Quits 3D Trelk Qor"));
    mQuitAction->setIcon(
        menuIcon(QStringLiteral(":/menu/menu/quit.png"), QStringLiteral(":/menu/menu/quit_hover.png")));
    // Registered so that the file menu can find it by name in initializeMenus; the destructor
    // takes it out again.
    if (mApplication && mApplication->getActionManager())
        mApplication->getActionManager()->addAction(mQuitAction);
    connect(mQuitAction, &QAction::triggered, this, &MainWidget::closeWidget);

    // Without an undo stack there are no undo and redo actions. The edit menu then leaves the
    // entries out, and onAppEvent tests both pointers before using them.
    if (QUndoStack* stack = mController ? mController->getUndoStack() : nullptr) {
        mRedoAction = new kydRedoAction(mApplication, stack);
        // Ctrl+Shift+Z too, the redo key of most programs on this desktop.
        mRedoAction->setShortcuts(
            {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
        mUndoAction = new kydUndoAction(mApplication, stack);
        if (kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr) {
            (void)actions->addAction(mRedoAction);
            (void)actions->addAction(mUndoAction);
        }
    }

    // The loading overlay's cancel button stops the load through the controller.
    if (mController)
        connect(this, &MainWidget::cancelled, mController, &ViewerApp::cancel);

    mErrorBox = std::make_unique<ErrorMessageBox>(this, Qt::FramelessWindowHint);
    createCompanions();
    // A child of the window for now; initializeMenus moves it into the status bar's tool bar.
    mPickingSelector = new PickingSelectorWidget(mApplication, this);
    createIdCard();
}

// The order matters: the splitter needs the form, the panel needs the scene of the 3D window, and
// the mover needs the form's header. The panel goes into the splitter before the view container,
// which takes the place to its right.
void MainWidget::buildWidgets()
{
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ox::oxWheelFocusFilter::Install(*application);
    // Replaces the flags given to the constructor. With the system frame gone, the header moves
    // the window, the grip in the status bar resizes it and the three header buttons do the rest.
    setWindowFlags(Qt::FramelessWindowHint);
    mForm = std::make_unique<Ui::MainWidget>();
    mForm->setupUi(this);
    createSearchBox();

    mViewSplitter = new QSplitter(Qt::Horizontal, mForm->ViewWidget);
    // The panes take their new widths when the handle is released, so the 3D view is not resized
    // at each mouse move while dragging.
    mViewSplitter->setOpaqueResize(false);
    mForm->ViewWidgetLayout->addWidget(mViewSplitter);
    mForm->leafIcon->hide();

    mSizeGrip = new QWidget(mForm->statusBar);
    mSizeGrip->setMaximumSize(24, 24);
    mSizeGrip->setMinimumSize(24, 24);
    auto* gripLayout = new QVBoxLayout(mSizeGrip);
    gripLayout->setContentsMargins(0, 0, 0, 0);
    gripLayout->setSpacing(0);
    gripLayout->addSpacerItem(new QSpacerItem(4, 4));
    gripLayout->addWidget(new QSizeGrip(mSizeGrip));
    mForm->statusBarLayout->addWidget(mSizeGrip);

    // Made before the panel, which draws its docking highlight into this window's scene.
    m3DWnd = new Q3DWnd(mController, mApplication, this);
    m3DWnd->setMinimumSize(128, 128);
    m3DWnd->setMainWidget(this);

    mViewContainer = new QWidget(this);
    mViewContainer->setProperty("class", QStringLiteral("colorBackground"));
    mViewContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mViewLayout = new ox::oxAspectRatioLayout(-1.0f, 0, mViewContainer);
    mViewLayout->addWidget(m3DWnd);

    connect(mForm->closeButton, &QPushButton::clicked, this, &MainWidget::closeWidget);
    connect(mForm->maximizeButton, &QPushButton::clicked, this, &MainWidget::triggerMaximize);
    connect(mForm->minimizeButton, &QPushButton::clicked, this, &MainWidget::triggerMinimize);

    // ---- external references and the side panel ----
    mXRefDialog = std::make_unique<XRefDialog>(mApplication);
    if (mApplication)
        mApplication->registerAppEventListener(mXRefDialog.get());
    // Created without a parent; inserting it into the splitter gives it one, and floating takes it
    // away again. That is why the destructor deletes it itself.
    mPanel = new KydPanel(mApplication);
    mPanel->setObjectName(QStringLiteral("panel"));
    // Creates the highlight from the panel's width and the scene's height at this moment; the
    // panel sets the rectangle anew whenever it hovers over the view.
    mPanel->setGraphicsScene(m3DWnd->scene());
    mPanel->setMainWidget(this);
    // In the view before it is filled: a widget that changes parent is
    // restyled with all it holds, and the tree would be restyled twice.
    insertWidgetInView(0, mPanel);
    mSceneTree = mController ? new SceneGraphTreeWidget(mController) : new SceneGraphTreeWidget(mApplication);
    // The illustrate workflow finds the tree by its form's name to place it over its tool bar.
    mSceneTree->setObjectName(QStringLiteral("SceneGraphTreeWidget"));
    mPanel->addLayoutWidget(mSceneTree);
    // ---- end of external references and the side panel ----

    connect(m3DWnd->scene(), &QGraphicsScene::sceneRectChanged, this, &MainWidget::onSceneRectChanged);
    insertWidgetInView(1, mViewContainer);
    // With 1 to 10, extra width goes mostly to the 3D view when the window grows.
    mViewSplitter->setStretchFactor(0, 1);
    mViewSplitter->setStretchFactor(1, 10);
    m3DWnd->show();

    mMover = std::make_unique<ox::oxMovableObject>();
    mMover->setAnchorObject(mForm->headerFrame, this);
    // The button follows the mover's state, not its own click, so it stays right when the window
    // is maximised by another route, such as the restore at the start.
    connect(mMover.get(), &ox::oxMovableObject::maximizeStateChanged, mForm->maximizeButton, &QPushButton::setChecked);
    connect(mMover.get(), &ox::oxMovableObject::maximizeStateChanged, this, &MainWidget::onMaximizeStatChanged);

    loadQmlOverlay();
    QToolTip::setFont(QFont(QStringLiteral("Euclid Flex B")));
}

// Call once, after setupGui and after the other actions are registered: a name the manager does
// not know yet is left out and not looked up again. A second call would add the buttons and the
// connection twice.
void MainWidget::initializeMenus()
{
    // Queued, so the view changes its drop setting from the event loop and not in the middle of
    // the status change that asked for it. Requests sent before this line reach nobody.
    connect(this, &MainWidget::dragAndDropEnabled, this, &MainWidget::internalDragAndDropEnabled, Qt::QueuedConnection);
    kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;

    // State buttons of the status bar.
    if (actions) {
        for (const char* name :
             {"XRay", "CullState", "renderingMode", "ResetCameraAction", "kydNavigationModeAction",
              "SwitchVisibleSpaceAction"}) {
            kydAction* action = actions->getActionByName(QString::fromLatin1(name));
            // Tested once: an action that is disabled now gets no button, even if it is enabled
            // later.
            if (action && action->isEnabled())
                mForm->mToolBar->layout()->addWidget(new ActionButton(action, mForm->mToolBar));
        }
    }
    if (mPickingSelector)
        mForm->mToolBar->layout()->addWidget(mPickingSelector);

    // Adds the named actions in order. A name without characters becomes a separator, and one the
    // manager does not know is skipped. QMenu does not take ownership of the actions, so deleting
    // a menu leaves them alive.
    auto fill = [actions](QMenu& menu, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (!*name) {
                menu.addSeparator();
            } else if (actions) {
                if (kydAction* action = actions->getActionByName(QString::fromLatin1(name)))
                    menu.addAction(action);
            }
        }
    };
    // The menus have no parent and belong to their pointers, which the destructor resets.
    mFileMenu = std::make_unique<QMenu>();
    fill(*mFileMenu, {"New", "", "Open", "Import", "", "Save", "Save as", "", "Export", "", "Quit"});
    mHelpMenu = std::make_unique<QMenu>();
    fill(*mHelpMenu, {"Shortcut", "User manual", "", "Tutorials", "Support", "Community", "", "About"});
    mEditMenu = std::make_unique<QMenu>();
    fill(*mEditMenu, {"Redo", "Undo", "", "MetadataEnrichment", "PanelVisibilityAction"});
}

bool MainWidget::isApplicationIdle() const
{
    // Without an application there is nothing to wait for, which counts as idle.
    return !mApplication || mApplication->getApplicationStatus() == AppStatus(AppStatusIdle, std::string());
}

// Callers put a pair of calls around a modal dialog, false before it and true after it. Each path
// that passes the first call must reach the second, or the view stays still.
void MainWidget::setEngineUpdates(bool enabled)
{
    if (!mApplication)
        return;
    mApplication->setUpdateEngineEnabled(enabled);
    // What changed while no frame was drawn (a load finishing behind a
    // message box) must show now, not at the next input.
    if (enabled)
        if (oxDMRenderer* renderer = mApplication->getDMRenderer())
            if (ox::oxEngineInterface* engine = renderer->getEngine())
                engine->requestRedraw();
}

// ---- window state ----------------------------------------------------------

void MainWidget::restoreWindowState()
{
    // Leaves mRestored false, so resizeEvent stores nothing and the next show tries again.
    if (!mApplication)
        return;
    QSettings& settings = mApplication->getSettings();
    setPanelVisible(settings.value(kPanelVisibleKey, true).toBool());

    int width = settings.value(kWidthKey, kDefaultWidth).toInt();
    int height = settings.value(kHeightKey, kDefaultHeight).toInt();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen known, the work area is taken to be the wanted size, so the check below lets
    // it pass unchanged.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, width, height);
    // Too big one way means the whole work area both ways: a partly
    // reduced window would keep a size the user never chose.
    if (available.width() < width || available.height() < height) {
        // A stored 2560 by 1000 on a work area of 1920 by 1040 becomes 1920 by 1040, not 1920 by
        // 1000.
        width = available.width();
        height = available.height();
    }
    // Noted before the resize, so that resizeEvent can recognise the event this call causes.
    mRestoreSize = QSize(width, height);
    resize(width, height);
    // QRect's right and bottom are the last pixel inside. The default 1024 by 800 on a work area
    // of 1920 by 1040 at the origin lands at x = 959 - 512 = 447 and y = 519 - 400 = 119.
    move((available.left() + available.right()) / 2 - width / 2,
         (available.top() + available.bottom()) / 2 - height / 2);

    if (settings.value(kMaximizeKey, false).toBool() && mMover) {
        mMover->showMaximized();
        // Only the width is corrected, since from here on it serves just to divide the splitter.
        width = available.width();
    }
    // A width of 1024 gives the panel 153 and the view 871; 2560 would give 384, which is cut to
    // 350.
    const int panelWidth = std::min(int(float(width) * 0.15f), kMaximumPanelWidth);
    // The splitter shares out the width it has, which it gets when the
    // show lays the form out: the sizes wait for the show event.
    mRestoreSplitterSizes = {panelWidth, width - panelWidth};
    // Set last, so that resize events arriving during the restore are not stored as the user's
    // choice.
    mRestored = true;
}

void MainWidget::setVisible(bool visible)
{
    // Restored while still hidden, the window is laid out once, at its
    // restored size, rather than at the size it was built with and then
    // again at the restored one.
    if (visible && !mRestored && mForm && !isVisible())
        restoreWindowState();
    kydGUIInterface::setVisible(visible);
}

void MainWidget::showEvent(QShowEvent* event)
{
    kydGUIInterface::showEvent(event);
    if (!mRestoreSplitterSizes.isEmpty()) {
        mViewSplitter->setSizes(mRestoreSplitterSizes);
        // Used once: after a later hide and show the splitter keeps the widths the user has given
        // it.
        mRestoreSplitterSizes.clear();
    }
    emit frameIntervalRequested(kShownFrameIntervalMs);
}

void MainWidget::hideEvent(QHideEvent* event)
{
    kydGUIInterface::hideEvent(event);
    emit frameIntervalRequested(kHiddenFrameIntervalMs);
}

void MainWidget::resizeEvent(QResizeEvent* event)
{
    // Only sizes the user gave a restored window are kept: maximising and
    // the first restore would otherwise overwrite them.
    // The window system may confirm the restore's own resize only after the
    // restored flag is set: that one is not the user's either.
    const bool restoreResize = !mRestoreSize.isEmpty() && event->size() == mRestoreSize;
    // Used up by the first match, because the user may later drag the window back to this very
    // size, and that one is to be stored.
    if (restoreResize)
        mRestoreSize = QSize();
    // Stores nothing before the restore, for the restore's own resize or while maximised. The
    // stored size thus remains the one to return to from the maximised state.
    if (mMover && mRestored && !restoreResize && !mMover->isMaximized() && mApplication) {
        QSettings& settings = mApplication->getSettings();
        settings.setValue(kWidthKey, event->size().width());
        settings.setValue(kHeightKey, event->size().height());
    }
    kydGUIInterface::resizeEvent(event);
    emit geometryChanged(geometry());
}

void MainWidget::moveEvent(QMoveEvent* event)
{
    kydGUIInterface::moveEvent(event);
    emit geometryChanged(geometry());
}

void MainWidget::triggerMaximize()
{
    // Sets no state here: the button, the grip and the stored setting follow through the mover's
    // signal.
    if (mMover)
        mMover->toggleMaximize();
}

void MainWidget::triggerMinimize()
{
    showMinimized();
}

void MainWidget::onMaximizeStatChanged(bool maximized)
{
    if (mSizeGrip)
        mSizeGrip->setVisible(!maximized);
    // Stored at the change itself, not at closing, so the next start finds it however this run
    // ends.
    if (mApplication)
        mApplication->getSettings().setValue(kMaximizeKey, maximized);
}

void MainWidget::onFocusChanged(QWidget*, QWidget*)
{}

void MainWidget::internalDragAndDropEnabled(bool enabled)
{
    if (m3DWnd)
        m3DWnd->setAcceptDrops(enabled);
}

void MainWidget::execMenuUnder(QMenu* menu, QWidget* button)
{
    // The menus are null until initializeMenus has run; a click before that does nothing.
    if (!menu || !button)
        return;
    // Blocks until the menu is closed, in an event loop of its own.
    menu->exec(button->mapToGlobal(button->rect().bottomLeft()));
    // The menu held the mouse while it was open, so the button never saw it
    // leave and its style would stay in the hover look.
    if (button->underMouse() && !button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
        button->setAttribute(Qt::WA_UnderMouse, false);
        button->update();
    }
}

void MainWidget::on_fileButton_clicked()
{
    execMenuUnder(mFileMenu.get(), mForm ? mForm->fileButton : nullptr);
}

void MainWidget::on_editButton_clicked()
{
    execMenuUnder(mEditMenu.get(), mForm ? mForm->editButton : nullptr);
}

void MainWidget::on_helpButton_clicked()
{
    execMenuUnder(mHelpMenu.get(), mForm ? mForm->helpButton : nullptr);
}

// ---- closing and dropped files ----------------------------------------------

void MainWidget::closeEvent(QCloseEvent* event)
{
    // True only during the close call in closeAccepted: the question has been answered, so the
    // window may go and the event loop ends with code 0.
    if (mClosing) {
        event->accept();
        QCoreApplication::exit(0);
        return;
    }
    // The window manager, a logout or a signal: the same question as the
    // close button, asked once control is back in the event loop, because a
    // close inside a close event is ignored.
    event->ignore();
    QMetaObject::invokeMethod(this, &MainWidget::closeWidget, Qt::QueuedConnection);
}

// Ends in one of three ways: cancelled, with the window left open; nothing to save, with the
// window closed at once; or a save started, with the close left to the post-save queue.
void MainWidget::closeWidget()
{
    if (!mApplication)
        return;
    // Asks isHidden, not isVisible: a panel the user left on counts as shown even while the main
    // window itself is hidden.
    mApplication->getSettings().setValue(kPanelVisibleKey, mPanel && !mPanel->isHidden());
    bool save = false;
    bool cancel = false;
    mApplication->checkConfirmSave(save, cancel);
    if (cancel)
        return;
    if (!save) {
        closeAccepted();
        return;
    }
    // The save was cancelled or could not start: the window stays, and the project with it.
    if (!mApplication->saveDocument())
        return;
    // Queued rather than closed here, because the document may still be being written when
    // saveDocument returns.
    mApplication->getPostSaveEventVector().push_back(PostSaveEventItem{kPostSaveCloseWindow, {}});
}

// For an end that cannot wait for an answer: stores the panel state as closeWidget does, but a
// modified project earns only a warning in the log.
void MainWidget::closeWithoutAsking()
{
    if (!mApplication)
        return;
    mApplication->getSettings().setValue(kPanelVisibleKey, mPanel && !mPanel->isHidden());
    const kydProject* project = mApplication->editProject();
    if (project && project->isModified() && ox::oxLog::msInstance)
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "Terminated from outside: the modified project was not saved";
    closeAccepted();
}

// The flag has to surround close, which delivers the close event before it returns. Without it
// closeEvent would refuse and queue the question again.
void MainWidget::closeAccepted()
{
    mClosing = true;
    close();
    mClosing = false;
    mClosed = true;
}

// Drops are ignored while the application is busy. With no model open the files load at once,
// since there is nothing to merge with or to save; otherwise the menu asks.
void MainWidget::handleDroppedFiles(const QStringList& files, const QPoint& globalPosition)
{
    if (!mApplication || !isApplicationIdle() || files.isEmpty())
        return;
    const oxDMManager* manager = mApplication->getDMManager();
    if (!manager || manager->isEmpty()) {
        mApplication->loadDocument(files, false);
        return;
    }
    QPoint position = globalPosition;
    if (position.x() < 0 || position.y() < 0) {
        const QRect area = rect();
        const QSize menuSize = mDropMenu->sizeHint();
        // A negative coordinate asks for a menu centred on the window. rect starts at 0, so x and
        // y move the centre to the screen: a window 1024 wide at x = 100 and a menu 200 wide give
        // 511 + 100 - 100 = 511.
        position = QPoint((area.left() + area.right()) / 2 + x() - menuSize.width() / 2,
                          (area.top() + area.bottom()) / 2 + y() - menuSize.height() / 2);
    }
    const QAction* chosen = mDropMenu->exec(position);
    // A menu closed without a choice counts as Cancel.
    if (!chosen)
        return;
    switch (chosen->data().toInt()) {
    case DropMerge: mApplication->loadDocument(files, false); return;
    case DropNewProject: {
        bool save = false;
        bool cancel = false;
        mApplication->checkConfirmSave(save, cancel);
        if (cancel)
            return;
        // A save that was cancelled or could not start leaves the project as it is.
        if (save) {
            // The files travel in the queue entry, because loading them now would replace the
            // project while it is being saved.
            if (mApplication->saveDocument())
                mApplication->getPostSaveEventVector().push_back(PostSaveEventItem{kPostSaveLoadAsNewProject, files});
            return;
        }
        // True asks for a new project; merging and the load into an empty model pass false.
        mApplication->loadDocument(files, true);
        return;
    }
    default: return;
    }
}

// ---- GUI interface -----------------------------------------------------------

void MainWidget::showFatalError(const QString& text)
{
    ox::oxMessageBox::ShowMessage(tr("Fatal Error"), text, QMessageBox::Ok, window(), QStringLiteral("outlinedButton"),
                                  false, {}, {});
    hide();
    // Only tells the event loop to end: control returns to the caller, which must expect to run on
    // for a while.
    QCoreApplication::exit(kFatalErrorExitCode);
}

void MainWidget::addErrorMessage(const QString& title, int level, const QString& text)
{
    if (mErrorBox)
        mErrorBox->addMessage(title, level, text);
}

// Unlike the overload with a level, tells the caller whether the message was taken. Before
// setupGui there is no box and the answer is false, so the caller can report it another way.
bool MainWidget::addErrorMessage(const QString& title, const QString& text)
{
    if (!mErrorBox)
        return false;
    mErrorBox->addMessage(title, 1, text);
    return true;
}

void MainWidget::showErrorMessages()
{
    if (!mErrorBox || !mErrorBox->hasMessages())
        return;
    setEngineUpdates(false);
    mErrorBox->exec();
    setEngineUpdates(true);
    mErrorBox->hide();
    // Cleared after showing, so the next box brings only what was added since.
    mErrorBox->clearMessages();
}

// Like showErrorMessages, but also puts the application back to idle once the user has read the
// messages, and returns whether there was anything to show.
bool MainWidget::showErrorMessagesAndClearStatus()
{
    if (!mErrorBox || !mErrorBox->hasMessages())
        return false;
    setEngineUpdates(false);
    mErrorBox->exec();
    if (mApplication)
        mApplication->setApplicationStatus(AppStatus(AppStatusIdle, std::string()));
    setEngineUpdates(true);
    mErrorBox->clearMessages();
    return true;
}

bool MainWidget::showXRefDialog(std::vector<LoadTask>& tasks, const std::vector<QString>&)
{
    return runXRefDialog(tasks);
}

// True means the load may go on. Without a dialog nobody can confirm, so the answer is false.
bool MainWidget::runXRefDialog(std::vector<LoadTask>& tasks)
{
    if (!mXRefDialog)
        return false;
    // Must come before the questions below, which are answered from the tasks handed over here.
    mXRefDialog->setUnresolvedFiles(tasks);
    if (!mXRefDialog->needsConfirmation())
        return true;
    // "Don't ask me again" covers missing files only: files from outside the
    // searched folders are always shown before they are opened.
    if (!mXRefDialog->askAgain() && !mXRefDialog->hasOutsideFiles())
        return true;
    setEngineUpdates(false);
    const bool accepted = mXRefDialog->exec() == QDialog::Accepted;
    setEngineUpdates(true);
    return accepted;
}

QString MainWidget::buildOpenFilter(const std::vector<QString>& extensions, bool withProjects) const
{
    // The map sorts the formats by name, capitals before small letters, whatever order the
    // extensions come in.
    std::map<QString, QStringList> groups;
    QStringList others;
    for (const QString& extension : extensions) {
        const QString lower = extension.toLower();
        // An import offers no project files: both project extensions drop out here, in any
        // spelling.
        if (!withProjects && (lower == QLatin1String("qor3d") || lower == QLatin1String("trelk")))
            continue;
        bool named = false;
        // No early exit, because an extension may belong to several formats. It then appears once
        // in each of their entries, and as often in the combined one.
        for (const auto& [tableExtension, name] : mFormatNames) {
            if (tableExtension.compare(extension, Qt::CaseInsensitive) == 0) {
                // Takes the table's spelling, not the caller's: catpart is listed as CATPART.
                groups[name] << tableExtension;
                named = true;
            }
        }
        if (!named)
            others << extension;
    }
    QString all = tr("All Supported Extensions (");
    QString perFormat;
    for (const auto& [name, members] : groups) {
        perFormat += name + QStringLiteral(" (");
        for (const QString& member : members) {
            const QString pattern = QStringLiteral("*.") + member + QLatin1Char(' ');
            perFormat += pattern;
            all += pattern;
        }
        perFormat += QStringLiteral(");;");
    }
    // Extensions without a name in the table can be chosen only through the combined entry or the
    // one for all files.
    for (const QString& other : others)
        all += QStringLiteral("*.") + other + QLatin1Char(' ');
    all += QStringLiteral(");;");
    return all + perFormat + tr("All files (*.*);;");
}

QStringList MainWidget::getOpenFileNames(const QString& caption, const QString& folder, bool withProjects, bool several)
{
    std::vector<QString> extensions;
    if (mApplication)
        mApplication->getModelFileExtensions(extensions);
    const QString filter = buildOpenFilter(extensions, withProjects);
    // A new choice of files makes the question about missing references come up again, even if it
    // was switched off for the previous load.
    if (mXRefDialog)
        mXRefDialog->resetAskAgain();
    setEngineUpdates(false);
    const QStringList chosen = KydUserPrompts::Get().getOpenFileNames(nullptr, caption, folder, filter, several);
    setEngineUpdates(true);
    return chosen;
}

// All extensions share one entry: qor3d and trelk give ( *.qor3d *.trelk) after the name.
QString MainWidget::buildSaveFilter(const QStringList& extensions)
{
    QString filter = tr("3D Trelk Qor ") + QLatin1Char('(');
    for (const QString& extension : extensions)
        filter += QStringLiteral(" *.") + extension;
    return filter + QLatin1Char(')');
}

QString MainWidget::getSaveFileName(const QString& caption, const QString& folder, const QStringList& extensions)
{
    const QString filter = buildSaveFilter(extensions);
    setEngineUpdates(false);
    const QString chosen = KydUserPrompts::Get().getSaveFileName(this, caption, folder, filter);
    setEngineUpdates(true);
    return chosen;
}

void MainWidget::setLeafIconVisible(bool visible)
{
    if (mForm)
        mForm->leafIcon->setVisible(visible);
}

void MainWidget::setDynamicLoadingState(bool processing)
{
    // The engine reports the state at every tick: a new pixmap, even the
    // same one, repaints the status bar and sends it to the screen.
    if (!mForm || mDynamicLoadingShown == processing)
        return;
    // Noted only once the form is there, so a state reported earlier is not taken for one already
    // shown.
    mDynamicLoadingShown = processing;
    mForm->resourceStateIcon->setPixmap(QPixmap(processing ? QStringLiteral(":/icons/icons/rc_rowing.png")
                                                           : QStringLiteral(":/icons/icons/rc_done.png")));
    mForm->resourceStateIcon->setToolTip(processing ? QCoreApplication::translate("", "Dynamic loading processing...")
                                                    : QCoreApplication::translate("", "Loading complete"));
}

void MainWidget::setPanelVisible(bool visible)
{
    if (mPanel)
        mPanel->setVisible(visible);
}

void MainWidget::setOrientationWidgetVisible(bool visible)
{
    KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr;
    if (navigation && navigation->getGraphicsOrientationWidget())
        navigation->getGraphicsOrientationWidget()->setVisible(visible);
}

// Goes through the queued connection made in initializeMenus, so the view has not changed yet when
// this returns.
void MainWidget::setDragAndDropEnabled(bool enabled)
{
    emit dragAndDropEnabled(enabled);
}

// Locks what surrounds the 3D view but not the view itself.
void MainWidget::setInterfaceLocked(bool locked)
{
    if (mPanel)
        mPanel->setEnabled(!locked);
    if (mForm) {
        mForm->headerFrame->setEnabled(!locked);
        mForm->statusBar->setEnabled(!locked);
    }
}

void MainWidget::insertWidgetInView(int index, QWidget* widget)
{
    if (!mViewSplitter)
        return;
    // QSplitter makes the widget its child and moves the ones from this index on by one place: a
    // panel docked at 0 pushes the view back to 1.
    mViewSplitter->insertWidget(index, widget);
    // After the insertion, since the index must already exist. The user can then not drag the
    // widget down to nothing.
    mViewSplitter->setCollapsible(index, false);
}

void MainWidget::addWidgetInView(QWidget* widget, int)
{
    // The current count is the index of the new last place; the second parameter is not used.
    if (mViewSplitter)
        insertWidgetInView(mViewSplitter->count(), widget);
}

// The window title carries the file name, the label in the header the project name and a star when
// modified. A project car gives car.qor3d in the title, or car.trelk when its document file is
// that; with no name the title stands alone.
void MainWidget::updateWindowTitle(const QString& projectName, bool modified)
{
    QString title = tr("3D Trelk Qor");
    // A project last read from or saved as a file of the former format is
    // named by that file, not by the one of the current format it may have
    // come from.
    const kydProject* project = mApplication ? mApplication->editProject() : nullptr;
    const QFileInfo document(project ? project->getDocumentFile() : QString());
    if (document.suffix().toLower() == QLatin1String("trelk"))
        title += QStringLiteral(" - %1").arg(document.fileName());
    else if (!projectName.isEmpty())
        title += QStringLiteral(" - %1.qor3d").arg(projectName);
    setWindowTitle(title);
    if (!mForm)
        return;
    // The placeholder needs rich text, so a real name is escaped: an ampersand or angle bracket in
    // it then shows as typed.
    QString label = projectName.isEmpty() ? QCoreApplication::translate("PluginManager", "<i>Untitled</i>")
                                          : projectName.toHtmlEscaped();
    if (modified)
        label += QStringLiteral(" *");
    mForm->projectLabel->setText(label);
}

QWidget* MainWidget::getPanel()
{
    return mPanel;
}

QWidget* MainWidget::get3DView()
{
    return m3DWnd;
}

QGraphicsView* MainWidget::get3DGraphicsView()
{
    return m3DWnd;
}

QString MainWidget::getProjectLabelText() const
{
    return mForm ? mForm->projectLabel->text() : QString();
}

// ---- application events --------------------------------------------------------

void MainWidget::onAppEvent(kydAppEvent event)
{
    if (event != kydAppEventStatusChanged || !mApplication)
        return;
    const AppStatus status = mApplication->getApplicationStatus();
    // May be null; the texts are then skipped, while the controls below still follow the status.
    QObject* loading = getQmlLoading();
    // Sets the progress back to 0 as well, so that a new phase does not begin with the bar of the
    // last one.
    auto showText = [loading](const char* text) {
        if (!loading)
            return;
        loading->setProperty("text", text ? QCoreApplication::translate("MainWidget", text) : QString());
        loading->setProperty("progress", 0.0);
    };
    switch (status.type) {
    // An export state lifts the overlay and allows drops just as idle does, but the actions
    // further down stay disabled until idle.
    case AppStatusIdle:
    case AppStatusExportState:
        if (loading)
            loading->setProperty("text", QString());
        setLoadingVisible(false, false);
        setDragAndDropEnabled(true);
        if (mForm)
            mForm->statusBar->setEnabled(true);
        break;
    case AppStatusLoading:
    case AppStatusBusy:
    case AppStatusExportStep:
        // Loading, busy and an export step share everything but the word shown.
        showText(status.type == AppStatusLoading ? "Loading" : status.type == AppStatusBusy ? "Saving" : "Computing");
        setLoadingVisible(true, true);
        setDragAndDropEnabled(false);
        if (mForm)
            mForm->statusBar->setEnabled(false);
        break;
    // Leaves the status bar as it is: the running work that is being cancelled has already
    // disabled it.
    case AppStatusCancelling:
        // The word depends on what is being cancelled, which only the previous status tells.
        showText(mLastStatus.type == AppStatusLoading ? "Interrupting" : "Cancelling");
        setLoadingVisible(true, false);
        setDragAndDropEnabled(false);
        break;
    default: break;
    }
    if (kydActionManager* actions = mApplication->getActionManager())
        actions->setEnabled(status.type == AppStatusIdle);
    // Back at idle, undo and redo follow their stack again, not the blanket
    // switch: an empty stack must not offer an undo.
    if (status.type == AppStatusIdle) {
        if (mUndoAction)
            mUndoAction->syncWithStack();
        if (mRedoAction)
            mRedoAction->syncWithStack();
    }
    // Stored last, because the cancelling case above needs the status before this one.
    mLastStatus = status;
}

} // namespace kyd
