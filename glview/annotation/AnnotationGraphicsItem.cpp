/*
 * Builds the label box of an annotation once, in the constructor, and paints it from stored state
 * afterwards. Size, centring offset and frame outline come from a laid-out text, a raster or the
 * placeholder, with BuildHtml supplying the text's markup. A layout pass may then change
 * mProjectedQuad, mDrawContents and the pen, and calls updateBoundingRect so that the scene learns
 * the new area. paint draws either the bare quad, or the outline, the contents and the outline
 * again.
 */
#include "glview/annotation/AnnotationGraphicsItem.h"

#include "glview/annotation/oxQtAnnotationRenderer.h"

#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"

#include <QtGui/QPainter>
#include <QtGui/QTextDocument>

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

using Segment = oxAnnotationText::TextSegment;

QString cell(const Segment& segment, const oxAnnotationText::TextProperties& defaults)
{
    // A segment's own properties replace the defaults as a whole; a property it leaves unset is
    // not looked up in the defaults.
    const oxAnnotationText::TextProperties& properties =
        segment.getTextProperties() ? *segment.getTextProperties() : defaults;
    QString html = QStringLiteral("<td style=\"vertical-align:middle;");
    const QString font = QString::fromStdString(properties.getFontName());
    if (!font.isEmpty())
        html += "font-family:&quot;" + font.toHtmlEscaped() + "&quot;;";
    if (properties.isPropertySet(oxAnnotationText::TextProperties::BOLD))
        html += "font-weight: bold;";
    if (properties.isPropertySet(oxAnnotationText::TextProperties::ITALIC))
        html += "font-style:italic;";
    // Rounded up to whole points: a scale factor of 0.5 with a font height of 90 gives 0.5 * 10.8
    // = 5.4, so 6pt.
    const double points = std::ceil(double(Segment::GetFontScaleFactor(segment.getType())) *
                                    (properties.getFontHeight() / 100.0 * AnnotationGraphicsItem::kPixelsPerEm));
    html += "font-size:" + QString::number(points, 'g', 6) + "pt;\">";
    html += QString::fromUtf8(segment.getText()).toHtmlEscaped();
    html += "</td>";
    return html;
}

// Closes a run of raised and lowered cells as one nested table, upper row over lower row, and
// empties both strings for the next run. Without the early return each normal segment would add an
// empty table.
void flush(QString& html, QString& upper, QString& lower)
{
    if (upper.isEmpty() && lower.isEmpty())
        return;
    html += "<td><table><tr>" + upper + "</tr><tr>" + lower + "</tr></table></td>";
    upper.clear();
    lower.clear();
}

} // namespace

QString AnnotationGraphicsItem::BuildHtml(const oxAnnotationText& text)
{
    QString html;
    for (const oxAnnotationText::Line& line : text.lines) {
        html += "<table><tr>";
        QString upper, lower;
        for (const Segment& segment : line) {
            // Raised and lowered segments are only collected here, so their order within a run
            // does not matter: x, sub i, sup 2 gives the same stack as x, sup 2, sub i. A segment
            // of another type adds nothing and leaves the run open.
            switch (segment.getType()) {
            case Segment::SUP:
                upper += cell(segment, text.defaultTextProperties);
                break;
            case Segment::SUB:
                lower += cell(segment, text.defaultTextProperties);
                break;
            case Segment::STD:
                flush(html, upper, lower);
                html += cell(segment, text.defaultTextProperties);
                break;
            default:
                break;
            }
        }
        // A line may end in a raised or lowered run, which no normal segment closes.
        flush(html, upper, lower);
        html += "</tr></table>";
    }
    return html;
}

QPolygonF AnnotationGraphicsItem::FrameOutline(uint8_t shape, double w, double h)
{
    QPolygonF outline;
    switch (shape) {
    // The shorter side grows equally at both ends: 40 x 20 gives side 40 and start (0, -10), so
    // the outline runs from y = -10 to 30.
    case oxAnnotationInterface::FS_Square: {
        const double side = std::max(w, h);
        const QPointF start = w > h ? QPointF(0, -(side - h) / 2) : QPointF(-(side - w) / 2, 0);
        outline << start << start + QPointF(0, side) << start + QPointF(side, side) << start + QPointF(side, 0);
        break;
    }
    case oxAnnotationInterface::FS_FlagRight:
    case oxAnnotationInterface::FS_FlagLeft:
    case oxAnnotationInterface::FS_FlagBoth: {
        // The tip stands out by 0.3 of the height at mid height: for h = 20 the left one is (-6,
        // 10). A one-sided flag leaves out the other tip.
        const double u = 0.3 * h;
        if (shape != oxAnnotationInterface::FS_FlagRight)
            outline << QPointF(-u, h / 2);
        outline << QPointF(0, 0) << QPointF(w, 0);
        if (shape != oxAnnotationInterface::FS_FlagLeft)
            outline << QPointF(w + u, h / 2);
        outline << QPointF(w, h) << QPointF(0, h);
        break;
    }
    case oxAnnotationInterface::FS_Parallelogram:
        outline << QPointF(0, 0) << QPointF(w + 0.3 * h, 0) << QPointF(w, h) << QPointF(-0.3 * h, h);
        break;
    default:
        outline << QPointF(0, 0) << QPointF(0, h) << QPointF(w, h) << QPointF(w, 0);
        break;
    }
    return outline;
}

AnnotationGraphicsItem::AnnotationGraphicsItem(const oxAnnotationInterface::SubAnnot& entry,
                                               oxQtAnnotationRenderer* renderer)
    : mRenderer(renderer)
{
    const oxAnnotationInterface* annotation = entry.annotation.get();
    mKind = annotation ? uint8_t(annotation->getAnnotationType()) : 0;
    double width = 16.0, height = 16.0;
    if (mKind == oxAnnotationInterface::TYPE_TEXT) {
        mDocument = std::make_unique<QTextDocument>();
        mDocument->setHtml(BuildHtml(static_cast<const oxAnnotationText&>(*annotation)));
        width = mDocument->size().width();
        height = mDocument->size().height();
    } else if (mKind == oxAnnotationInterface::TYPE_RASTER) {
        const auto& raster = static_cast<const oxAnnotationRaster&>(*annotation);
        width = kPixelsPerEm * raster.sizeEm[0];
        height = kPixelsPerEm * raster.sizeEm[1];
        mRasterName = raster.rasterName;
        if (mRenderer)
            mRenderer->getPixmap(mRasterName, mRasterPixmap);
    }
    mSize = QSizeF(width, height);
    // Ceil puts the offset on whole pixels: a width of 25 gives -12, not -12.5.
    mOffset = QPointF(std::ceil(-0.5 * width), std::ceil(-0.5 * height));
    mFrameOutline = FrameOutline(annotation ? uint8_t(annotation->getFlags() & oxAnnotationInterface::kFrameShapeMask)
                                            : uint8_t(0),
                                 width, height);
    updateBoundingRect();
    if (annotation) {
        const auto& color = annotation->getColor();
        mBrushColor = QColor(color[0], color[1], color[2]);
    }
}

AnnotationGraphicsItem::~AnnotationGraphicsItem()
{
    // Mirrors the constructor's getPixmap call, also for a raster whose pixmap came back null. The
    // renderer must therefore outlive the item.
    if (mKind == oxAnnotationInterface::TYPE_RASTER && mRenderer)
        mRenderer->releasePixmap(mRasterName);
}

void AnnotationGraphicsItem::updateBoundingRect()
{
    // Qt needs this call before the rectangle changes, or the scene may keep using the old area.
    prepareGeometryChange();
    if (!mProjectedQuad.isEmpty())
        mBoundingRect = mProjectedQuad.boundingRect();
    else
        mBoundingRect = QRectF(mOffset, mFrameOutline.boundingRect().size());
}

void AnnotationGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(mPenColor);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(QBrush(mBrushColor));
    if (!mProjectedQuad.isEmpty()) {
        painter->drawPolygon(mProjectedQuad, Qt::OddEvenFill);
        return;
    }
    painter->save();
    // Outline and contents have their zero at the box's top left corner; the offset moves the
    // centre onto the item's origin.
    painter->translate(mOffset);
    const bool outlined = !mFrameOutline.isEmpty();
    if (outlined)
        painter->drawPolygon(mFrameOutline);
    if (mDrawContents) {
        const QRectF box(QPointF(0, 0), mSize);
        if (mKind == oxAnnotationInterface::TYPE_TEXT && mDocument)
            mDocument->drawContents(painter, box);
        else if (mKind == oxAnnotationInterface::TYPE_RASTER && !mRasterPixmap.isNull())
            painter->drawPixmap(box, mRasterPixmap, QRectF(mRasterPixmap.rect()));
    }
    // With the brush off only the edge is drawn, so this second pass does not cover the contents.
    if (outlined) {
        // The outline again, over the contents.
        painter->setBrush(Qt::NoBrush);
        painter->drawPolygon(mFrameOutline);
    }
    painter->restore();
}

} // namespace ox
