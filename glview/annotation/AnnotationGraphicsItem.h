#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/annotation/oxAnnotationInterface.h"

#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtGui/QPolygonF>
#include <QtWidgets/QGraphicsItem>

#include <cstdint>
#include <memory>
#include <string>

class QTextDocument;

namespace ox {

class oxAnnotationText;
class oxQtAnnotationRenderer;

// The label box of one annotation over the 3D view: a text laid out from
// HTML, a raster picture, or a 16 x 16 placeholder, inside a frame outline.
// Its origin is the box centre. The renderer positions it every frame.
class OX_GLVIEW_API AnnotationGraphicsItem : public QGraphicsItem {
public:
    // Twelve pixels per em.
    static constexpr double kPixelsPerEm = 12.0;

    AnnotationGraphicsItem(const oxAnnotationInterface::SubAnnot& annotation, oxQtAnnotationRenderer* renderer);
    ~AnnotationGraphicsItem() override;

    QRectF boundingRect() const override { return mBoundingRect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The projected quad when there is one, else the frame at the offset.
    void updateBoundingRect();

    // One table per line; upper and lower segments stack in a nested table.
    // Texts and font names are escaped: a name from a loaded file stays text.
    static QString BuildHtml(const oxAnnotationText& text);
    // Outline of a frame shape around a box of that size, in box coordinates.
    static QPolygonF FrameOutline(uint8_t shape, double width, double height);

    uint8_t mKind = 0;
    std::unique_ptr<QTextDocument> mDocument;
    QPointF mOffset;
    QSizeF mSize;
    QPolygonF mFrameOutline;
    // Non-empty only while the label lies in its 3D plane.
    QPolygonF mProjectedQuad;
    QRectF mBoundingRect;
    QPixmap mRasterPixmap;
    std::string mRasterName;
    QColor mPenColor = Qt::black;
    QColor mBrushColor;
    bool mDrawContents = false;

private:
    oxQtAnnotationRenderer* mRenderer;
};

} // namespace ox
