// The view list's operations on views: new, clone, delete, camera, projection
// and field of view, world orientation, copy and paste of cameras, and the
// context menu that offers them.

#include "viewer/illustrate/IllustrationViewWidget.h"

#include "ui_IllustrationViewWidget.h"

#include "viewer/commands/IllustrateDataCommands.h"
#include "viewer/illustrate/detail/IllustrateViewPayload.h"
#include "viewer/illustrate/detail/IllustrateViewSwitch.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "glview/camera/oxCameraFrame.h"
#include "glview/widgets/oxIntegerSpinBox.h"
#include "glview/widgets/oxMessageBox.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/reports/ActivityReport.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace kyd {

namespace {

// The context given here must match the one in each caller's QT_TRANSLATE_NOOP, since translations
// are looked up by context and text together; with a mismatch the label stays in its source
// language.
QString macroText(const char* text)
{
    return QCoreApplication::translate("IllustrationManager", text);
}

// Qt shows the Active picture while a menu entry is highlighted and the Normal one otherwise. Both
// names are relative to the resource folder in the code.
QIcon menuPictures(const char* normal, const char* hover)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/icons/") + QLatin1String(normal), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/icons/icons/") + QLatin1String(hover), QSize(), QIcon::Active, QIcon::Off);
    return icon;
}

// Null when there is no renderer or the renderer has no engine, so callers test the result before
// they use it. The camera stays the engine's: callers read it and do not delete it.
const ox::oxCamera* liveCamera(const PluginManager* app)
{
    const oxDMRenderer* renderer = app->getDMRenderer();
    const ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    return engine ? engine->getCamera() : nullptr;
}

// Writes six floats straight into the array inside data. The perspective flag is not touched, so
// both callers set it themselves to keep it in step with the frustum.
void copyFrustum(const ox::oxCamera& camera, CameraData& data)
{
    float* f = data.editFrustum();
    camera.GetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
}

} // namespace

// The id is acquired before either command is built, so that both name the same view. Creation
// comes first because the second command activates the view that the first one makes.
void IllustrationViewWidget::on_newButton_clicked()
{
    PluginManager* app = mController->getPluginManager();
    const IllustrateId id = app->acquireNextIllustrateId();
    app->beginCommandMacro(macroText(QT_TRANSLATE_NOOP("IllustrationManager", "new illustration")));
    app->pushCommand(new CreateIllustrateDataCommand(id, app));
    app->pushCommand(new SetActiveIllustrateDataCommand(id, app));
    app->endCommandMacro();
}

void IllustrationViewWidget::cloneView()
{
    // Id 0 stands for no view, as when the context menu was opened off the items.
    if (!mContextIllustrateId)
        return;
    PluginManager* app = mController->getPluginManager();
    const IllustrateId id = app->acquireNextIllustrateId();
    app->beginCommandMacro(macroText(QT_TRANSLATE_NOOP("IllustrationManager", "clone illustration")));
    app->pushCommand(new CloneIllustrateDataCommand(mContextIllustrateId, id, app));
    app->pushCommand(new SetActiveIllustrateDataCommand(id, app));
    app->endCommandMacro();
}

// The button acts on the active view, whereas deleteCurrentItem looks only at the context view;
// the active id is therefore stored there first.
void IllustrationViewWidget::on_deleteButton_clicked()
{
    mContextIllustrateId = mController->getPluginManager()->getActiveIllustrateId();
    deleteCurrentItem();
}

// Asks for confirmation and leaves the removal itself to onDeleteItem. An id that no longer names
// a view ends here, before a question is shown.
void IllustrationViewWidget::deleteCurrentItem()
{
    PluginManager* app = mController->getPluginManager();
    const IllustrateData* view = mContextIllustrateId ? app->getIllustrateData(mContextIllustrateId) : nullptr;
    if (!view)
        return;
    // The name is escaped so that angle brackets or ampersands in it are not taken for rich text
    // in the message.
    const QString text = view->getName().isEmpty()
                             ? QCoreApplication::translate("KydControlCenter", "Delete unnamed view?")
                             : QCoreApplication::translate("KydControlCenter", "Delete view \"%1\"?")
                                   .arg(view->getName().toHtmlEscaped());
    const ox::oxMessageBox::ButtonTexts texts{
        {QMessageBox::Ok, QCoreApplication::translate("IllustrationManagerWidget", "DELETE")}};
    const QMessageBox::StandardButton answer = ox::oxMessageBox::ShowMessage(
        QCoreApplication::translate("", "Views"), text, QMessageBox::Ok | QMessageBox::Cancel, app->getMainWindow(),
        QStringLiteral("outlinedButton"), false, texts, {});
    if (answer == QMessageBox::Ok)
        onDeleteItem(int(mContextIllustrateId));
}

// Removes one view in a single macro and, where needed, moves the activation first. The id may
// differ from the context view, yet a context view must be set or nothing happens.
void IllustrationViewWidget::onDeleteItem(int rawId)
{
    PluginManager* app = mController->getPluginManager();
    const IllustrateId id = IllustrateId(rawId);
    if (!id || !app->getIllustrateData(id) || !mContextIllustrateId)
        return;
    // The active view must never name a deleted view: deleting it, also
    // from an item that is not the context view, activates a neighbour.
    const bool replacesActive = id == mContextIllustrateId || id == app->getActiveIllustrateId();
    IllustrateId neighbour = 0;
    if (replacesActive) {
        // The neighbour is picked while the view is still in the list. With views 5, 7, 9,
        // deleting 7 (index 1) picks 5, and deleting 5 (index 0) picks 7. A sole view leaves
        // neighbour at 0.
        const std::vector<IllustrateData*>& views = app->getIllustrateDatas();
        const int index = app->getIllustrateDataOrder(id);
        if (index > 0)
            neighbour = views[size_t(index) - 1]->getIllustrateId();
        else if (views.size() > 1)
            neighbour = views[1]->getIllustrateId();
    }
    mLastCreatedItem = nullptr;
    app->beginCommandMacro(macroText(QT_TRANSLATE_NOOP("IllustrationManager", "remove illustration")));
    if (replacesActive) {
        // Deleting the sole view first creates a new one to take its place, so there is a view to
        // activate.
        if (!neighbour) {
            neighbour = app->acquireNextIllustrateId();
            app->pushCommand(new CreateIllustrateDataCommand(neighbour, app));
        }
        // Pushed before the removal; in the other order the active id would name a removed view
        // until the next command ran.
        app->pushCommand(new SetActiveIllustrateDataCommand(neighbour, app));
    }
    app->pushCommand(new RemoveIllustrateDataCommand(id, app));
    app->endCommandMacro();
}

void IllustrationViewWidget::on_registerLocationButton_clicked()
{
    mContextIllustrateId = mController->getPluginManager()->getActiveIllustrateId();
    registerLocationButton();
}

// Stores the camera of the 3D view in the context view, through a command. It starts from a copy
// of the view's own data, so whatever is not overwritten below is kept.
void IllustrationViewWidget::registerLocationButton()
{
    PluginManager* app = mController->getPluginManager();
    const IllustrateData* view = mContextIllustrateId ? app->getIllustrateData(mContextIllustrateId) : nullptr;
    const ox::oxCamera* camera = liveCamera(app);
    if (!view || !camera)
        return;
    CameraData data(view->getCameraData());
    data.setCameraFrame(ox::oxCameraFrame(*camera));
    copyFrustum(*camera, data);
    data.setIsPerspective(camera->isPerspective());
    data._setIsSet(true);
    app->pushCommand(new UpdateCameraDataCommand(mContextIllustrateId, app, data));
}

// Replaces the whole stored camera with a default-constructed CameraData, so frame, frustum and
// projection flag are all reset together.
void IllustrationViewWidget::onClearCamera()
{
    PluginManager* app = mController->getPluginManager();
    if (mContextIllustrateId && app->getIllustrateData(mContextIllustrateId))
        app->pushCommand(new UpdateCameraDataCommand(mContextIllustrateId, app, CameraData()));
}

void IllustrationViewWidget::onCopy()
{
    const PluginManager* app = mController->getPluginManager();
    const IllustrateData* view = app->getIllustrateData(app->getActiveIllustrateId());
    if (!view)
        return;
    // Not deleted here: the clipboard takes ownership of the object in setMimeData.
    auto* mime = new QMimeData;
    mime->setData(detail::viewMimeType(), detail::writeCameraPayload(view->getCameraData()));
    QApplication::clipboard()->setMimeData(mime);
}

void IllustrationViewWidget::onPaste()
{
    PluginManager* app = mController->getPluginManager();
    IllustrateData* view = app->editIllustrateData(app->getActiveIllustrateId());
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // The format is tested again although the menu already did so, because another program can
    // change the clipboard between the opening of the menu and the click.
    if (!view || !mime || !mime->hasFormat(detail::viewMimeType()))
        return;
    (void)detail::readCameraPayload(mime->data(detail::viewMimeType()), view->editCameraData());
}

// Changes the projection in two places: in the navigation, for what is on screen, and in the
// context view's stored camera, by a command. A negative fieldOfView, such as the -1 of the
// projection entries, keeps the current angle.
void IllustrationViewWidget::applyProjection(bool orthographic, int fieldOfView)
{
    PluginManager* app = mController->getPluginManager();
    KydNavigationManager* navigation = app->getNavigationManager();
    // Navigation drives the visible camera, so it is touched only when the context view is the
    // active one. For another view only the stored camera changes.
    if (navigation && mContextIllustrateId && mContextIllustrateId == app->getActiveIllustrateId()) {
        navigation->setOrthographicProjection(orthographic);
        if (fieldOfView >= 0)
            navigation->setPerspectiveFOV(float(fieldOfView));
    }
    if (!mContextIllustrateId)
        return;
    const IllustrateData* view = app->getIllustrateData(mContextIllustrateId);
    const ox::oxCamera* live = liveCamera(app);
    if (view && live && navigation) {
        // The refit works on a scratch copy, which leaves the live camera as it is. Only the
        // frustum and the projection flag go into the stored data; the view's own camera frame is
        // kept.
        ox::oxCamera camera;
        live->copyCameraInfoTo(camera);
        (void)navigation->refitCameraFrustum(&camera, orthographic);
        CameraData data(view->getCameraData());
        copyFrustum(camera, data);
        data.setIsPerspective(!orthographic);
        app->editActivityReport().updateCount("authoring/view/orthographic", orthographic ? 1 : -1, true);
        app->pushCommand(new UpdateCameraDataCommand(mContextIllustrateId, app, data));
    }
    updateProjectionDisplay();
}

void IllustrationViewWidget::on_projectionButton_clicked()
{
    mContextIllustrateId = mController->getPluginManager()->getActiveIllustrateId();
    // The button toggles: with perspective shown, orthographic becomes true, the button is updated
    // with false, and -1 leaves the angle alone.
    const bool orthographic = mPerspectiveShown;
    updateProjectionButton(!orthographic);
    applyProjection(orthographic, -1);
}

// Passes the projection now shown along with the new angle, so that changing the number does not
// switch the projection.
void IllustrationViewWidget::on_fovSpinBox_valueChanged(int value)
{
    mContextIllustrateId = mController->getPluginManager()->getActiveIllustrateId();
    applyProjection(!mPerspectiveShown, value);
}

// Called from the context menu, so it relies on showViewContextMenu having set the context view.
void IllustrationViewWidget::setIsometricProjection()
{
    applyProjection(true, -1);
}

void IllustrationViewWidget::setPerspectiveProjection()
{
    applyProjection(false, -1);
}

// Accepting the dialog also switches to perspective, since the angle is applied with orthographic
// false; cancelling changes nothing. The dialog lives on the stack and deletes the widgets
// parented to it.
void IllustrationViewWidget::editFieldOfView()
{
    const KydNavigationManager* navigation = mController->getPluginManager()->getNavigationManager();
    if (!navigation)
        return;
    // The stock input box reads "1,5" as 15 degrees: the box is built on the
    // program's number field instead.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QCoreApplication::translate("", "Enter the new field of view for perspective projection."), &dialog));
    auto* field = new ox::oxIntegerSpinBox(&dialog);
    field->setRange(10, 175);
    // The conversion to int truncates, so nearly a half is added to round to the nearest degree:
    // 44.6 becomes about 45.1 and shows as 45, while 44.3 shows as 44.
    field->setValue(int(navigation->getPerspectiveFOV() + 0.49999997f));
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    field->selectAll();
    if (dialog.exec() == QDialog::Accepted)
        applyProjection(false, field->value());
}

// The frame follows the check state of the action that sent the signal. Without such a sender it
// is hidden.
void IllustrationViewWidget::onSetWorldOrientationTriggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    showWorldOrientationEditionFrame(action && action->isChecked());
}

void IllustrationViewWidget::showWorldOrientationEditionFrame(bool show)
{
    mForm->widget_5->setVisible(show);
    // Keeps the button in step when the call comes from a menu action and not from the button
    // itself.
    mForm->worldOrientationButton->setChecked(show);
}

void IllustrationViewWidget::onViewSelected()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // The action carries the view's id as its data; data that is not a number converts to 0.
    detail::activateView(*mController->getPluginManager(), IllustrateId(action->data().toUInt()));
}

// Only builds the menu, and the caller shows it. The id decides which entries are enabled and is
// not passed to the slots: those such as cloneView read mContextIllustrateId, which must hold the
// same id by then.
std::unique_ptr<QMenu> IllustrationViewWidget::buildViewContextMenu(const IllustrateId& id)
{
    const PluginManager* app = mController->getPluginManager();
    const bool onView = id != 0;
    auto menu = std::make_unique<QMenu>();
    // Adds one entry and connects it to a slot of this widget. A null picture name gives an entry
    // without an icon.
    auto entry = [&](QMenu& into, const char* text, const char* normal, const char* hover, auto slot, bool enabled) {
        QAction* action = into.addAction(QCoreApplication::translate("", text));
        if (normal)
            action->setIcon(menuPictures(normal, hover));
        action->setShortcut(QKeySequence());
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    entry(*menu, QT_TRANSLATE_NOOP("", "New"), "new_enabled.png", "new_enabled_hover.png",
          &IllustrationViewWidget::on_newButton_clicked, true);
    entry(*menu, QT_TRANSLATE_NOOP("", "Clone"), "clone_enabled.png", "clone_enabled_hover.png",
          &IllustrationViewWidget::cloneView, onView);
    menu->addSeparator();
    entry(*menu, QT_TRANSLATE_NOOP("", "Save camera view"), "place_enabled.png", "place_enabled_hover.png",
          &IllustrationViewWidget::registerLocationButton, onView);
    entry(*menu, QT_TRANSLATE_NOOP("", "Reset camera view"), nullptr, nullptr, &IllustrationViewWidget::onClearCamera,
          onView);
    menu->addSeparator();
    QMenu* projection = menu->addMenu(QCoreApplication::translate("", "Projection"));
    projection->setEnabled(onView);
    entry(*projection, QT_TRANSLATE_NOOP("", "Orthographic"), "isometric.png", "isometric_hover.png",
          &IllustrationViewWidget::setIsometricProjection, true);
    entry(*projection, QT_TRANSLATE_NOOP("", "Perspective"), "perspective.png", "perspective_hover.png",
          &IllustrationViewWidget::setPerspectiveProjection, true);
    projection->addSeparator();
    // The angle can be edited only while navigation exists and is in perspective.
    const KydNavigationManager* navigation = app->getNavigationManager();
    entry(*projection, QT_TRANSLATE_NOOP("", "Edit field of view"), nullptr, nullptr,
          &IllustrationViewWidget::editFieldOfView, navigation && !navigation->isOrthographicProjection());
    menu->addSeparator();
    entry(*menu, QT_TRANSLATE_NOOP("", "Copy camera"), "copy.png", "copy_hover.png", &IllustrationViewWidget::onCopy,
          onView);
    // Can be null, hence the test before the format is asked for.
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    entry(*menu, QT_TRANSLATE_NOOP("", "Paste camera"), "paste.png", "paste_hover.png",
          &IllustrationViewWidget::onPaste, onView && clipboard && clipboard->hasFormat(detail::viewMimeType()));
    menu->addSeparator();
    entry(*menu, QT_TRANSLATE_NOOP("", "Delete"), "delete_enabled.png", "delete_enabled_hover.png",
          &IllustrationViewWidget::deleteCurrentItem, onView);
    return menu;
}

void IllustrationViewWidget::showViewContextMenu(const QPoint& globalPosition, const IllustrateId& id)
{
    // Must be set before exec, which blocks while the menu is open and runs the chosen slot before
    // it returns.
    mContextIllustrateId = id;
    std::unique_ptr<QMenu> menu = buildViewContextMenu(id);
    (void)menu->exec(globalPosition);
}

} // namespace kyd
