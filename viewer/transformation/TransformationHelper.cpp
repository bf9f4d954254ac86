/*
 * Draws guide lines, an arc and a text label while a manipulator is dragged. Each start callback
 * sets the display mode, which rebuilds the guides, then places them and records the start point;
 * each move updates the current point, the guides and the label; each end returns to None, which
 * hides the lot. The lines are scene nodes under the renderer's helper root, while the label and
 * its shadow are Qt items in the graphics view's scene, so the label needs its 3D points projected
 * to the screen. The start point, the current point and the display mode are the state shared
 * between the callbacks, and the meaning of a guide depends on its index in the list.
 */
#include "viewer/transformation/TransformationHelper.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/tools/GizmoManager.h"

#include "manipulation/drag/oxGizmoController.h"
#include "manipulation/gizmo/oxGizmoNode.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4IntrLine3Plane3.h"
#include "platform/wm4/Wm4Math.h"

#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsTextItem>
#include <QtWidgets/QGraphicsView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;

constexpr float kFiveDegrees = float(3.14159265358979323846 / 36.0);
constexpr double kDegreesPerRadian = 57.29577951308232;
// Axis masks hold one bit per axis, bit i for axis index i, so 3 leaves axes 0 and 1 enabled.
constexpr uint8_t kAllAxes = 0xFF;
constexpr uint8_t kAxesXY = 3;
// The dashed style of the axis half toward the negative direction.
constexpr int kDashed = 1;

// The smallest positive parameter at which the line meets one of the planes.
float reach(const Vec3& origin, const Vec3& direction, const std::vector<Wm4::Plane3<float>>& planes)
{
    float best = std::numeric_limits<float>::max();
    const Wm4::Line3<float> line(origin, direction);
    for (const Wm4::Plane3<float>& plane : planes) {
        Wm4::IntrLine3Plane3<float> hit(line, plane);
        if (hit.Find() && hit.GetLineT() > 0.0f)
            best = std::min(best, hit.GetLineT());
    }
    return best;
}

Vec3 normalised(Vec3 v)
{
    v.Normalize();
    return v;
}

// A vector too short to have a direction comes back as (0, 0) instead of being divided by nearly
// zero; updateLabel tests for that result with isNull.
QPointF unit(const QPointF& v)
{
    const double length = std::hypot(v.x(), v.y());
    if (length <= double(Wm4::Math<float>::ZERO_TOLERANCE))
        return QPointF(0.0, 0.0);
    return v / length;
}

} // namespace

// Every link in the chain may be null: without a plug-in manager, GUI, view or scene no label is
// made, and the label methods then do nothing. Without a gizmo manager no listener is installed,
// so no drag callback arrives.
TransformationHelper::TransformationHelper(ViewerApp* controller)
    : QObject(nullptr), mController(controller), mApplication(controller ? controller->getPluginManager() : nullptr)
{
    QGraphicsView* view = mApplication && mApplication->getGUI() ? mApplication->getGUI()->get3DGraphicsView() : nullptr;
    if (QGraphicsScene* scene = view ? view->scene() : nullptr) {
        // The viewer's typeface stands in for the label font of the design.
        QFont font(QStringLiteral("Inter"), 12, 0, false);
        mShadow = new QGraphicsTextItem;
        mShadow->setDefaultTextColor(QColor(0, 0, 0, 255));
        mShadow->setOpacity(0.9);
        mLabel = new QGraphicsTextItem;
        mLabel->setDefaultTextColor(QColor(255, 255, 255, 255));
        // The shadow goes into the scene before the label. Both have the same Z value, and Qt
        // stacks such siblings in insertion order, so reversing the pair would draw the shadow
        // over the text.
        for (QGraphicsTextItem* item : {mShadow.data(), mLabel.data()}) {
            item->setFont(font);
            item->setZValue(1.0);
            item->setVisible(false);
            scene->addItem(item);
        }
    }
    if (GizmoManager* gizmos = mApplication ? mApplication->getGizmoManager() : nullptr)
        gizmos->getGizmoController()->install3DManipulatorMotionListener(this);
    // The guides show only while a drag lasts.
    setHelperShown(false);
}

// The listener is removed first, so that the manipulator keeps no pointer to a dying object. The
// item pointers are null if the scene has already deleted its items, and deleting null does
// nothing. The plug-in manager is held as a raw pointer and has to outlive this object.
TransformationHelper::~TransformationHelper()
{
    if (GizmoManager* gizmos = mApplication ? mApplication->getGizmoManager() : nullptr)
        gizmos->getGizmoController()->uninstall3DManipulatorMotionListener(this);
    delete mLabel.data();
    delete mShadow.data();
    clearGuides();
}

// Looked up at each call and not cached, so null means that there is no renderer or no root at
// this moment. Callers have to test it before use.
ox::oxNode* TransformationHelper::helperRoot() const
{
    const oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    return renderer ? renderer->getHelperRoot() : nullptr;
}

// The list is emptied even when the root is gone, so that no stale line keeps an index that
// setSegment would still accept.
void TransformationHelper::clearGuides()
{
    ox::oxNode* root = helperRoot();
    for (const ox::oxPointer<ox::oxLine>& line : mGuides)
        if (root)
            (void)root->removeChild(line.get());
    mGuides.clear();
}

// Needs a helper root, which setDisplayMode checks before its first call. The order of calls fixes
// the guide's index, so a new guide belongs after the existing ones of its mode.
void TransformationHelper::attachGuide(ox::oxLine* line)
{
    mGuides.emplace_back(line);
    helperRoot()->attachChild(line);
}

void TransformationHelper::setHelperShown(bool shown)
{
    if (ox::oxNode* root = helperRoot()) {
        root->setCullingMode(shown ? ox::oxSpatial::CULLING_BY_BOUND : ox::oxSpatial::CULLING_HIDDEN);
        root->UpdateGS_Flags();
    }
}

// Guides per mode: translate and scale have 0 and 1 for the two axis halves and 2 for the
// displacement; rotate has 0 and 1 for the axis, 2 and 3 for the start and current spokes and 4
// for the arc. Without a helper root the mode is still stored but the list stays empty, which is
// why users of a guide check the list's size first.
void TransformationHelper::setDisplayMode(int mode)
{
    // Asking for the current mode again must change nothing: pickOnAxisPlane does so on every
    // rotation move, and a rebuild there would throw away the placed guides and hide the root in
    // mid-drag.
    if (mode == mDisplayMode)
        return;
    clearGuides();
    mDisplayMode = mode;
    if (!helperRoot())
        return;
    auto segment = [](float width) {
        auto* line = new ox::oxLine(2, 2, true);
        line->setIndex(0, 0);
        line->setIndex(1, 1);
        line->setWidth(width);
        return line;
    };
    ox::oxLine* negative = segment(1.0f);
    ox::oxLine* positive = segment(1.0f);
    attachGuide(negative);
    attachGuide(positive);
    if (mode == Translate || mode == Scale) {
        negative->setDrawMethod(ox::oxLine::DrawMethod(kDashed));
        attachGuide(segment(4.5f));
    } else if (mode == Rotate) {
        negative->setDrawMethod(ox::oxLine::DM_DEFAULT);
        attachGuide(segment(2.5f));
        attachGuide(segment(2.5f));
        auto* arc = new ox::oxLine(uint32_t(kArcVertices));
        for (uint32_t i = 0; i < uint32_t(kArcVertices); ++i)
            arc->setIndex(i, i);
        arc->setWidth(4.5f);
        attachGuide(arc);
    } else {
        // Leaving a drag also forgets its points, so that getStartPoint and getCurrentPoint do not
        // report the last one.
        mStart = mCurrent = Vec3::ZERO;
        setLabelVisible(false);
    }
    // Shown again when a drag starts.
    setHelperShown(false);
}

// An index beyond the list is ignored, which lets the drag callbacks run unchanged when no guides
// could be built. The two updates follow the vertex writes so that they work on the new positions.
void TransformationHelper::setSegment(size_t index, const Vec3& from, const Vec3& to)
{
    if (index >= mGuides.size())
        return;
    ox::oxLine* line = mGuides[index].get();
    line->setVertexPosition(0, from);
    line->setVertexPosition(1, to);
    line->UpdateMS(true, false, -2);
    line->UpdateGS(true);
}

// Uses the plug-in manager without a test. The manipulator's callbacks arrive only if the
// constructor found one along with its gizmo manager; other callers need both as well.
Vec3 TransformationHelper::draggedAxis() const
{
    const GizmoManager* gizmos = mApplication->getGizmoManager();
    return gizmos->getGizmoController()->getPickedWorldAxe(gizmos->getGizmoNode());
}

// Also resets the start and current points to the centre, so a start callback has to call it
// before it sets its own. Without a navigation manager it returns before that and leaves the
// points and guides as they were.
void TransformationHelper::updateAxisGuides(const Vec3& centre, const Vec3& axis, const Wm4::ColorRGB& colour)
{
    KydNavigationManager* navigation = mApplication->getNavigationManager();
    if (!navigation)
        return;
    Vec3 d, u, r;
    navigation->getCameraFrame(d, u, r);
    float rMin = 0.0f, rMax = 0.0f, uMin = 0.0f, uMax = 0.0f, dMin = 0.0f, dMax = 0.0f;
    bool perspective = true;
    navigation->getCameraFrustum(rMin, rMax, uMin, uMax, dMin, dMax, perspective);
    const Vec3 eye = navigation->getCameraPosition();

    // The four side planes, outward normals. A perspective camera's pass
    // through the eye, tilted by the half openings toward the view
    // direction; an orthographic camera's stand at its frustum bounds, so
    // that the guides end at the view's borders there too.
    std::vector<Wm4::Plane3<float>> sides;
    if (perspective && dMin > 0.0f) {
        // With dMin = 1 and rMax = 1 the right opening is 45 degrees and the normal is 0.707 r -
        // 0.707 d. The border point eye + d + r then gives 0.707 - 0.707 = 0 relative to the eye,
        // so it lies on the plane. rMin and uMin are negated because they are negative in a
        // frustum centred on the view direction.
        const float right = std::atan(rMax / dMin), left = std::atan(-rMin / dMin);
        const float top = std::atan(uMax / dMin), bottom = std::atan(-uMin / dMin);
        const Vec3 normals[] = {normalised(r * std::cos(right) - d * std::sin(right)),
                                normalised(-r * std::cos(left) - d * std::sin(left)),
                                normalised(u * std::cos(top) - d * std::sin(top)),
                                normalised(-u * std::cos(bottom) - d * std::sin(bottom))};
        for (const Vec3& n : normals)
            sides.emplace_back(n, n.Dot(eye));
    } else {
        sides.emplace_back(r, r.Dot(eye) + rMax);
        sides.emplace_back(-r, -r.Dot(eye) - rMin);
        sides.emplace_back(u, u.Dot(eye) + uMax);
        sides.emplace_back(-u, -u.Dot(eye) - uMin);
    }
    const std::vector<Wm4::Plane3<float>> far{Wm4::Plane3<float>(d, d.Dot(eye + d * dMax))};
    // Tries the side planes first and the far plane only if none is met, as when the axis runs
    // along an orthographic view direction. If that fails too the length is 0, and the guide
    // shrinks to a point at the centre.
    auto length = [&](const Vec3& direction) {
        float h = reach(centre, direction, sides);
        if (h == std::numeric_limits<float>::max())
            h = reach(centre, direction, far);
        return h == std::numeric_limits<float>::max() ? 0.0f : h;
    };
    // The two halves are measured separately because the centre is seldom in the middle of the
    // view.
    const float forward = length(axis);
    const float backward = length(-axis);
    mStart = mCurrent = centre;
    if (mGuides.size() < 2)
        return;
    mGuides[0]->setColor(colour);
    mGuides[1]->setColor(colour);
    setSegment(0, centre, centre - axis * backward);
    setSegment(1, centre, centre + axis * forward);
}

// Returns false and leaves the output untouched when there is no view or camera, the view has no
// area, or the pick line runs parallel to the plane. The start of a rotation relies on this to
// keep its fallback point.
bool TransformationHelper::pickOnAxisPlane(Vec3& out)
{
    const GizmoManager* gizmos = mApplication->getGizmoManager();
    setDisplayMode(gizmos->getGizmoMode());
    const Vec3 axis = draggedAxis();
    const Vec3 centre = gizmos->getGizmoNode()->getGizmoPosition();
    QGraphicsView* view = mApplication->getGUI() ? mApplication->getGUI()->get3DGraphicsView() : nullptr;
    const oxDMRenderer* renderer = mApplication->getDMRenderer();
    const ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    const ox::oxCameraNode* cameraNode = engine ? engine->getCameraNode() : nullptr;
    const ox::oxCamera* camera = cameraNode ? cameraNode->getCamera() : nullptr;
    if (!view || !camera || view->width() <= 0 || view->height() <= 0)
        return false;
    const QPoint cursor = view->mapFromGlobal(QCursor::pos());
    const float x = float(cursor.x()) / float(view->width());
    // Qt counts y down from the top edge, so it is turned over here: a cursor 200 pixels down a
    // view of 800 gives 1 - 0.25 = 0.75.
    const float y = 1.0f - float(cursor.y()) / float(view->height());
    Vec3 origin, direction;
    if (!camera->getPickRay(x, y, origin, direction))
        return false;
    Wm4::IntrLine3Plane3<float> hit(Wm4::Line3<float>(origin, direction), Wm4::Plane3<float>(axis, axis.Dot(centre)));
    if (!hit.Find())
        return false;
    out = origin + direction * hit.GetLineT();
    return true;
}

// Works from the start and current points, so both have to be up to date before the call. If the
// start point is the centre, the unit vectors become zero and so does the angle.
TransformationHelper::Sweep TransformationHelper::sweep() const
{
    const Vec3 centre = mApplication->getGizmoManager()->getGizmoNode()->getGizmoPosition();
    Sweep s;
    Vec3 u = mStart - centre;
    Vec3 v = mCurrent - centre;
    const float ru = u.Length(), rv = v.Length();
    u.Normalize();
    v.Normalize();
    // The cross product lies in the rotation plane at a right angle to u, so u and n act as x and
    // y axes there, and the sign of the angle follows the direction of the dragged axis.
    Vec3 n = draggedAxis().Cross(u);
    n.Normalize();
    // The result lies between -180 and 180 degrees, so a turn of 190 degrees reads as -170.
    const float theta = std::atan2(n.Dot(v), u.Dot(v));
    s.u = u;
    s.n = n;
    // Rounds to the nearest multiple: 43 degrees is 8.6 steps, which becomes 9 steps or 45
    // degrees. Below 2.5 degrees the result is exactly 0, which updateLabel relies on to hide the
    // label.
    s.angle = std::round(theta / kFiveDegrees) * kFiveDegrees;
    s.radius = 0.8f * std::max(ru, rv);
    return s;
}

// Depends on the start callback having built the guides and set the start point. The node is
// fetched from the gizmo manager, not taken from the argument.
void TransformationHelper::on3DManipulatorMoved(ox::oxGizmoNode*)
{
    const GizmoManager* gizmos = mApplication->getGizmoManager();
    const ox::oxGizmoNode* node = gizmos->getGizmoNode();
    switch (mDisplayMode) {
    case Translate:
    case Scale: {
        if (mDisplayMode == Translate) {
            mCurrent = node->getGizmoPosition();
        } else {
            const float s = node->getScaleReference().X();
            // 10 world units per unit of scale change, toward -axis for a reduction.
            const float b = s >= 1.0f ? s - 1.0f : 1.0f - 1.0f / s;
            mCurrent = mStart + draggedAxis() * (10.0f * b);
        }
        // Only the far end moves; vertex 0 keeps the centre that the start callback gave it.
        if (mGuides.size() > 2) {
            ox::oxLine* line = mGuides[2].get();
            line->setVertexPosition(1, mCurrent);
            line->UpdateMS(true, false, -2);
            line->UpdateGS(true);
        }
        updateLabel();
        break;
    }
    case Rotate: {
        Vec3 picked;
        // A failed pick skips this move, so that the guides and label stay at the last good
        // position.
        if (!pickOnAxisPlane(picked))
            return;
        mCurrent = picked;
        const Vec3 centre = node->getGizmoPosition();
        const Sweep s = sweep();
        Vec3 v = mCurrent - centre;
        v.Normalize();
        setSegment(2, centre, centre + s.u * (1.1f * s.radius));
        // This spoke follows the cursor itself while the arc ends at the snapped angle: with the
        // cursor at 43 degrees, the arc runs on to 45.
        setSegment(3, centre, centre + v * (1.1f * s.radius));
        if (mGuides.size() > 4) {
            ox::oxLine* arc = mGuides[4].get();
            for (uint32_t i = 0; i < uint32_t(kArcVertices); ++i) {
                // Dividing by 31, not 32, makes the last vertex land on the full angle: for 90
                // degrees, vertex 0 lies along u and vertex 31 along n.
                const float a = s.angle * float(i) / float(kArcVertices - 1);
                arc->setVertexPosition(i, centre + s.u * (0.8f * s.radius * std::cos(a)) +
                                              s.n * (0.8f * s.radius * std::sin(a)));
            }
            arc->UpdateMS(true, false, -2);
            arc->UpdateGS(true);
        }
        updateLabel();
        break;
    }
    default: updateLabel(); break;
    }
}

void TransformationHelper::onTranslateManipulatorStart()
{
    GizmoManager* gizmos = mApplication->getGizmoManager();
    // Has to come first, since it creates the lines that are coloured and placed below. It also
    // hides the helper root, which is why the root is shown again only at the end.
    setDisplayMode(gizmos->getGizmoMode());
    ox::oxGizmoController* controller = gizmos->getGizmoController();
    ox::oxGizmoNode* node = gizmos->editGizmoNode();
    const Vec3 axis = controller->getPickedWorldAxe(node);
    const Vec3 centre = node->getGizmoPosition();
    const Wm4::ColorRGB colour = controller->getPickedAxeHighlightColor(node);
    const int index = controller->getPickedAxeIndex(node);
    // The arrows stay only for a drag that is not along one axis.
    node->setEnabledAxis(ox::oxGizmoNode::TRANSLATE, index >= 0 && index <= 2 ? 0 : kAllAxes);
    updateAxisGuides(centre, axis, colour);
    if (mGuides.size() > 2) {
        mGuides[2]->setColor(colour);
        // Collapses the displacement line to a point, from which on3DManipulatorMoved draws out
        // vertex 1.
        setSegment(2, centre, centre);
    }
    setHelperShown(true);
    updateLabel();
}

void TransformationHelper::onScaleManipulatorStart()
{
    // The shared start reads the mode from the gizmo manager, so the same steps build the guides
    // of a scale drag.
    onTranslateManipulatorStart();
}

void TransformationHelper::onRotateManipulatorStart()
{
    GizmoManager* gizmos = mApplication->getGizmoManager();
    setDisplayMode(gizmos->getGizmoMode());
    ox::oxGizmoController* controller = gizmos->getGizmoController();
    ox::oxGizmoNode* node = gizmos->editGizmoNode();
    const int index = controller->getPickedAxeIndex(node);
    // Leaves only the picked axis enabled: index 2 gives the mask 4. An index outside 0 to 2 keeps
    // all the axes.
    node->setEnabledAxis(ox::oxGizmoNode::ROTATE, index >= 0 && index <= 2 ? uint8_t(1u << index) : kAllAxes);
    const Vec3 axis = controller->getPickedWorldAxe(node);
    const Vec3 centre = node->getGizmoPosition();
    const Wm4::ColorRGB colour = controller->getPickedAxeHighlightColor(node);
    updateAxisGuides(centre, axis, colour);
    // Must follow updateAxisGuides, which sets the start point to the centre. If the pick fails
    // the start point stays there, both spokes have no length and the angle stays 0.
    Vec3 start = centre;
    if (pickOnAxisPlane(start))
        mStart = start;
    mCurrent = mStart;
    setSegment(2, centre, mStart);
    setSegment(3, centre, mCurrent);
    if (mGuides.size() > 4) {
        ox::oxLine* arc = mGuides[4].get();
        arc->setColor(colour);
        arc->UpdateMS(true, false, -2);
        arc->UpdateGS(true);
    }
    setHelperShown(true);
    updateLabel();
}

// Undoes the restriction that the start callback put on the handles, for the kind of manipulator
// given. In the view's frame only axes 0 and 1 come back. Switching to None then removes the
// drag's guides and hides the label.
void TransformationHelper::endDrag(int gizmoMode)
{
    GizmoManager* gizmos = mApplication->getGizmoManager();
    const bool viewFrame = gizmos->getGizmoController()->getOrientationReference() == ox::oxGizmoController::VIEW;
    gizmos->editGizmoNode()->setEnabledAxis(ox::oxGizmoNode::GizmoMode(gizmoMode), viewFrame ? kAxesXY : kAllAxes);
    setDisplayMode(None);
}

// The final transformation is not needed here, since the guides and label were following the gizmo
// node during the drag.
void TransformationHelper::onTranslateManipulatorEnd(const ox::oxGenericTransformation<float>&)
{
    endDrag(ox::oxGizmoNode::TRANSLATE);
}

void TransformationHelper::onRotateManipulatorEnd(const ox::oxGenericTransformation<float>&)
{
    endDrag(ox::oxGizmoNode::ROTATE);
}

void TransformationHelper::onScaleManipulatorEnd(const ox::oxGenericTransformation<float>&)
{
    endDrag(ox::oxGizmoNode::SCALE);
}

// The label's text has to be set first, because its size decides the offset. The direction should
// be a unit vector or zero; zero centres the label on the anchor.
void TransformationHelper::placeLabel(const QPointF& anchor, const QPointF& direction, float spread)
{
    if (!mLabel)
        return;
    const QRectF box = mLabel->boundingRect();
    const double w = box.width(), h = box.height();
    // The larger of the two sums equals |w dx| + |h dy|. A 60 by 20 label pushed along (1, 0) with
    // spread 1 has its centre 60 pixels from the anchor, so its near edge clears the anchor by 30.
    // Straight down the offset is 20 and the gap 10.
    const double m = double(spread) * std::max(std::fabs(w * direction.x() + h * direction.y()),
                                               std::fabs(w * direction.x() - h * direction.y()));
    setLabelPos(anchor + m * direction - QPointF(box.x() + w / 2.0, box.y() + h / 2.0));
}

void TransformationHelper::updateLabel()
{
    if (mDisplayMode >= Hidden) {
        setLabelVisible(false);
        return;
    }
    const Vec3 axis = draggedAxis();
    if (mDisplayMode == Rotate) {
        const Vec3 centre = mApplication->getGizmoManager()->getGizmoNode()->getGizmoPosition();
        const Sweep s = sweep();
        setLabelVisible(s.angle != 0.0f);
        if (s.angle == 0.0f)
            return;
        // The 'g' format keeps six significant digits, which drops the rounding left by the
        // conversion from radians, so 45 degrees reads "45".
        setLabelText(QStringLiteral("%1 °").arg(QString::number(double(s.angle) * kDegreesPerRadian, 'g')));
        // The anchor is the middle of the swept angle. Its radius lies between the arc at 0.8 and
        // the spoke ends at 1.1 times the sweep's radius.
        const Vec3 middle =
            centre + s.u * (s.radius * std::cos(s.angle / 2.0f)) + s.n * (s.radius * std::sin(s.angle / 2.0f));
        QPointF b, g;
        // If a point cannot be projected the label keeps its earlier position, though its text is
        // already new.
        if (!mApplication->projectToScreen(middle, b) || !mApplication->projectToScreen(centre, g))
            return;
        placeLabel(b, unit(b - g), 0.75f);
        return;
    }
    QString text;
    if (mDisplayMode == Translate) {
        // Measures only the part of the drag along the axis, and is negative for a drag against
        // it.
        const float b = (mCurrent - mStart).Dot(axis);
        // A drag back to its start leaves rounding, not a distance: a label
        // that would read zero in the display unit says nothing.
        const double shown = double(mApplication->ConvertUnits(b, mApplication->getSceneUnits(), mApplication->getAppUnits()));
        // With two decimals, 0.004 becomes 0.4 and rounds to 0, so the label hides; 0.006 becomes
        // 0.6, rounds to 1 and is shown.
        const bool moved = std::round(std::fabs(shown) * std::pow(10.0, int(mApplication->getAppUnitsNbDecimals()))) >= 1.0;
        setLabelVisible(moved);
        if (moved)
            text = mApplication->getSceneUnitsString(b, true);
    } else {
        const float s = mApplication->getGizmoManager()->getGizmoNode()->getScaleReference().X();
        setLabelVisible(s != 1.0f);
        if (s != 1.0f)
            text = QString::number(double(s), 'f', 2);
    }
    if (text.isEmpty())
        return;
    setLabelText(text);
    QPointF start, end;
    QGraphicsView* view = mApplication->getGUI() ? mApplication->getGUI()->get3DGraphicsView() : nullptr;
    if (!view || !mApplication->projectToScreen(mStart, start) || !mApplication->projectToScreen(mCurrent, end))
        return;
    // A drag straight into the view projects both ends to one pixel and has no screen direction,
    // so a horizontal one is assumed and the label goes above or below.
    QPointF along = unit(end - start);
    if (along.isNull())
        along = QPointF(1.0, 0.0);
    // Toward the view's centre from the start point's quarter.
    const QPointF toCentre(start.x() * 2.0 / view->width() - 1.0 < 0.0 ? 1.0 : -1.0,
                           start.y() * 2.0 / view->height() - 1.0 < 0.0 ? 1.0 : -1.0);
    // One of the two perpendiculars is chosen by its sign against the centre direction. For a
    // rightward drag in the upper left quarter, side starts as (0, -1), which is up on the screen;
    // its product with (1, 1) is -1, so it flips to (0, 1) and the label sits below the line.
    QPointF side(along.y(), -along.x());
    if (side.x() * toCentre.x() + side.y() * toCentre.y() < 0.0)
        side = -side;
    placeLabel((start + end) / 2.0, side, 1.0f);
}

void TransformationHelper::setLabelText(const QString& text)
{
    for (QGraphicsTextItem* item : {mLabel.data(), mShadow.data()})
        if (item)
            item->setPlainText(text);
}

// Text, position and visibility go to both items together, or the shadow would separate from its
// label. The shadow sits one unit right and down.
void TransformationHelper::setLabelPos(const QPointF& position)
{
    if (mLabel)
        mLabel->setPos(position);
    if (mShadow)
        mShadow->setPos(position + QPointF(1.0, 1.0));
}

void TransformationHelper::setLabelVisible(bool visible)
{
    for (QGraphicsTextItem* item : {mLabel.data(), mShadow.data()})
        if (item)
            item->setVisible(visible);
}

} // namespace kyd
