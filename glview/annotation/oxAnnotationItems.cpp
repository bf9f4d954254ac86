/*
 * Turns world points into pixel positions and moves already created line and symbol items there.
 * projectToScreen is the gate: when a point that a leader or measurement needs fails it, the items
 * concerned are hidden, and a later successful update shows them again. The update functions take
 * the label as an already projected point whose third component is its depth, which also sets the
 * stacking of lines and symbols. They expect the line pointers to be set.
 */
#include "glview/annotation/oxAnnotationItems.h"

#include "glview/annotation/AnnotationGraphicsItem.h"

#include "scenegraph/camera/oxCamera.h"

#include <QtGui/QPen>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsPixmapItem>

#include <cmath>

namespace ox {

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
// tan(15 degrees): the half opening of a measurement arrow.
constexpr float kArrowWing = 0.2679f;

QPen cosmeticPen(const QColor& color)
{
    QPen pen(color);
    pen.setCosmetic(true);
    return pen;
}

void setLine(QGraphicsLineItem* line, const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b)
{
    line->setLine(a[0], a[1], b[0], b[1]);
}

void hideLines(QtMeasureItems& measure)
{
    for (QGraphicsLineItem* line : measure.lines) {
        if (line)
            line->hide();
    }
}

// Draws the two strokes of an arrow at foot m; they stay hidden when a point
// has no screen position.
void drawArrow(QGraphicsLineItem* first, QGraphicsLineItem* second, const Wm4::Vector3<float>& m,
               const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& side, float pixel,
               const oxAnnotationProjection& frame)
{
    const Wm4::Vector3<float> base = m + direction * (30.0f * pixel);
    const Wm4::Vector3<float> wing = side * (kArrowWing * 30.0f * pixel);
    Wm4::Vector3<float> sm, s1, s2;
    if (!projectToScreen(m, frame.viewProjection, frame.width, frame.height, sm) ||
        !projectToScreen(base + wing, frame.viewProjection, frame.width, frame.height, s1) ||
        !projectToScreen(base - wing, frame.viewProjection, frame.width, frame.height, s2))
        return;
    setLine(first, sm, s1);
    setLine(second, sm, s2);
    first->show();
    second->show();
}

} // namespace

// The translation sits in row 3. Column 2 is left out because only x, y and w are asked for.
void clipCoordinates(const Wm4::Vector3<float>& p, const Wm4::Matrix4<float>& m, float& x, float& y, float& w)
{
    x = p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0);
    y = p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1);
    w = p[0] * m(0, 3) + p[1] * m(1, 3) + p[2] * m(2, 3) + m(3, 3);
}

bool projectToScreen(const Wm4::Vector3<float>& p, const Wm4::Matrix4<float>& m, int width, int height,
                     Wm4::Vector3<float>& out)
{
    float x, y, w;
    clipCoordinates(p, m, x, y, w);
    // Written as a negation so that a NaN w is refused too.
    if (!(w > 0.0f))
        return false;
    // At 800 x 600, x / w = y / w = 0.5 gives pixel (600, 150): y is flipped because screen rows
    // grow downwards.
    out = Wm4::Vector3<float>((x / w + 1.0f) * 0.5f * float(width), (1.0f - (y / w + 1.0f) * 0.5f) * float(height), w);
    return true;
}

void updateLeader(QtLeaderItems& leader, const oxAnnotationProjection& frame, const Wm4::Vector3<float>& label,
                  float scale)
{
    Wm4::Vector3<float> a;
    if (!projectToScreen(leader.worldPoint, frame.viewProjection, frame.width, frame.height, a)) {
        leader.line->hide();
        if (leader.endSymbol)
            leader.endSymbol->hide();
        return;
    }
    setLine(leader.line, label, a);
    // Deeper labels get lower values; the line's 0.1 against the symbol's 0.05 keeps the symbol
    // above its line.
    leader.line->setZValue(-(label[2] + 0.1));
    leader.line->setPen(cosmeticPen(frame.color));
    leader.line->show();
    if (!leader.endSymbol)
        return;
    QPointF reference(12, 12);
    double angle = 0.0;
    if (leader.endType == 3 || leader.endType == 6) {
        // The middle of the bottom edge, turned to point along the leader.
        reference = QPointF(12, 24);
        // A label straight above the anchor gives atan2 = -90 degrees, hence 0: the symbol stands
        // upright on its bottom edge. A label straight to the right gives 90.
        angle = std::atan2(double(label[1] - a[1]), double(label[0] - a[0])) * kRadiansToDegrees + 90.0;
    } else if (leader.endType == 5) {
        angle = 45.0;
    }
    QTransform transform;
    // Each call acts on the symbol before the ones above it: the reference point goes to the
    // origin, the symbol is scaled and turned there, and then lands on the anchor.
    transform.translate(a[0], a[1]);
    transform.rotate(angle);
    transform.scale(scale, scale);
    transform.translate(-reference.x(), -reference.y());
    leader.endSymbol->setTransform(transform);
    leader.endSymbol->setZValue(-(label[2] + 0.05));
    leader.endSymbol->show();
}

void updateMeasure(QtMeasureItems& measure, const oxAnnotationProjection& frame, const Wm4::Vector3<float>& anchor,
                   const Wm4::Vector3<float>& label, float scale, bool drawArrows, const oxCamera& camera)
{
    const QPen pen = cosmeticPen(frame.color);
    // All eight lines are shown first; the failure returns below therefore have to hide them
    // again.
    for (QGraphicsLineItem* line : measure.lines) {
        line->setZValue(-(label[2] + 0.1));
        line->setPen(pen);
        line->show();
    }
    const Wm4::Vector3<float>& f1 = measure.firstPoint;
    const Wm4::Vector3<float>& f2 = measure.secondPoint;
    const Wm4::Vector3<float>& e = measure.extension;
    const float lengthSquared = e.Dot(e);
    // Without a direction there are no feet: nothing to draw, and no NaN.
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) {
        hideLines(measure);
        return;
    }
    const Wm4::Matrix4<float>& vp = frame.viewProjection;
    Wm4::Vector3<float> s1, s1e, s2, s2e;
    if (!projectToScreen(f1, vp, frame.width, frame.height, s1) ||
        !projectToScreen(f1 + e, vp, frame.width, frame.height, s1e) ||
        !projectToScreen(f2, vp, frame.width, frame.height, s2) ||
        !projectToScreen(f2 + e, vp, frame.width, frame.height, s2e)) {
        hideLines(measure);
        return;
    }
    setLine(measure.lines[1], s1, s1e);
    setLine(measure.lines[2], s2, s2e);

    // Feet of the anchor on the two extension lines. With f1 = (0, 0, 0), e = (0, 2, 0) and anchor
    // (5, 6, 0) the factor is 12 / 4 = 3 and m1 = (0, 6, 0).
    const Wm4::Vector3<float> m1 = f1 + e * ((anchor - f1).Dot(e) / lengthSquared);
    const Wm4::Vector3<float> m2 = f2 + e * ((anchor - f2).Dot(e) / lengthSquared);
    Wm4::Vector3<float> u = m1 - m2;
    u.Normalize();

    const Wm4::Vector3<float> middle = (m1 + m2) * 0.5f;
    const Wm4::Matrix4<float>& view = camera.getView();
    const float depth = middle[0] * view(0, 2) + middle[1] * view(1, 2) + middle[2] * view(2, 2) + view(3, 2);
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera.GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // Half the world size of a screen pixel at the depth of the dimension line, times the label's
    // scale, so at scale 1 the 60 units below are 30 pixels. Depth 10, frustum width 2, dMin 1 and
    // 1000 pixels give 0.01.
    const float pixel = 0.5f * depth * (rMax - rMin) / (float(frame.width) * dMin) * scale;

    const Wm4::Vector3<float> end1 = m1 + u * (60.0f * pixel);
    const Wm4::Vector3<float> end2 = m2 - u * (60.0f * pixel);
    Wm4::Vector3<float> se1, se2;
    if (!projectToScreen(end1, vp, frame.width, frame.height, se1) ||
        !projectToScreen(end2, vp, frame.width, frame.height, se2)) {
        hideLines(measure);
        return;
    }
    setLine(measure.lines[3], se2, se1);
    const float d1 = (se1 - label).Length();
    const float d2 = (se2 - label).Length();
    // The connector takes the end nearer to the label, and end2 on a tie.
    setLine(measure.lines[0], label, d1 < d2 ? se1 : se2);

    // drawArrow shows its strokes only when all three of its points project, so they start hidden.
    for (int i = 4; i < 8; ++i)
        measure.lines[i]->hide();
    if (!drawArrows)
        return;
    Wm4::Vector3<float> n = e;
    n.Normalize();
    static constexpr float kSigns[4][2] = {{1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
    // Masking keeps the index within the four rows. Row 0 puts the strokes of both arrows outside
    // the feet, row 1 between them, rows 2 and 3 on the same side of each foot.
    const float* signs = kSigns[measure.arrowDirection & 3];
    drawArrow(measure.lines[4], measure.lines[5], m1, u * signs[0], n, pixel, frame);
    drawArrow(measure.lines[6], measure.lines[7], m2, u * signs[1], n, pixel, frame);
}

// The group keeps its own visibility. A record that never got items has a null box and empty
// lists.
void hideAll(QtAnnotationItems& items)
{
    if (items.box)
        items.box->hide();
    for (QtLeaderItems& leader : items.leaders) {
        leader.line->hide();
        if (leader.endSymbol)
            leader.endSymbol->hide();
    }
    for (QtMeasureItems& measure : items.measures)
        hideLines(measure);
}

} // namespace ox
