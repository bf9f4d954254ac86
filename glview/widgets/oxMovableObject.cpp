/*
 * Filters the mouse events of an anchor and turns them into moves and size changes of a target
 * window. The filter keeps the drag state between press and release, while showMaximized and
 * showNormal keep the rectangle to return to. The maximised state is this object's own flag, not
 * Qt's window state, so a window maximised by other means is not noticed here.
 */
#include "glview/widgets/oxMovableObject.h"

#include "system/oxAssert.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace ox {

oxMovableObject::oxMovableObject(QObject* parent)
    : QObject(parent)
{
}

oxMovableObject::~oxMovableObject() = default;

void oxMovableObject::setAnchorObject(QObject* anchor, QWidget* target)
{
    // The filter comes off the old anchor before the pointer is replaced; afterwards there would
    // be no way to reach it.
    if (mAnchor)
        mAnchor->removeEventFilter(this);
    mAnchor = anchor;
    mTarget = target;
    if (mAnchor)
        mAnchor->installEventFilter(this);
}

void oxMovableObject::setExpandOnDlbClick(bool expand)
{
    mExpandOnDoubleClick = expand;
}

void oxMovableObject::setAllowResize(bool allow)
{
    mAllowResize = allow;
}

bool oxMovableObject::isAllowResize() const
{
    return mAllowResize;
}

bool oxMovableObject::isMaximized() const
{
    return mMaximized;
}

void oxMovableObject::setMovable(bool movable)
{
    mMovable = movable;
}

bool oxMovableObject::isMovable() const
{
    return mMovable;
}

bool oxMovableObject::eventFilter(QObject* watched, QEvent* event)
{
    // While not movable, double clicks are ignored along with drags.
    if (watched != mAnchor || !mTarget || !mMovable)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            mPressed = true;
            mPressPosition = mouse->pos();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            mPressed = false;
        break;
    case QEvent::MouseButtonDblClick:
        // mAllowResize is consulted only here; direct calls to toggleMaximize or showMaximized do
        // not look at it.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && mExpandOnDoubleClick && mAllowResize)
            toggleMaximize();
        break;
    case QEvent::MouseMove: {
        // A maximised window cannot be dragged; it has to be restored first.
        if (!mPressed || mMaximized)
            break;
        // The anchor moves with the target, so the pointer comes back to the
        // press position: the window follows in steps of the drag distance.
        const QPoint delta = static_cast<QMouseEvent*>(event)->pos() - mPressPosition;
        // Pressed at (10, 5) and moved to (30, 5), the delta is (20, 0). With a drag distance of
        // 10 the window moves 20 to the right, which puts the pointer at (10, 5) of the anchor
        // again, ready for the next step.
        if (delta.manhattanLength() >= QApplication::startDragDistance()) {
            mTarget->move(mTarget->pos() + delta);
            mTarget->update();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void oxMovableObject::showMaximized()
{
    // A second call must not get past this point, or the maximised rectangle would overwrite the
    // one to return to.
    if (mMaximized || !mTarget)
        return;
    mUnMaximizedRect = QRect(mTarget->pos(), mTarget->size());
    mMaximized = true;
    // The available geometry leaves out areas the desktop reserves, such as a task bar.
    const QRect area = mTarget->screen()->availableGeometry();
    mTarget->move(area.topLeft());
    mTarget->resize(area.size());
    emit maximizeStateChanged(true);
}

void oxMovableObject::showNormal()
{
    if (!mMaximized || !mTarget)
        return;
    mTarget->move(mUnMaximizedRect.topLeft());
    mTarget->resize(mUnMaximizedRect.size());
    mMaximized = false;
    emit maximizeStateChanged(false);
}

void oxMovableObject::toggleMaximize()
{
    if (mMaximized)
        showNormal();
    else
        showMaximized();
}

void oxMovableObject::restoreState(const QRect& rect, bool maximized)
{
    OX_ASSERT(mTarget);
    if (!mTarget)
        return;
    if (maximized) {
        showMaximized();
        // showMaximized has just stored the window's current rectangle, so the saved one must be
        // set after it. If the window was already maximised, only this rectangle changes.
        mUnMaximizedRect = rect;
        return;
    }
    // Does nothing unless the window is maximised; either way the given rectangle is applied last
    // and wins.
    showNormal();
    mTarget->move(rect.topLeft());
    mTarget->resize(rect.size());
}

QRect oxMovableObject::getUnMaximizedRect() const
{
    OX_ASSERT(mTarget);
    if (!mTarget)
        return QRect();
    return mMaximized ? mUnMaximizedRect : mTarget->geometry();
}

} // namespace ox
