/*
 * Turns mouse events on one polygon of the orientation cube into calls on its owner, and draws the
 * highlight. A face changes its own look on hover, while a sub-plane passes the event to the owner
 * with its two ids. Presses store a position that the release compares against, so clicks are
 * decided on release.
 */
#include "kernel/overlays/KydGraphicsPlaneElement.h"

#include "kernel/overlays/KydGraphicsOrientation.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsSceneMouseEvent>

namespace kyd {

namespace {

const QColor kFaceEdge(0, 0, 0, 92);

} // namespace

KydGraphicsPlaneElement::KydGraphicsPlaneElement(int planeId, int subPlaneId, KydGraphicsOrientation* owner)
    : KydGraphicsPlaneElement(planeId, subPlaneId, owner, QPolygonF())
{
}

KydGraphicsPlaneElement::KydGraphicsPlaneElement(int planeId, int subPlaneId, KydGraphicsOrientation* owner,
                                                 const QPolygonF& polygon)
    : QGraphicsPolygonItem(polygon, owner), mPlaneId(planeId), mSubPlaneId(subPlaneId), mOwner(owner)
{
    setAcceptHoverEvents(true);
}

// A face shows hover through its outline, white and 2 wide against dark and 1 wide; a sub-plane
// shows it by a solid white fill. The cosmetic pen keeps its width whatever the view's scale.
void KydGraphicsPlaneElement::setHover(bool hover)
{
    mHovered = hover;
    if (isFace()) {
        QPen pen(hover ? QColor(Qt::white) : kFaceEdge);
        pen.setCosmetic(true);
        pen.setWidthF(hover ? 2.0 : 1.0);
        setPen(pen);
    } else {
        setBrush(hover ? QBrush(Qt::white, Qt::SolidPattern) : QBrush(Qt::NoBrush));
    }
    update();
}

void KydGraphicsPlaneElement::setGraphicsSelected(bool selected)
{
    // An unchanged value stops here, so a repeated call does not clear a hover in progress.
    if (selected == mGraphicsSelected)
        return;
    mGraphicsSelected = selected;
    if (isFace())
        setHover(false);
    else if (mOwner)
        mOwner->onSubPlaneHover(false, mPlaneId, mSubPlaneId);
}

void KydGraphicsPlaneElement::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    QGraphicsPolygonItem::paint(painter, option, widget);
}

void KydGraphicsPlaneElement::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The base handler is not called: it ignores the press for an item that is neither movable nor
    // selectable, and the release would then not be delivered here.
    mPressPosition = event->pos();
}

void KydGraphicsPlaneElement::mouseMoveEvent(QGraphicsSceneMouseEvent*) {}

// The distance is |dx| + |dy|: a move of (2, 1) gives 3 and still clicks, (2, 2) gives 4 and does
// not. A right click passes the face id alone, so a sub-plane sets its face as ground.
void KydGraphicsPlaneElement::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // A drag across the cube is not a click.
    if ((event->pos() - mPressPosition).manhattanLength() > 3.0 || !mOwner)
        return;
    if (event->button() == Qt::LeftButton)
        mOwner->onPlaneClicked(mPlaneId, mSubPlaneId);
    else if (event->button() == Qt::RightButton)
        mOwner->onPlaneSetAsGround(mPlaneId);
}

void KydGraphicsPlaneElement::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    if (isFace())
        setHover(true);
    else if (mOwner)
        mOwner->onSubPlaneHover(true, mPlaneId, mSubPlaneId);
}

void KydGraphicsPlaneElement::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    if (isFace())
        setHover(false);
    else if (mOwner)
        mOwner->onSubPlaneHover(false, mPlaneId, mSubPlaneId);
}

} // namespace kyd
