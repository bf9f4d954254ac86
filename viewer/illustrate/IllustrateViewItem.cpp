/*
 * Shows one view as a button and turns mouse input on it into requests. The view's data object is
 * held weakly, and its signals refresh the thumbnail and tool tips. Presses reach the item through
 * an event filter on the button, which records where and when a left press began; mouseMoveEvent
 * uses that record to start a drag carrying the view id. Drops and middle presses change nothing
 * here: they are emitted as signals for IllustrationViewWidget to carry out.
 */
#include "viewer/illustrate/IllustrateViewItem.h"

#include "ui_IllustrateViewItem.h"

#include "viewer/illustrate/IllustrationViewWidget.h"
#include "viewer/illustrate/detail/IllustrateViewPayload.h"
#include "viewer/illustrate/detail/IllustrateViewSwitch.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/illustrate/IllustrateData.h"

#include <QtCore/QMimeData>
#include <QtCore/QSignalBlocker>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>

#include <cstdlib>

namespace kyd {

namespace {

// A captured thumbnail is 96 x 96; the band leaves out 11 rows at the top and
// at the bottom so that it fits the 4:3 button.
const QRect kBand(0, 11, 96, 74);

} // namespace

IllustrateViewItem::IllustrateViewItem(ViewerApp* controller, const IllustrateId& id, IllustrationViewWidget* list)
    : QWidget(nullptr),
      mForm(std::make_unique<Ui::IllustrationViewItem>()),
      mController(controller),
      mId(id),
      mList(list)
{
    mForm->setupUi(this);
    PluginManager* app = mController->getPluginManager();
    connect(app, &oxDMIApplication::activeIllustrateChanged, this, &IllustrateViewItem::onActiveIllustrateChanged);
    mView = app->getIllustrateData(mId);
    // An id the application has no view for leaves the item without picture, tool tip or data
    // connections.
    if (mView) {
        connect(mView.data(), &IllustrateData::thumbnailReady, this, &IllustrateViewItem::onThumbnailReady);
        connect(mView.data(), &IllustrateData::nameChanged, this, &IllustrateViewItem::onIllustrateDataChanged);
        // The camera counts too, because onThumbnailReady shows the placeholder as long as no
        // camera is set.
        connect(&mView->getCameraData(), &CameraData::cameraDataChanged, this, &IllustrateViewItem::onThumbnailReady);
        onThumbnailReady();
        mForm->label->setToolTip(mView->getName());
        setToolTip(mView->getName());
    }
    setAcceptDrops(true);
    mForm->viewItemButton->installEventFilter(this);
}

IllustrateViewItem::~IllustrateViewItem() = default;

QPushButton* IllustrateViewItem::getButton() const
{
    return mForm->viewItemButton;
}

QLabel* IllustrateViewItem::getLabel() const
{
    return mForm->label;
}

void IllustrateViewItem::onThumbnailReady()
{
    if (!mView)
        return;
    const QImage& thumbnail = mView->getThumbnail();
    // Either gap brings the placeholder: a picture without a stored camera is not shown. The label
    // is 32 x 24 for the band, about a third of its 96 x 74.
    if (thumbnail.isNull() || !mView->getCameraData().isSet()) {
        mForm->label->setPixmap(QPixmap(QStringLiteral(":/empty/empty/emptyScreenshot.png")));
        mForm->label->setFixedSize(32, 32);
        return;
    }
    mForm->label->setPixmap(QPixmap::fromImage(thumbnail.copy(kBand)));
    mForm->label->setFixedSize(32, 24);
}

void IllustrateViewItem::onIllustrateDataChanged()
{
    if (!mView)
        return;
    mForm->label->setToolTip(mView->getName());
    setToolTip(mView->getName());
    onThumbnailReady();
}

void IllustrateViewItem::on_viewItemButton_clicked()
{
    PluginManager* app = mController->getPluginManager();
    // A click has already toggled the checkable button, so clicking the active view would leave it
    // unchecked. The check is put back with signals blocked, and the view is not activated a
    // second time.
    if (app->getActiveIllustrateId() == mId) {
        const QSignalBlocker blocker(mForm->viewItemButton);
        mForm->viewItemButton->setChecked(true);
        return;
    }
    detail::activateView(*app, mId);
}

void IllustrateViewItem::onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId&)
{
    mForm->viewItemButton->setChecked(current == mId);
}

bool IllustrateViewItem::eventFilter(QObject* watched, QEvent* event)
{
    // Presses are only observed: the event goes on to the button, so a click still works after a
    // press was recorded.
    if (watched == mForm->viewItemButton && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            mPressPosition = press->pos();
            mPressTime.restart();
        } else if (press->button() == Qt::MiddleButton) {
            emit deleteItem(int(mId));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IllustrateViewItem::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    // A long enough hold or a far enough move starts the drag; before the first left press the
    // timer is invalid and only distance counts. With a drag distance of 10, a move of 6 right and
    // 4 down is enough.
    const bool held = mPressTime.isValid() && mPressTime.elapsed() >= QApplication::startDragTime();
    const bool moved = (event->pos() - mPressPosition).manhattanLength() >= QApplication::startDragDistance();
    if (!held && !moved)
        return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(detail::viewMimeType(), detail::writeViewIdPayload(mId));
    drag->setMimeData(mime);
    (void)drag->exec(Qt::CopyAction | Qt::MoveAction);
}

void IllustrateViewItem::contextMenuEvent(QContextMenuEvent* event)
{
    if (mList)
        mList->showViewContextMenu(event->globalPos(), mId);
    // Accepted so that the event does not go on to the list, whose own handler would open the menu
    // for no view.
    event->accept();
}

void IllustrateViewItem::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(detail::viewMimeType()))
        return;
    // The position is the item's left edge, or past its right edge when the cursor is in the right
    // half. For an item at 80, 40 wide, with a spacing of 6, a cursor at 10 gives 80 and one at 30
    // gives 126.
    int x = geometry().x();
    const int cursor = event->pos().x();
    if (cursor > width() / 2 && cursor < width() && layout())
        x += width() + layout()->spacing();
    emit showDropFrame(x);
    event->acceptProposedAction();
}

void IllustrateViewItem::dropEvent(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(detail::viewMimeType()))
        return;
    IllustrateId dragged = 0;
    const bool read = detail::readViewIdPayload(event->mimeData()->data(detail::viewMimeType()), dragged);
    // Sent before the checks below, so that the end of the drag is reported for a refused drop as
    // well.
    emit showDropFrame(-1);
    if (!read || dragged == mId)
        return;
    const PluginManager* app = mController->getPluginManager();
    const int source = app->getIllustrateDataOrder(dragged);
    // The target is a gap between views: the item's own order for its left half, one more for its
    // right. On an item of order 2 that is 40 wide, x = 10 gives 2 and x = 30 gives 3.
    int target = app->getIllustrateDataOrder(mId);
    if (event->pos().x() > width() / 2)
        ++target;
    // Next to where it stands already, the view would not move.
    if (std::abs(target - source) > 1)
        emit drop(event, target);
}

} // namespace kyd
