#pragma once

#include "glview/oxGlViewApi.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector3.h"

#include <QtGui/QColor>
#include <QtWidgets/QGraphicsRectItem>

#include <array>
#include <cstdint>
#include <vector>

class QGraphicsItemGroup;
class QGraphicsLineItem;
class QGraphicsPixmapItem;

namespace ox {

class AnnotationGraphicsItem;
class oxCamera;

// A container and stacking layer that draws nothing itself.
class OX_GLVIEW_API MyQGraphicsNodeItem : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

// One leader: its anchor in world coordinates, its line and end symbol.
struct QtLeaderItems {
    Wm4::Vector3<float> worldPoint;
    QGraphicsLineItem* line = nullptr;
    // Null when the end type has no symbol.
    QGraphicsPixmapItem* endSymbol = nullptr;
    uint8_t endType = 0;
};

// One measurement leader. Lines: 0 connector from the label, 1 and 2 the
// extension lines, 3 the dimension line, 4-5 and 6-7 the two arrows.
struct QtMeasureItems {
    Wm4::Vector3<float> firstPoint;
    Wm4::Vector3<float> secondPoint;
    Wm4::Vector3<float> extension;
    uint8_t arrowDirection = 0;
    std::array<QGraphicsLineItem*, 8> lines{};
};

// What one annotation shows; every item is a child of the group.
struct QtAnnotationItems {
    Wm4::Vector3<float> worldPosition;
    QGraphicsItemGroup* group = nullptr;
    AnnotationGraphicsItem* box = nullptr;
    std::vector<QtLeaderItems> leaders;
    std::vector<QtMeasureItems> measures;
    bool frameLocked = false;
    bool scaleLocked = false;
};

// The frame data the leader and measurement updates need.
struct oxAnnotationProjection {
    Wm4::Matrix4<float> viewProjection;
    int width = 0;
    int height = 0;
    QColor color;
};

// (P, 1) x VP, row-vector convention: the clip coordinates x, y and w.
OX_GLVIEW_API void clipCoordinates(const Wm4::Vector3<float>& point, const Wm4::Matrix4<float>& viewProjection,
                                   float& x, float& y, float& w);
// (P, 1) x VP to screen pixels, y down; out.z = w. False, out untouched, for a
// point on or behind the camera plane (w <= 0).
OX_GLVIEW_API bool projectToScreen(const Wm4::Vector3<float>& point, const Wm4::Matrix4<float>& viewProjection,
                                   int width, int height, Wm4::Vector3<float>& out);

// Label point (x, y, depth) in screen pixels; s the label's scale.
OX_GLVIEW_API void updateLeader(QtLeaderItems& leader, const oxAnnotationProjection& frame,
                                const Wm4::Vector3<float>& label, float scale);
// anchor: the annotation's world position. A zero-length extension direction
// has no feet: the lines are hidden.
OX_GLVIEW_API void updateMeasure(QtMeasureItems& measure, const oxAnnotationProjection& frame,
                                 const Wm4::Vector3<float>& anchor, const Wm4::Vector3<float>& label, float scale,
                                 bool drawArrows, const oxCamera& camera);
OX_GLVIEW_API void hideAll(QtAnnotationItems& items);

} // namespace ox
