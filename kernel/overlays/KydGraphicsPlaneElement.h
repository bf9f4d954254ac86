#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QPointF>
#include <QtWidgets/QGraphicsPolygonItem>

namespace kyd {

class KydGraphicsOrientation;

// One clickable region of the orientation cube: a whole face (sub-plane -1)
// or one of the eight corner squares and edge strips around it. A press and
// a release within 3 pixels make a click; the owner decides what it does.
class KYD_KERNEL_API KydGraphicsPlaneElement : public QGraphicsPolygonItem {
public:
    KydGraphicsPlaneElement(int planeId, int subPlaneId, KydGraphicsOrientation* owner);
    KydGraphicsPlaneElement(int planeId, int subPlaneId, KydGraphicsOrientation* owner, const QPolygonF& polygon);

    int getPlaneId() const { return mPlaneId; }
    int getSubPlaneId() const { return mSubPlaneId; }
    bool isFace() const { return mSubPlaneId < 0; }

    void setHover(bool hover);
    bool isHovered() const { return mHovered; }
    void setGraphicsSelected(bool selected);
    bool isGraphicsSelected() const { return mGraphicsSelected; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    int mPlaneId;
    int mSubPlaneId;
    KydGraphicsOrientation* mOwner;
    bool mGraphicsSelected = false;
    bool mHovered = false;
    QPointF mPressPosition{-1.0, -1.0};
};

} // namespace kyd
