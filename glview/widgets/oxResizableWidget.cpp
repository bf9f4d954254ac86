/*
 * Lets the user resize a window by dragging the grips around its content. The widget filters the
 * events of its eight grips: a press records the pointer, and each move becomes a delta that
 * checkDelta() may cancel and onMouseDelta() applies to the target. getDockFlags() tells which
 * edges a grip moves and serves both the dragging and the enabling of grips. The pointer positions
 * kept between events are in global coordinates.
 */
#include "glview/widgets/oxResizableWidget.h"

#include "ui_ResizableWidget.h"

#include <QtGui/QMouseEvent>

#include <array>

namespace ox {

namespace {

// The dock areas serve as edge bits, so a corner is the union of two edges and can be compared
// directly with the areas a caller passes.
constexpr int kLeft = Qt::LeftDockWidgetArea;
constexpr int kRight = Qt::RightDockWidgetArea;
constexpr int kTop = Qt::TopDockWidgetArea;
constexpr int kBottom = Qt::BottomDockWidgetArea;

} // namespace

oxResizableWidget::oxResizableWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::FramelessWindowHint), mForm(std::make_unique<Ui::ResizableWidget>())
{
    mForm->setupUi(this);
    for (QWidget* grip : {mForm->topleft, mForm->top, mForm->topright, mForm->right, mForm->bottomright, mForm->bottom,
                          mForm->bottomleft, mForm->left}) {
        // The filter ignores disabled grips, so each one starts enabled until setResizableAreas()
        // narrows the choice.
        grip->setEnabled(true);
        grip->installEventFilter(this);
    }
}

oxResizableWidget::~oxResizableWidget() = default;

void oxResizableWidget::setResizableWidget(QWidget* target)
{
    // Null goes back to resizing the window this widget is in.
    mResizable = target;
}

void oxResizableWidget::setResizableAreas(Qt::DockWidgetAreas areas)
{
    const int wanted = int(areas);
    for (QWidget* grip : {mForm->topleft, mForm->top, mForm->topright, mForm->right, mForm->bottomright, mForm->bottom,
                          mForm->bottomleft, mForm->left}) {
        const int edges = getDockFlags(grip);
        // A corner needs both its edges: left and top together enable the top left grip, left
        // alone does not.
        grip->setEnabled((edges & wanted) == edges);
    }
}

QWidget* oxResizableWidget::getCentralWidget() const
{
    return mForm->main;
}

void oxResizableWidget::setBackgroundFrameClass(const QString& name)
{
    mForm->container->setProperty("class", name);
}

int oxResizableWidget::getDockFlags(QWidget* grip) const
{
    const std::array<std::pair<const QWidget*, int>, 8> grips = {{{mForm->topleft, kTop | kLeft},
                                                                   {mForm->top, kTop},
                                                                   {mForm->topright, kTop | kRight},
                                                                   {mForm->right, kRight},
                                                                   {mForm->bottomright, kBottom | kRight},
                                                                   {mForm->bottom, kBottom},
                                                                   {mForm->bottomleft, kBottom | kLeft},
                                                                   {mForm->left, kLeft}}};
    for (const auto& [widget, edges] : grips) {
        if (widget == grip)
            return edges;
    }
    // No edge for a widget that is not a grip, so a delta passed with it changes nothing.
    return 0;
}

bool oxResizableWidget::eventFilter(QObject* watched, QEvent* event)
{
    auto* grip = qobject_cast<QWidget*>(watched);
    // Returning false lets the event go on to the widget as usual.
    if (!grip || !grip->isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Global, because the grip moves along with the edge it drags; a position relative to the
        // grip would shift with each step.
        mLastPosition = static_cast<QMouseEvent*>(event)->globalPos();
        return true;
    case QEvent::MouseButtonRelease:
        mLastPosition = QPoint(0, 0);
        return true;
    case QEvent::MouseMove: {
        mPointer = static_cast<QMouseEvent*>(event)->globalPos();
        QPoint delta = mPointer - mLastPosition;
        // Reads mPointer, which therefore has to be set before.
        checkDelta(delta, grip);
        onMouseDelta(delta, getDockFlags(grip));
        // Moves on even when the step was dropped, so the lost distance is not made up in one jump
        // later.
        mLastPosition = mPointer;
        return true;
    }
    default:
        return false;
    }
}

void oxResizableWidget::checkDelta(QPoint& delta, QWidget* grip) const
{
    // An edge held back at a size limit follows again only once the pointer
    // has come back over the grip's centre.
    const int edges = getDockFlags(grip);
    const QRect local = grip->rect();
    // Taken afresh for each move, as the grip follows the edge.
    const QPoint centre = grip->mapToGlobal(QPoint((local.left() + local.right()) / 2, (local.top() + local.bottom()) / 2));
    if ((edges & kTop) && delta.y() < 0 && mPointer.y() > centre.y())
        delta.setY(0);
    // Say the bottom grip is centred at 500 and the height stuck at its minimum while the pointer
    // went up to 460. Coming back to 470 is a step of +10, but still above the centre, so it is
    // cancelled. The four tests hold back growing steps; shrinking ones pass.
    if ((edges & kBottom) && delta.y() > 0 && mPointer.y() < centre.y())
        delta.setY(0);
    if ((edges & kLeft) && delta.x() < 0 && mPointer.x() > centre.x())
        delta.setX(0);
    if ((edges & kRight) && delta.x() > 0 && mPointer.x() < centre.x())
        delta.setX(0);
}

void oxResizableWidget::onMouseDelta(const QPoint& delta, int edges)
{
    QWidget* target = mResizable ? mResizable : window();
    QSize size = target->size();
    QPoint position = target->pos();
    // The limits are those of this widget, not of the target, which may be another one.
    const QSize minimum = minimumSizeHint();
    const int maximumWidth = this->maximumWidth();
    const int maximumHeight = this->maximumHeight();
    const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
    // A step past a limit is dropped whole for its edge, so the opposite edge never moves.
    if (edges & kTop) {
        // Dragging up by 10 gives a delta of -10: the height grows by 10 and the position rises by
        // 10, which keeps the bottom edge in place. Both change together or not at all.
        const int height = size.height() - delta.y();
        if (within(height, minimum.height(), maximumHeight)) {
            size.setHeight(height);
            position.ry() += delta.y();
        }
    }
    // Tested apart from the height, so a corner stopped in one direction still follows in the
    // other.
    if (edges & kLeft) {
        const int width = size.width() - delta.x();
        if (within(width, minimum.width(), maximumWidth)) {
            size.setWidth(width);
            position.rx() += delta.x();
        }
    }
    // The top left corner is the fixed point for the bottom and right edges, so the position
    // stays.
    if (edges & kBottom) {
        const int height = size.height() + delta.y();
        if (within(height, minimum.height(), maximumHeight))
            size.setHeight(height);
    }
    if (edges & kRight) {
        const int width = size.width() + delta.x();
        if (within(width, minimum.width(), maximumWidth))
            size.setWidth(width);
    }
    // Applied once after the edges are worked out, so a corner drag makes one resize and one move.
    target->resize(size);
    target->move(position);
    target->update();
}

} // namespace ox
