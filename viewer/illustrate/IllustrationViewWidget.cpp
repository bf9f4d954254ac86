/*
 * Keeps the strip of items and the active-view panel in step with the PluginManager's views.
 * Registry signals create, delete, move or rebuild the items; a change of the active view moves
 * the data connections to the new view and refreshes name, thumbnail and projection. User input
 * goes the other way, to the application, as an order change, a command or a triggered action.
 * mLastCreatedItem links item creation to the scroll bar: it is set when an item is added and used
 * up at the next range change.
 */
#include "viewer/illustrate/IllustrationViewWidget.h"

#include "ui_IllustrationViewWidget.h"

#include "viewer/commands/CutPlaneCommands.h"
#include "viewer/commands/IllustrateDataCommands.h"
#include "viewer/illustrate/IllustrateViewItem.h"
#include "viewer/illustrate/detail/IllustrateViewFieldOfView.h"
#include "viewer/illustrate/detail/IllustrateViewPayload.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/widgets/EditionFrameWidget.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/document/kydProject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include <QtCore/QMimeData>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace kyd {

namespace {

const char* const kEmptyScreenshot = ":/empty/empty/emptyScreenshot.png";

} // namespace

IllustrationViewWidget::IllustrationViewWidget(ViewerApp* controller)
    : QWidget(nullptr), mForm(std::make_unique<Ui::IllustrationViewWidget>()), mController(controller)
{
    // setupUi also connects slots by their on_object_signal names, such as on_rightButton_clicked.
    // Renaming such a slot or its form object breaks the connection without a compile error.
    mForm->setupUi(this);
    mForm->fovSpinBox->hide();
    setEnabled(false);
    showEmptyThumbnail();

    PluginManager* app = mController->getPluginManager();
    mEditionFrame = new EditionFrameWidget(app, this);
    mForm->widget_5->hide();
    mEditionFrame->lockButton()->hide();
    // The layout makes widget_5 the frame's parent, so the frame is hidden and shown along with
    // it.
    mForm->widget_5->layout()->addWidget(mEditionFrame);

    connect(app, &PluginManager::illustrateCreated, this, &IllustrationViewWidget::onViewCreated);
    connect(app, &PluginManager::illustrateRemoved, this, &IllustrationViewWidget::onViewRemoved);
    connect(app, &PluginManager::illustratesChanged, this, &IllustrationViewWidget::onViewsChanged);
    connect(app, &PluginManager::illustrateOrderChanged, this, &IllustrationViewWidget::onIllustrateOrderChanged);
    connect(app, &oxDMIApplication::activeIllustrateChanged, this, &IllustrationViewWidget::onActiveIllustrateChanged);

    mForm->leftButton->hide();
    mForm->rightButton->hide();
    mForm->scrollArea->installEventFilter(this);
    // Both filters lead to eventFilter, which tells the strip (wheel) from the active view's panel
    // (context menu) by the watched object.
    mForm->mainViewContainer->installEventFilter(this);
    // The new item is scrolled to before the arrows are decided on.
    QScrollBar* bar = mForm->scrollArea->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &IllustrationViewWidget::ensureLastViewItem);
    (void)app->registerAppEventListener(this);
    if (kydActionManager* actions = app->getActionManager())
        if (kydAction* orientation = actions->getActionByName(QStringLiteral("SetWorldOrientationAction"))) {
            // The button only triggers the action, and the slot listens to the action. Triggering
            // it from elsewhere therefore has the same effect here as a click.
            connect(mForm->worldOrientationButton, &QPushButton::clicked, orientation, &QAction::trigger);
            connect(orientation, &QAction::triggered, this, &IllustrationViewWidget::onSetWorldOrientationTriggered);
        }
    // Qt runs slots in the order of their connection, so this has to stay after the connection of
    // ensureLastViewItem.
    connect(bar, &QScrollBar::rangeChanged, this, &IllustrationViewWidget::onScrollBarChanged);
    // Flag and icon are set together, because updateProjectionButton trusts the flag and leaves
    // the icon alone when it already matches.
    mPerspectiveShown = true;
    mForm->projectionButton->setIcon(QIcon(QStringLiteral(":/icons/icons/perspective.png")));
}

IllustrationViewWidget::~IllustrationViewWidget()
{
    // The items go while the form and its layout still exist; the listener is then taken off, as
    // the application would otherwise keep a pointer to a dead widget.
    clearViewItems();
    (void)mController->getPluginManager()->unregisterAppEventListener(this);
}

void IllustrationViewWidget::onAppEvent(kydAppEvent event)
{
    // Loading and busy phases lock the whole widget, and their end unlocks it; other events leave
    // the enabled state as it is.
    switch (event) {
    case kydAppEventLoading:
    case kydAppEventBusy: setEnabled(false); break;
    case kydAppEventLoadTakenOver:
    case kydAppEventLeftBusy: setEnabled(true); break;
    default: break;
    }
}

void IllustrationViewWidget::showEmptyThumbnail()
{
    mForm->viewButton->setIcon(QIcon(QString::fromLatin1(kEmptyScreenshot)));
    mForm->viewButton->setIconSize(QSize(64, 64));
}

void IllustrationViewWidget::showThumbnailOf(const IllustrateId& id)
{
    const IllustrateData* view = mController->getPluginManager()->getIllustrateData(id);
    // An unknown view, a missing picture and an unset camera all end in the placeholder. Only a
    // real thumbnail is scaled to the button's full size; the placeholder stays at 64 x 64.
    if (!view || view->getThumbnail().isNull() || !view->getCameraData().isSet()) {
        showEmptyThumbnail();
        return;
    }
    mForm->viewButton->setIcon(QIcon(QPixmap::fromImage(view->getThumbnail())));
    mForm->viewButton->setIconSize(mForm->viewButton->size());
}

void IllustrationViewWidget::clearViewItems()
{
    for (IllustrateViewItem* item : mItems)
        delete item;
    mItems.clear();
    // The pointer refers to one of the items just deleted, and ensureLastViewItem would otherwise
    // scroll to it.
    mLastCreatedItem = nullptr;
}

void IllustrationViewWidget::onViewCreated(const IllustrateId& id)
{
    auto* item = new IllustrateViewItem(mController, id, this);
    const int index = mController->getPluginManager()->getIllustrateDataOrder(id);
    // The spacer stays after every item.
    const int spacer = mForm->viewsLayout->count() - 1;
    // An order below 0 or past the spacer becomes the spacer's place, which puts the item right
    // before it. With three items the layout counts 4 and the spacer is at 3: an order of 1 is
    // used as it is, while 5 becomes 3.
    mForm->viewsLayout->insertWidget(index < 0 || index > spacer ? spacer : index, item);
    if (index <= 0)
        mItems.insert(mItems.begin(), item);
    else if (size_t(index) >= mItems.size())
        mItems.push_back(item);
    else
        mItems.insert(mItems.begin() + index, item);
    connect(item, &IllustrateViewItem::showDropFrame, this, &IllustrationViewWidget::onShowDropFrame);
    connect(item, &IllustrateViewItem::drop, this, &IllustrationViewWidget::onViewItemDrop);
    // The item's own mouse event must have returned before it is deleted.
    connect(item, &IllustrateViewItem::deleteItem, this, &IllustrationViewWidget::onDeleteItem, Qt::QueuedConnection);
    // Not scrolled to yet: the scroll range does not include the item until the strip is laid out,
    // so this waits for rangeChanged.
    mLastCreatedItem = item;
}

void IllustrationViewWidget::onViewRemoved(const IllustrateId& id)
{
    auto it = std::find_if(mItems.begin(), mItems.end(),
                           [&](const IllustrateViewItem* item) { return item->getIllustrateId() == id; });
    if (it == mItems.end()) {
        mLastCreatedItem = nullptr;
        return;
    }
    // Cleared before the deletion, so that a later range change does not scroll to a deleted item.
    if (*it == mLastCreatedItem)
        mLastCreatedItem = nullptr;
    delete *it;
    mItems.erase(it);
}

void IllustrationViewWidget::onViewsChanged()
{
    // The strip is rebuilt from nothing, since onViewCreated adds an item without looking for an
    // existing one with the same id.
    clearViewItems();
    // A copy: a slot reached from here may change the registry.
    const std::vector<IllustrateData*> views = mController->getPluginManager()->getIllustrateDatas();
    for (const IllustrateData* view : views)
        onViewCreated(view->getIllustrateId());
}

void IllustrationViewWidget::onIllustrateOrderChanged(const IllustrateId& id, int index)
{
    const int last = mForm->viewsLayout->count() - 1;
    for (IllustrateViewItem* item : mItems)
        if (item->getIllustrateId() == id)
            mForm->viewsLayout->insertWidget(std::min(index, last), item);
}

void IllustrationViewWidget::onViewItemDrop(QDropEvent* event, int target)
{
    if (!event || !event->mimeData())
        return;
    IllustrateId dragged = 0;
    // The id comes from the drag data again, as the signal carries only the target; unreadable
    // data ends the drop without a change. The item itself is moved by onIllustrateOrderChanged.
    if (!detail::readViewIdPayload(event->mimeData()->data(detail::viewMimeType()), dragged))
        return;
    mController->getPluginManager()->setIllustrateDataOrder(dragged, target);
}

void IllustrationViewWidget::onShowDropFrame(int)
{}

void IllustrationViewWidget::onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous)
{
    PluginManager* app = mController->getPluginManager();
    // An id of 0 means there was no active view. A previous view that has been deleted is not
    // found, and its connections went with it.
    if (previous)
        if (IllustrateData* old = app->editIllustrateData(previous)) {
            disconnect(old, &IllustrateData::thumbnailReady, this, &IllustrationViewWidget::onThumbnailReady);
            disconnect(old, &IllustrateData::nameChanged, this, &IllustrationViewWidget::onIllustrateNameChanged);
            disconnect(&old->editCameraData(), &CameraData::cameraDataChanged, this,
                       &IllustrationViewWidget::onIllustrateDataChanged);
        }
    IllustrateData* view = app->editIllustrateData(current);
    // Without an active view the panel falls back to an empty name and the placeholder, and
    // nothing is connected.
    if (!view) {
        mForm->viewNameEdit->clear();
        showEmptyThumbnail();
        return;
    }
    mForm->viewNameEdit->setText(view->getName());
    // Unique connections keep a repeated activation of the same view from running the slots twice
    // per signal.
    connect(view, &IllustrateData::thumbnailReady, this, &IllustrationViewWidget::onThumbnailReady,
            Qt::UniqueConnection);
    connect(view, &IllustrateData::nameChanged, this, &IllustrationViewWidget::onIllustrateNameChanged,
            Qt::UniqueConnection);
    connect(&view->editCameraData(), &CameraData::cameraDataChanged, this,
            &IllustrationViewWidget::onIllustrateDataChanged, Qt::UniqueConnection);
    onIllustrateDataChanged();
}

// Brings the panel and the 3D navigation in line with the active view's camera. It runs on
// activation, on a camera change and, through onThumbnailReady, on a new thumbnail.
void IllustrationViewWidget::onIllustrateDataChanged()
{
    PluginManager* app = mController->getPluginManager();
    const IllustrateData* view = app->getIllustrateData(app->getActiveIllustrateId());
    if (!view)
        return;
    showThumbnailOf(view->getIllustrateId());
    setEnabled(true);
    // The 3D camera follows once the current event is over.
    QTimer::singleShot(0, this, &IllustrationViewWidget::on_viewButton_clicked);
    updateProjectionDisplay();
    const CameraData& camera = view->getCameraData();
    // For an orthographic camera -1 stands for no field of view, and the navigation then keeps the
    // one it has.
    const int fieldOfView = camera.isPerspective() ? detail::wholeDegreeFieldOfView(camera) : -1;
    if (KydNavigationManager* navigation = app->getNavigationManager()) {
        navigation->setOrthographicProjection(!camera.isPerspective());
        if (fieldOfView >= 0)
            navigation->setPerspectiveFOV(float(fieldOfView));
    }
    if (!camera.isPerspective())
        if (oxDMRenderer* renderer = app->getDMRenderer())
            renderer->resetXRay();
}

void IllustrationViewWidget::onThumbnailReady()
{
    const PluginManager* app = mController->getPluginManager();
    if (!app->getIllustrateData(app->getActiveIllustrateId()))
        return;
    showThumbnailOf(app->getActiveIllustrateId());
    // A new thumbnail thus also sets the projection again and queues another camera reset, not
    // just the picture.
    onIllustrateDataChanged();
}

void IllustrationViewWidget::onIllustrateNameChanged()
{
    PluginManager* app = mController->getPluginManager();
    if (kydProject* project = app->editProject())
        project->setModified(true);
    // Setting the text from code does not emit editingFinished, so a rename coming from the
    // application does not push another command.
    if (const IllustrateData* view = app->getIllustrateData(app->getActiveIllustrateId()))
        mForm->viewNameEdit->setText(view->getName());
}

void IllustrationViewWidget::on_viewButton_clicked()
{
    if (kydActionManager* actions = mController->getPluginManager()->getActionManager())
        if (kydAction* reset = actions->getActionByName(QStringLiteral("ResetCameraAction")))
            reset->trigger();
}

void IllustrationViewWidget::updateProjectionDisplay()
{
    // Both blockers last until the function returns. Without them setValue would reach
    // on_fovSpinBox_valueChanged as if the user had changed the number.
    const QSignalBlocker spinBlocker(mForm->fovSpinBox);
    const QSignalBlocker buttonBlocker(mForm->projectionButton);
    const PluginManager* app = mController->getPluginManager();
    const IllustrateData* view = app->getIllustrateData(app->getActiveIllustrateId());
    if (!view)
        return;
    const CameraData& camera = view->getCameraData();
    updateProjectionButton(camera.isPerspective());
    // An orthographic camera leaves the last perspective value in the spin box.
    if (camera.isPerspective())
        mForm->fovSpinBox->setValue(detail::wholeDegreeFieldOfView(camera));
    mForm->projectionButton->setToolTip(camera.isPerspective() ? QStringLiteral("Perspective projection")
                                                               : QStringLiteral("Orthographic projection"));
}

void IllustrationViewWidget::updateProjectionButton(bool perspective)
{
    if (mPerspectiveShown == perspective)
        return;
    mPerspectiveShown = perspective;
    mForm->projectionButton->setIcon(QIcon(perspective ? QStringLiteral(":/icons/icons/perspective.png")
                                                       : QStringLiteral(":/icons/icons/isometric.png")));
}

void IllustrationViewWidget::on_viewNameEdit_editingFinished()
{
    PluginManager* app = mController->getPluginManager();
    const QString name = mForm->viewNameEdit->text();
    const IllustrateId active = app->getActiveIllustrateId();
    // Leaving the field ends an edit just as Return does, so the name is often unchanged;
    // comparing first keeps such cases from pushing a command. Without an active view nothing is
    // pushed.
    if (const IllustrateData* view = app->getIllustrateData(active); view && view->getName() != name)
        app->pushCommand(new UpdateNameCommand(app, active, name));
    setFocus();
}

void IllustrationViewWidget::onScrollBarChanged()
{
    // A maximum above 0 means the strip is wider than its viewport: 500 pixels of items in 400
    // give 100 and show both arrows.
    const bool overflow = mForm->scrollArea->horizontalScrollBar()->maximum() > 0;
    mForm->leftButton->setVisible(overflow);
    mForm->rightButton->setVisible(overflow);
    // The arrows take room from the strip: lay it out again.
    resize(size());
}

void IllustrationViewWidget::on_rightButton_clicked()
{
    QScrollBar* bar = mForm->scrollArea->horizontalScrollBar();
    // The scroll bar keeps the value within its range, so no check is needed at the ends: with a
    // maximum of 100, a step from 80 asks for 144 and stops at 100. The left arrow stops at 0
    // likewise.
    bar->setValue(bar->value() + 64);
}

void IllustrationViewWidget::on_leftButton_clicked()
{
    QScrollBar* bar = mForm->scrollArea->horizontalScrollBar();
    bar->setValue(bar->value() - 64);
}

void IllustrationViewWidget::ensureLastViewItem()
{
    if (!mLastCreatedItem)
        return;
    mForm->scrollArea->ensureWidgetVisible(mLastCreatedItem, 50, 50);
    // Used once: a later range change, such as one from resizing the window, must not pull the
    // strip back to this item.
    mLastCreatedItem = nullptr;
}

bool IllustrationViewWidget::eventFilter(QObject* watched, QEvent* event)
{
    const PluginManager* app = mController->getPluginManager();
    // Without an active view both special cases are off, and wheel and context menu events take
    // their normal course.
    if (!app->getIllustrateData(app->getActiveIllustrateId()))
        return QWidget::eventFilter(watched, event);
    if (watched == mForm->scrollArea && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Only a mainly vertical turn is converted: (0, 120) becomes (120, 0), while a touchpad's
        // (-200, 30) passes through unchanged. Equal amounts count as vertical.
        if (delta.y() != 0 && std::abs(delta.y()) >= std::abs(delta.x())) {
            // A mouse has one wheel: over the strip it scrolls sideways.
            QWheelEvent sideways(wheel->position(), wheel->globalPosition(), QPoint(), QPoint(delta.y(), 0),
                                 wheel->buttons(), Qt::AltModifier, wheel->phase(), wheel->inverted());
            // sendEvent delivers before it returns, so the event can live on the stack. Returning
            // true keeps the scroll area from handling the original wheel event as well.
            QCoreApplication::sendEvent(mForm->scrollArea->horizontalScrollBar(), &sideways);
            return true;
        }
    }
    // A context menu on the active view's panel is for that view. Consuming the event here keeps
    // contextMenuEvent from opening the menu again with no view.
    if (watched == mForm->mainViewContainer && event->type() == QEvent::ContextMenu) {
        showViewContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos(), app->getActiveIllustrateId());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void IllustrationViewWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // An id of 0 means the click was on the list itself, not on a view.
    showViewContextMenu(event->globalPos(), 0);
    event->accept();
}

} // namespace kyd
