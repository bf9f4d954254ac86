#include "viewer/mainwindow/KydPanel.h"

#include "ui_KydPanel.h"

#include "viewer/mainwindow/MainWidget.h"

#include "kernel/application/oxDMIApplication.h"

#include "glview/widgets/oxMovableObject.h"

#include <QtGui/QBrush>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QSplitter>

namespace kyd {

namespace {

// The floating panel keeps room for its content; docked, the splitter decides.
constexpr int kFloatingContentWidth = 355;

} // namespace

KydPanel::KydPanel(oxDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), mForm(std::make_unique<Ui::KydPanel>()), mApplication(application)
{
    mForm->setupUi(this);
    mForm->contentFrame->setMinimumWidth(0);
    mMover = std::make_unique<ox::oxMovableObject>();
    mMover->setAnchorObject(mForm->headerFrame, this);
    mMover->setExpandOnDlbClick(true);
    setAcceptDrops(true);
    if (mApplication) {
        mResizeSource = mApplication->getGUI();
        if (mResizeSource)
            mResizeSource->registerResizeInterface(this);
        mApplication->registerAppEventListener(this);
    }
    // Queued: the press that armed the drag must be handled to its end first.
    connect(this, &KydPanel::dedockPanel, this, &KydPanel::onDedockPanel, Qt::QueuedConnection);
}

KydPanel::~KydPanel()
{
    if (mResizeSource)
        mResizeSource->unregisterResizeInterface(this);
    if (mApplication)
        mApplication->unregisterAppEventListener(this);
    if (mMainWidget)
        mMainWidget->removeEventFilter(this);
    mMover.reset();
}

QWidget* KydPanel::getHeaderFrame() const
{
    return mForm->headerFrame;
}

void KydPanel::setGraphicsScene(QGraphicsScene* scene)
{
    mScene = scene;
    if (!scene)
        return;
    mHighlight = new QGraphicsRectItem(0, 0, width(), scene->height());
    mHighlight->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    mHighlight->setZValue(-1);
    mHighlight->setOpacity(0.15);
    mHighlight->hide();
    scene->addItem(mHighlight);
}

void KydPanel::addLayoutWidget(QWidget* widget, int index)
{
    auto* layout = static_cast<QBoxLayout*>(mForm->contentFrame->layout());
    if (index == -1)
        layout->addWidget(widget);
    else
        layout->insertWidget(index, widget);
    mLayoutWidgets.push_back(widget);
}

void KydPanel::dock()
{
    if (!mMainWidget)
        return;
    mMainWidget->removeEventFilter(this);
    if (mHighlight && mScene)
        mHighlight->hide();
    mForm->headerFrame->hide();
    mMover->setMovable(false);
    mForm->contentFrame->setMinimumWidth(0);
    // At the start the panel already sits where docking puts it: taking it
    // out of the view and back restyled its whole content twice, the largest
    // part of the start's style-sheet work, for the same place.
    const QSplitter* view = mMainWidget->getViewSplitter();
    if (!view || view->indexOf(this) != 0) {
        setParent(mMainWidget);
        mMainWidget->insertWidgetInView(0, this);
    }
    setSizeGripEnabled(false);
}

void KydPanel::undock()
{
    if (mMainWidget)
        mMainWidget->installEventFilter(this);
    mMover->setMovable(true);
    mForm->contentFrame->setMinimumWidth(kFloatingContentWidth);
    setParent(nullptr);
    setWindowFlags(Qt::FramelessWindowHint);
    mForm->headerFrame->show();
    show();
    setSizeGripEnabled(true);
}

void KydPanel::updateWidgetState(State state)
{
    mState = state;
    if (state == Docked)
        dock();
    else if (state == Floating)
        undock();
    update();
}

void KydPanel::on_colorFrame_clicked()
{
    updateWidgetState(mState != Docked ? Docked : Floating);
}

bool KydPanel::isHover3DView(const QPoint& topLeft) const
{
    QWidget* view = mMainWidget ? mMainWidget->get3DView() : nullptr;
    if (!view)
        return false;
    const QRect panel(topLeft - view->mapToGlobal(QPoint(0, 0)), size());
    const QRect strip(0, 0, width(), view->height());
    const QRect covered = panel.intersected(strip);
    const double area = double(covered.width()) * double(covered.height());
    return area > 0.25 * double(width()) * double(view->height());
}

void KydPanel::onResize(int, int) {}

void KydPanel::onAppEvent(kydAppEvent event)
{
    switch (event) {
    case kydAppEventLoading:
    case kydAppEventBusy:
        setEnabled(false);
        break;
    case kydAppEventLoadTakenOver:
    case kydAppEventLeftBusy:
        setEnabled(true);
        break;
    default:
        break;
    }
}

bool KydPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The highlight is drawn in the 3D window's coordinates: a moving main
    // window leaves it behind.
    if (watched == mMainWidget && event->type() == QEvent::Move && mHighlight && mScene)
        mHighlight->hide();
    return QDialog::eventFilter(watched, event);
}

void KydPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && mState != Floating) {
        mPressed = true;
        mPressPosition = event->pos();
    }
    QDialog::mousePressEvent(event);
}

void KydPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (mState != Floating && mPressed && (event->buttons() & Qt::LeftButton) &&
        (event->pos() - mPressPosition).manhattanLength() >= kDedockDistance) {
        // Once is enough: moves that arrive before the queued undock would
        // otherwise undock again.
        mPressed = false;
        emit dedockPanel(event->globalPos() - event->pos());
    }
    QDialog::mouseMoveEvent(event);
}

void KydPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (mState == Floating) {
        mPressed = false;
        if (isHover3DView(pos()))
            updateWidgetState(Docked);
    }
    QDialog::mouseReleaseEvent(event);
}

void KydPanel::onDedockPanel(const QPoint& topLeft)
{
    // The docked panel holds the mouse since the press: let it go first.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(mapFromGlobal(topLeft)), QPointF(topLeft),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(this, &release);

    mState = Floating;
    undock();
    update();
    QApplication::processEvents();
    move(topLeft);

    QWidget* header = mForm->headerFrame;
    const QPoint headerCentre = header->geometry().center();
    QCursor::setPos(QCursor::pos() + (headerCentre - mapFromGlobal(QCursor::pos())));
    activateWindow();
    header->setFocus(Qt::ActiveWindowFocusReason);

    // The window mover takes over from this press: the panel follows the
    // mouse without the user pressing again.
    const QPoint local = header->rect().center();
    QApplication::postEvent(header, new QMouseEvent(QEvent::MouseButtonPress, QPointF(local),
                                                    QPointF(header->mapToGlobal(local)), Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
}

void KydPanel::keyPressEvent(QKeyEvent* event)
{
    // The panel is a dialog only for its window: it never closes or accepts by key.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void KydPanel::moveEvent(QMoveEvent* event)
{
    if (mState == Floating && mMainWidget && mHighlight && mScene) {
        const bool hover = isHover3DView(event->pos());
        if (hover) {
            const QWidget* view = mMainWidget->get3DView();
            mHighlight->setRect(0, 0, width(), view ? view->height() : 0);
        }
        mHighlight->setVisible(hover);
    }
    QDialog::moveEvent(event);
}

} // namespace kyd
