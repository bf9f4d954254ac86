// The handles of the cut planes over the running viewer's 3D view: their
// outlines under perspective and orthographic cameras, the cut of a box's
// handles, the near plane, moving and turning by dragging, clicks, the
// plane's menu, double clicks, the guide lines and the handles' lifetime.

#include "kydCutPlaneToolFixture.h"

#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "manipulation/gizmo/oxGizmoNode.h"
#include "scenegraph/nodes/oxCutPlane.h"

#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsPolygonItem>
#include <QtWidgets/QUndoStack>

#include <algorithm>
#include <cmath>
#include <map>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Vec4 = Wm4::Vector4<float>;
using Mat3 = Wm4::Matrix3<float>;

// Radians in one degree. The tests below multiply by it to build a rotation and divide by it to
// report an angle.
constexpr double kHandleDegree = M_PI / 180.0;

// Counts what reaches the 3D view's own handler.
class HandleEventCounter : public QObject {
public:
    // Returning false hands the event on to the watched object, so counting it changes nothing
    // that a test then observes.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove)
            ++counts[event->type()];
        return false;
    }
    // Keyed by QEvent::Type. Reading a type that did not come inserts a zero through operator[],
    // so a test can compare a missing event with 0 directly.
    std::map<int, int> counts;
};

// Takes the mean of the corners: (0, 0), (4, 0), (4, 2) and (0, 2) sum to (8, 4) and give (2, 1).
// An empty polygon gives (0, 0) instead of dividing by zero.
QPointF handleCentre(const QPolygonF& polygon)
{
    QPointF sum(0, 0);
    for (const QPointF& point : polygon)
        sum += point;
    return polygon.isEmpty() ? sum : sum / qreal(polygon.size());
}

// The angle of the turn from one orientation to the other, in degrees.
double handleTurnDegrees(const Mat3& from, const Mat3& to)
{
    // The rotation that takes "from" into "to". The trace of a rotation matrix is 1 + 2
    // cos(angle), which the next line solves: a 30 degree turn has the trace 2.732, and (2.732 -
    // 1) / 2 = 0.866 is the cosine of 30.
    const Mat3 turn = to.TimesTranspose(from);
    // Rounding in the float matrices can push the value just past 1 for two equal orientations,
    // where acos would give NaN. The result lies between 0 and 180 and has no sign, so the
    // direction of a turn needs a check of its own.
    const double cosine = std::clamp((double(turn[0][0]) + turn[1][1] + turn[2][2] - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(cosine) / kHandleDegree;
}

class GuiCutPlaneHandles : public CutPlaneToolTest {
protected:
    // Makes the plane through the manager, without the panel's buttons. The tests rely on a new
    // plane becoming the selected one, so the order in which they make planes decides which is
    // selected at the start.
    CutPlaneId makePlane(CutPlaneType type, const Vec3& origin, const Mat3& orientation,
                         const Vec3& extent = Vec3(5.0f, 5.0f, 5.0f))
    {
        const CutPlaneId id = planes->acquireNextCutPlaneId();
        planes->createCutPlaneWithGivenId(id, origin, type, orientation, extent);
        return id;
    }
    // The world point under a view pixel on a plane, as the handles pick it.
    bool hit(const QPointF& pixel, const Vec3& point, const Vec3& normal, Vec3& out)
    {
        // The ray goes through a whole pixel, so the point found can differ a little from the one
        // that was projected. The turning test measures its mouse angle from such points for that
        // reason.
        const QPoint rounded = pixel.toPoint();
        Vec3 origin;
        Vec3 direction;
        // The half pixel aims at the pixel's middle, and y is flipped because rows count from the
        // top while the ray's coordinate counts from the bottom. In a view 600 high, row 0 gives
        // 599.5 / 600 and row 599 gives 0.5 / 600.
        if (!camera().getPickRay((float(rounded.x()) + 0.5f) / float(view().width()),
                                 (float(view().height() - rounded.y()) - 0.5f) / float(view().height()), origin,
                                 direction))
            return false;
        const float denominator = normal.Dot(direction);
        // A ray that runs along the plane has no single crossing, and the division below would
        // blow up.
        if (std::fabs(denominator) < 1e-6f)
            return false;
        // Solves normal.(origin + t * direction - point) = 0 for t. With the eye at z = 20 looking
        // down -Z at the plane z = 0, t is (0 - 20) / -1 = 20.
        out = origin + direction * (normal.Dot(point - origin) / denominator);
        return true;
    }
    // k follows the order of the object's cut planes. A single plane has just handle 0, a box has
    // handles 0 to 5.
    QPolygonF outline(CutPlaneId id, size_t k = 0) { return handle(id, k).polygon(); }
};

TEST_F(GuiCutPlaneHandles, AGrabShowsA95PixelSquareOnTheOriginWhiteWhenSelected)
{
    // The plane faces the camera: its normal is the world Z axis.
    const Vec3 origin(1.0f, -2.0f, 0.0f);
    // Made first, so that the plane under test is the later one and ends up selected. That gives
    // one white and one black outline to compare.
    const CutPlaneId other = makePlane(CUTPLANE_SINGLE, Vec3(30, 0, 0), CutPlaneManager::AlignXTo(Vec3::UNIT_Z));
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE, origin, CutPlaneManager::AlignXTo(Vec3::UNIT_Z));
    ASSERT_EQ(planes->getSelectedId(), id);
    struct Row {
        const char* name;
        bool perspective;
        float distance;
        float size;
    };
    // Each pair varies one thing: the perspective rows move the camera from 20 to 90 away, the
    // orthographic rows change the size from 8 to 40 at one distance. The square has to keep its
    // pixel size through both, so its world size must follow the camera.
    const Row rows[] = {
        {"perspective near", true, 20.0f, 40.0f},
        {"perspective far", true, 90.0f, 40.0f},
        {"orthographic zoomed in", false, 20.0f, 8.0f},
        {"orthographic zoomed out", false, 20.0f, 40.0f},
    };
    for (const Row& row : rows) {
        setCamera(Vec3(0.0f, 0.0f, row.distance), Vec3(0.0f, 0.0f, -1.0f), row.perspective, row.size);
        // Outlines are read after a frame has run with the new camera. Without it they could still
        // belong to the row before.
        frame();
        const QPolygonF square = outline(id);
        ASSERT_EQ(square.size(), 4) << row.name;
        const QRectF bounds = square.boundingRect();
        EXPECT_NEAR(bounds.width(), 95.0, 1.0) << row.name;
        EXPECT_NEAR(bounds.height(), 95.0, 1.0) << row.name;
        const QPointF centre = project(origin);
        EXPECT_NEAR(bounds.center().x(), centre.x(), 1.0) << row.name;
        EXPECT_NEAR(bounds.center().y(), centre.y(), 1.0) << row.name;
        EXPECT_TRUE(handle(id).isVisible()) << row.name;
    }
    EXPECT_EQ(handle(id).pen().color(), QColor(Qt::white));
    EXPECT_EQ(handle(other).pen().color(), QColor(Qt::black));
    // No frame runs between this call and the two checks, so the pens have to change with the
    // selection itself and not at the next redraw.
    planes->setSelectedCutPlane(other, true);
    EXPECT_EQ(handle(id).pen().color(), QColor(Qt::black));
    EXPECT_EQ(handle(other).pen().color(), QColor(Qt::white));

    planes->setRenderable(id, false);
    frame();
    EXPECT_FALSE(handle(id).isVisible()) << "a plane not drawn has no handle";
}

TEST_F(GuiCutPlaneHandles, ABoxsHandlesAreEachSquareCutByTheOtherFivePlanes)
{
    // A tilt about an oblique axis keeps the box's faces off the world axes, so mixed up rows and
    // columns or a wrong sign would show as wrong corners.
    Mat3 oblique;
    Vec3 axis(1.0f, 2.0f, 0.5f);
    axis.Normalize();
    oblique.FromAxisAngle(axis, 0.6f);
    // Small enough that each 95 pixel square reaches past its neighbours.
    const CutPlaneId id = makePlane(CUTPLANE_BOXING, Vec3(0.5f, 0.0f, 0.0f), oblique, Vec3(0.4f, 0.4f, 0.4f));
    setCamera(Vec3(6.0f, 4.0f, 12.0f), Vec3(-6.0f, -4.0f, -12.0f), true, 40.0f);
    frame();
    const CutPlaneObject& box = object(id);
    ASSERT_EQ(box.getCutPlanes().size(), 6u);
    ASSERT_EQ(handles->getHandles(id).size(), 6u);
    // Counts the handles that really lost their corners. Without it the comparison could pass on a
    // box so large that no square is cut at all.
    int cutHandles = 0;
    for (size_t k = 0; k < 6; ++k) {
        const auto& world = box.getCutPlanes()[k]->getWorldTransform();
        const Mat3 R = world.GetRotate();
        const Vec3 T = world.GetTranslate();
        // Half the side of the square in world units: the gizmo scale is the world length that
        // covers 95 pixels at the plane's centre T.
        const double s = 0.5 * ox::oxGizmoNode::ComputeGizmoScale(&camera(), T, 95.0f, view().height());
        struct P {
            double v[3];
        };
        std::vector<P> polygon;
        // Column 0 of the rotation is the plane's normal, columns 1 and 2 span its surface. The
        // corners go round in order, and the start and direction matter because the result is
        // compared with the shown outline index by index.
        for (const auto& [a, b] : {std::pair{1, 1}, std::pair{1, -1}, std::pair{-1, -1}, std::pair{-1, 1}}) {
            P p;
            for (int i = 0; i < 3; ++i)
                p.v[i] = double(T[i]) + a * s * R.GetColumn(1)[i] + b * s * R.GetColumn(2)[i];
            polygon.push_back(p);
        }
        // Cuts the square by one plane after another, each pass working on what the last one left.
        // It stops early once fewer than three corners remain, as nothing is left to cut.
        for (size_t j = 0; j < 6 && polygon.size() >= 3; ++j) {
            if (j == k)
                continue;
            // The test below keeps the side where the equation is positive. The equations of a box
            // that is not grouped are negated first so that the kept side is positive for it too.
            Vec4 e = box.getCutPlanes()[j]->getPlaneEquation();
            if (!box.isGrouped())
                e = -e;
            std::vector<P> kept;
            auto value = [&](const P& p) { return e[0] * p.v[0] + e[1] * p.v[1] + e[2] * p.v[2] + double(e[3]); };
            for (size_t i = 0; i < polygon.size(); ++i) {
                // The corner before i, wrapping round at the start. Adding the size first keeps
                // the unsigned index from dropping below zero: for i = 0 of 4 corners, (0 + 4 - 1)
                // % 4 = 3.
                const P& p = polygon[(i + polygon.size() - 1) % polygon.size()];
                const P& c = polygon[i];
                const double vp = value(p);
                const double vc = value(c);
                // The edge from p to c changes sides here. A value of exactly 0 counts as outside,
                // so one of the two is above 0 and the other is not, and vp - vc below cannot be
                // zero.
                if ((vc > 0) != (vp > 0)) {
                    P x;
                    // The crossing is nearer to the corner with the smaller value. With vp = 3 and
                    // vc = -1 it is (3c + p) / 4, three quarters of the way from p to c.
                    for (int a = 0; a < 3; ++a)
                        x.v[a] = (c.v[a] * vp - p.v[a] * vc) / (vp - vc);
                    // The crossing goes in before the corner itself, which keeps the corners in
                    // order round the outline.
                    kept.push_back(x);
                }
                if (vc > 0)
                    kept.push_back(c);
            }
            polygon = kept;
        }
        // One or two corners left over enclose nothing, so the handle is then expected to have an
        // empty outline.
        if (polygon.size() < 3)
            polygon.clear();

        const QPolygonF shown = outline(id, k);
        ASSERT_EQ(size_t(shown.size()), polygon.size()) << "handle " << k;
        double reach = 0.0;
        for (const P& p : polygon)
            reach = std::max(reach, std::hypot(p.v[0] - T[0], p.v[1] - T[1], p.v[2] - T[2]));
        // An uncut square reaches s times the root of 2 from its centre, so for s = 1 the limit is
        // about 1.40 against 1.41. Falling below it means that all four original corners are gone;
        // the one per cent leaves room for rounding.
        cutHandles += reach < 0.99 * s * std::sqrt(2.0) ? 1 : 0;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const QPointF expected = project(Vec3(float(polygon[i].v[0]), float(polygon[i].v[1]), float(polygon[i].v[2])));
            EXPECT_NEAR(shown[int(i)].x(), expected.x(), 0.05) << "handle " << k << " corner " << i;
            EXPECT_NEAR(shown[int(i)].y(), expected.y(), 0.05) << "handle " << k << " corner " << i;
        }
    }
    EXPECT_EQ(cutHandles, 6) << "the squares reach past the box";
}

// The corners of a box as its planes meet, each with the three planes it
// lies on, found from the plane equations alone.
struct BoxCorner {
    Vec3 point;
    // Indices into the box's cut planes, one from each pair of opposite planes.
    int planes[3];
};
std::vector<BoxCorner> boxCorners(const CutPlaneObject& box)
{
    std::vector<BoxCorner> corners;
    const auto& planes = box.getCutPlanes();
    // The three bits of the choice pick one plane from each pair, which gives the eight corners.
    // This relies on planes k and k + 3 being opposite. Choice 5 is binary 101, so pairs 0 and 2
    // take their second plane and the corner lies on planes 3, 1 and 5.
    for (int choice = 0; choice < 8; ++choice) {
        BoxCorner corner{};
        Mat3 normals;
        Vec3 offsets;
        for (int pair = 0; pair < 3; ++pair) {
            const int k = pair + ((choice >> pair) & 1 ? 3 : 0);
            corner.planes[pair] = k;
            const Vec4 e = planes[size_t(k)]->getPlaneEquation();
            for (int c = 0; c < 3; ++c)
                normals[pair][c] = e[c];
            // A point on the plane satisfies n.x + e[3] = 0, so n.x = -e[3]. An equation with all
            // signs flipped describes the same plane and leads to the same corner, so grouping
            // needs no care here.
            offsets[pair] = -e[3];
        }
        // The normals are the rows of the matrix, so this solves the three plane equations
        // together for the one point they share.
        corner.point = normals.Inverse() * offsets;
        corners.push_back(corner);
    }
    return corners;
}

TEST_F(GuiCutPlaneHandles, ABoxIsDrawnWholeWhereItsExtentsPutItAndLetsTheMouseThrough)
{
    Mat3 oblique;
    Vec3 axis(1.0f, 2.0f, 0.5f);
    axis.Normalize();
    oblique.FromAxisAngle(axis, 0.6f);
    const CutPlaneId id = makePlane(CUTPLANE_BOXING, Vec3(0.5f, 0.0f, 0.0f), oblique, Vec3(2.0f, 3.0f, 4.0f));
    setCamera(Vec3(30.0f, 20.0f, 60.0f), Vec3(-30.0f, -20.0f, -60.0f), true, 40.0f);
    // The first extent is the one the box was made with. The others stretch it along one axis and
    // then flatten it along another, so an outline kept from an earlier extent would miss the new
    // corners.
    for (const Vec3& extent : {Vec3(2.0f, 3.0f, 4.0f), Vec3(15.0f, 3.0f, 4.0f), Vec3(15.0f, 0.5f, 9.0f)}) {
        planes->editCutPlaneObject(id)->setExtent(extent);
        frame();
        const CutPlaneObject& box = object(id);
        const std::vector<QGraphicsPolygonItem*> faces = handles->getBoxOutline(id);
        ASSERT_EQ(faces.size(), 6u);
        const std::vector<BoxCorner> corners = boxCorners(box);
        for (int k = 0; k < 6; ++k) {
            const QPolygonF shown = faces[size_t(k)]->polygon();
            EXPECT_TRUE(faces[size_t(k)]->isVisible());
            // A graphics item that accepts no button is passed over by mouse presses, so the
            // outline, which covers much of the view, does not block what lies under it.
            EXPECT_EQ(faces[size_t(k)]->acceptedMouseButtons(), Qt::NoButton);
            EXPECT_EQ(shown.size(), 4) << "extent " << extent.X() << " face " << k;
            for (const BoxCorner& corner : corners) {
                // Four of the eight corners lie on face k. The others belong to the opposite face
                // and are not looked for.
                if (std::find(std::begin(corner.planes), std::end(corner.planes), k) == std::end(corner.planes))
                    continue;
                const QPointF expected = project(corner.point);
                // Searches for the closest shown point, so the test does not depend on where the
                // face's polygon starts or which way round it runs.
                double nearest = 1e9;
                for (const QPointF& point : shown)
                    nearest = std::min(nearest, std::hypot(point.x() - expected.x(), point.y() - expected.y()));
                EXPECT_LT(nearest, 0.5) << "extent " << extent.X() << " face " << k << ": a corner of the box";
            }
        }
    }
    EXPECT_TRUE(handles->getBoxOutline(makePlane(CUTPLANE_SINGLE, Vec3::ZERO, Mat3::IDENTITY)).empty());
    planes->setRenderable(id, false);
    frame();
    EXPECT_FALSE(handles->getBoxOutline(id).front()->isVisible()) << "a box not drawn has no outline";
    planes->removeCutPlane(id);
    EXPECT_TRUE(handles->getBoxOutline(id).empty());
}

TEST_F(GuiCutPlaneHandles, WithTheCameraInsideABoxNothingBehindTheEyeIsDrawn)
{
    // The box is centred on the eye, so one face lies ahead, one behind and four beside it.
    const CutPlaneId id = makePlane(CUTPLANE_BOXING, Vec3::ZERO, Mat3::IDENTITY, Vec3(5.0f, 5.0f, 5.0f));
    setCamera(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, -1.0f), true, 60.0f);
    frame();
    const CutPlaneObject& box = object(id);
    int behind = 0;
    for (size_t k = 0; k < box.getCutPlanes().size(); ++k) {
        const Vec3 T = box.getCutPlanes()[k]->getWorldTransform().GetTranslate();
        const QPolygonF shown = outline(id, k);
        // The camera looks down -Z, so a positive Z is behind the eye. The four faces at the sides
        // have their centres at Z = 0 and are not counted.
        if (T.Z() > 0.0f) {
            ++behind;
            EXPECT_TRUE(shown.isEmpty()) << "handle " << k << " lies behind the eye";
        }
        // Checks the world corners as well as the drawn outline, because a point behind the eye
        // can still project to a plausible pixel. With the eye at the origin, a corner's depth is
        // its Z negated; the limit a hair under 0.1 allows for rounding.
        for (const Vec3& corner : CutPlaneGraphicsManager::HandleCorners(
                 box, int(k), 0.5f * ox::oxGizmoNode::ComputeGizmoScale(&camera(), T, 95.0f, view().height()),
                 &camera()))
            EXPECT_LT(corner.Z(), -0.0999f) << "handle " << k << ": every corner beyond the near plane";
    }
    EXPECT_EQ(behind, 1);
}

TEST_F(GuiCutPlaneHandles, DraggingTheMiddleMovesAlongTheNormalOnlyAndIsOneUndoStep)
{
    const Vec3 origin(0.0f, 1.0f, 0.0f);
    // With the identity orientation the normal is the world X axis, so a correct move changes X
    // and leaves Y and Z as they were.
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE, origin, Mat3::IDENTITY);
    setCamera(Vec3(14.0f, 9.0f, 20.0f), Vec3(-14.0f, -8.0f, -20.0f), true, 40.0f);
    // Right, down to the left and nearly straight up on the screen. Whichever way the mouse goes,
    // the part of the motion off the normal has to be dropped.
    const QPointF directions[] = {QPointF(60, 10), QPointF(-30, 45), QPointF(5, -70)};
    for (const QPointF& direction : directions) {
        frame();
        // Read anew in each round, since the redo at the end leaves the plane where the last drag
        // put it.
        const Vec3 before = object(id).getPositionWorld();
        const Mat3 turnBefore = object(id).getOrientationWorld();
        const QPointF centre = handleCentre(outline(id));
        const int steps = stack().count();
        // Two moves between press and release, which still have to end up as a single undo step.
        drag({centre, centre + direction * 0.5, centre + direction});
        EXPECT_TRUE(handle(id).isTranslating());
        const Vec3 after = object(id).getPositionWorld();
        EXPECT_GT(std::fabs(after.X() - before.X()), 0.05f) << "moved along X";
        EXPECT_NEAR(after.Y(), before.Y(), 1e-5f);
        EXPECT_NEAR(after.Z(), before.Z(), 1e-5f);
        EXPECT_EQ(object(id).getOrientationWorld(), turnBefore);
        ASSERT_EQ(stack().count(), steps + 1);
        EXPECT_EQ(stack().text(stack().count() - 1), QStringLiteral("transform a cut plane"));
        stack().undo();
        EXPECT_EQ(object(id).getPositionWorld(), before) << "undo restores the press placement";
        stack().redo();
        EXPECT_EQ(object(id).getPositionWorld(), after);
    }
}

TEST_F(GuiCutPlaneHandles, TurningTheBorderSnapsToFifteenDegreesUnlessAltIsHeld)
{
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE, Vec3::ZERO, Mat3::IDENTITY);
    setCamera(Vec3(20.0f, 8.0f, 3.0f), Vec3(-20.0f, -8.0f, -3.0f), true, 40.0f);
    struct Row {
        const char* name;
        double mouseDegrees;
        bool alt;
        // A negative value stands for no fixed angle: the plane must then turn exactly as far as
        // the mouse did.
        double turnDegrees;
    };
    const Row rows[] = {
        {"7 degrees", 7.0, false, 0.0},
        {"8 degrees", 8.0, false, 15.0},
        {"22 degrees", 22.0, false, 30.0},
        {"free with Alt", 8.0, true, -1.0},
    };
    for (const Row& row : rows) {
        frame();
        const QPolygonF square = outline(id);
        ASSERT_EQ(square.size(), 4);
        const QPointF centre = handleCentre(square);
        // The middle of one edge, pulled in to 92 per cent of the way from the centre. It is still
        // on the handle but far enough out to turn the plane instead of moving it.
        const QPointF border = centre + ((square[3] + square[0]) / 2.0 - centre) * 0.92;
        // Hovering decides between moving and turning and sets the rotation axis, so both are read
        // after it and before the press.
        hover(border);
        ASSERT_FALSE(handle(id).isTranslating()) << row.name;
        const Vec3 axis = handle(id).getRotationAxis();
        const Vec3 T = object(id).getPositionWorld();
        Vec3 pressed;
        ASSERT_TRUE(hit(border, T, axis, pressed)) << row.name;
        // The mouse goes where the pressed point lands after the turn, four
        // times further out, so that pixel rounding hardly moves the angle.
        Mat3 turn;
        turn.FromAxisAngle(axis, float(row.mouseDegrees * kHandleDegree));
        const QPointF target = project(T + turn * (pressed - T) * 4.0f);
        Vec3 reached;
        // Picks the target again through its whole pixel, so that the angle below is the one the
        // handle will see and not the one asked for.
        ASSERT_TRUE(hit(target, T, axis, reached)) << row.name;
        Vec3 e0 = pressed - T;
        Vec3 e1 = reached - T;
        e0.Normalize();
        e1.Normalize();
        // The signed angle from e0 to e1 about the axis: the cross product along the axis gives
        // the sine, the dot product the cosine. Unlike acos it keeps the direction, which the last
        // check of this loop needs.
        const double mouseTurn = std::atan2(double(axis.Dot(e0.Cross(e1))), double(e0.Dot(e1))) / kHandleDegree;
        // With at most 0.3 degrees of error, 7 stays below 7.5 and 8 stays above it, so rounding
        // cannot carry either row over the middle of a 15 degree step.
        ASSERT_NEAR(mouseTurn, row.mouseDegrees, 0.3) << row.name;

        const Mat3 before = object(id).getOrientationWorld();
        const int steps = stack().count();
        mouse(QEvent::MouseButtonPress, border, Qt::LeftButton, Qt::LeftButton, row.alt ? Qt::AltModifier : Qt::NoModifier);
        mouse(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton, row.alt ? Qt::AltModifier : Qt::NoModifier);
        mouse(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton, row.alt ? Qt::AltModifier : Qt::NoModifier);
        const Mat3 after = object(id).getOrientationWorld();
        const double expected = row.turnDegrees < 0.0 ? std::fabs(mouseTurn) : row.turnDegrees;
        EXPECT_NEAR(handleTurnDegrees(before, after), expected, row.alt ? 0.05 : 0.01) << row.name;
        EXPECT_NEAR(object(id).getPositionWorld().Length(), 0.0f, 1e-5f) << row.name << ": turned about its origin";
        // A drag that leaves the orientation unchanged, as in the 7 degree row, must not add an
        // empty undo step.
        EXPECT_EQ(stack().count(), steps + (expected > 0.0 ? 1 : 0)) << row.name;
        // A zero turn has no meaningful axis, so the direction is compared just for rows that
        // turned.
        if (expected > 0.0) {
            // The plane turned the way the mouse did.
            const Mat3 step = after.TimesTranspose(before);
            Vec3 stepAxis;
            float stepAngle = 0.0f;
            step.ToAxisAngle(stepAxis, stepAngle);
            // The product is positive when both turns have the same sign about the axis, whichever
            // sign that is.
            EXPECT_GT(double(stepAxis.Dot(axis)) * mouseTurn, 0.0) << row.name;
        }
    }
}

TEST_F(GuiCutPlaneHandles, AClickSelectsASecondDeselectsAndASmallMoveIsUndone)
{
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE, Vec3::ZERO, CutPlaneManager::AlignXTo(Vec3::UNIT_Z));
    const CutPlaneId newer = makePlane(CUTPLANE_SINGLE, Vec3(30, 0, 0), CutPlaneManager::AlignXTo(Vec3::UNIT_Z));
    ASSERT_EQ(planes->getSelectedId(), newer);
    setCamera(Vec3(0.0f, 3.0f, 20.0f), Vec3(0.0f, -3.0f, -20.0f), true, 40.0f);
    frame();
    const QPointF centre = handleCentre(outline(id));
    const int steps = stack().count();
    // One point means a press and a release without a move between them, which is a plain click.
    drag({centre});
    EXPECT_EQ(planes->getSelectedId(), id);
    EXPECT_EQ(panel->getEditingCutPlane(), &object(id)) << "the panel follows";
    frame();

    const Vec3 before = object(id).getPositionWorld();
    // The mouse ends 3 pixels right and 2 down, about 3.6 pixels away. That still counts as a
    // click, so it toggles the selection, puts the plane back and adds no undo step.
    drag({centre, centre + QPointF(2, 1), centre + QPointF(3, 2)});
    EXPECT_EQ(planes->getSelectedId(), 0) << "a second click deselects";
    EXPECT_EQ(object(id).getPositionWorld(), before) << "the small move is undone";
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(GuiCutPlaneHandles, RightClickOpensTheMenuAndDoubleClickScrollsTheTree)
{
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE, Vec3::ZERO, CutPlaneManager::AlignXTo(Vec3::UNIT_Z));
    const CutPlaneId newer = makePlane(CUTPLANE_SINGLE, Vec3(30, 0, 0), CutPlaneManager::AlignXTo(Vec3::UNIT_Z));
    setCamera(Vec3(0.0f, 0.0f, 20.0f), Vec3(0.0f, 0.0f, -1.0f), true, 40.0f);
    frame();
    const QPointF centre = handleCentre(outline(id));
    HandleEventCounter counter;
    // The handler that receives what the handles let through, so the counter sees just the events
    // they did not keep.
    auto* background = static_cast<QObject*>(view().getBackgroundEventHandler());
    ASSERT_NE(background, nullptr);
    background->installEventFilter(&counter);

    EXPECT_TRUE(answerPopup([&] {
        mouse(QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, centre, Qt::RightButton, Qt::NoButton);
    })) << "the plane's menu";
    EXPECT_EQ(counter.counts[QEvent::MouseButtonRelease], 0) << "the 3D view gets no release";
    EXPECT_EQ(planes->getSelectedId(), newer);

    // Enough rows in a short tree for it to scroll.
    for (int i = 0; i < 12; ++i)
        (void)makePlane(CUTPLANE_SINGLE, Vec3(60.0f, float(i), 0.0f), Mat3::IDENTITY);
    // Each plane made above took the selection, so it is given back to the newer plane. The click
    // below then has to select the first one itself.
    planes->setSelectedCutPlane(newer, true);
    SceneGraphTreeWidget* tree = app().getMainWidget()->getSceneGraphTreeWidget();
    ASSERT_NE(tree, nullptr);
    tree->setFixedHeight(120);
    tree->show();
    QApplication::processEvents();
    tree->scrollToCutPlane(id);
    // The first plane is the third row: under the two headers.
    const SceneGraphTreeWidget::RowPosition expected = tree->getFirstRow();
    EXPECT_EQ(expected, (SceneGraphTreeWidget::RowPosition{oxDMInstanceId(), 0}));
    // Scrolls away from the plane, and the next line proves that the tree really moved. Otherwise
    // the final check could pass without the double click doing anything.
    tree->setFirstRow({oxDMInstanceId(), 8});
    ASSERT_NE(tree->getFirstRow(), expected);
    counter.counts.clear();
    // The order in which Qt delivers a double click: the second press arrives as
    // MouseButtonDblClick. The first click selects the plane, and the second must not deselect it
    // as a separate click would.
    mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    background->removeEventFilter(&counter);
    EXPECT_EQ(planes->getSelectedId(), id);
    EXPECT_EQ(tree->getFirstRow(), expected) << "the tree scrolled to the plane";
    EXPECT_EQ(counter.counts[QEvent::MouseButtonDblClick], 1) << "the double click reaches the 3D view";
}

TEST_F(GuiCutPlaneHandles, GuideLinesShowOnlyWhileDragging)
{
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE, Vec3::ZERO, Mat3::IDENTITY);
    setCamera(Vec3(14.0f, 9.0f, 20.0f), Vec3(-14.0f, -8.0f, -20.0f), true, 40.0f);
    // The guide runs the model's radius either way from the plane.
    ox::oxBoundingVolume model;
    model.setCenter(Vec3::ZERO);
    (void)model.setBoxExtent(Vec3(4.0f, 4.0f, 4.0f));
    app().getDMRenderer()->getModelRoot()->setWorldBound(model);
    frame();
    QGraphicsLineItem* a = handles->getGuideLineA();
    QGraphicsLineItem* b = handles->getGuideLineB();
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());

    const QPointF centre = handleCentre(outline(id));
    hover(centre);
    mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    frame();
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(a->pen().color(), QColor(30, 192, 30));
    const QPointF origin = project(object(id).getPositionWorld());
    const QLineF line = b->line();
    EXPECT_NEAR(line.p2().x(), origin.x(), 0.5);
    EXPECT_NEAR(line.p2().y(), origin.y(), 0.5);
    const QPointF end = line.p1();
    // The distance from the line's end to the nearest of the view's four edges.
    const double border = std::min({std::fabs(end.x()), std::fabs(end.x() - view().width()), std::fabs(end.y()),
                                    std::fabs(end.y() - view().height())});
    EXPECT_LT(border, 0.5) << "the line reaches the view's border";
    // The line runs along the plane's projected normal.
    const QPointF along = project(object(id).getPositionWorld() + Vec3::UNIT_X) - origin;
    const QPointF drawn = line.p1() - line.p2();
    // The cross product over both lengths is the sine of the angle between the two directions. It
    // is 0 for parallel lines whichever way each points, and 1e-3 allows about 0.06 degrees.
    EXPECT_NEAR(std::fabs(along.x() * drawn.y() - along.y() * drawn.x()) /
                    (std::hypot(along.x(), along.y()) * std::hypot(drawn.x(), drawn.y())),
                0.0, 1e-3);
    mouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(a->isVisible()) << "gone with the release, before any frame";
    EXPECT_FALSE(b->isVisible());

    // The press and release above did not move, so they made a click and toggled the selection.
    // The plane is selected again before the turning part.
    planes->setSelectedCutPlane(id, true);
    frame();
    const QPolygonF square = outline(id);
    const QPointF border2 = centre + ((square[1] + square[2]) / 2.0 - centre) * 0.92;
    hover(border2);
    ASSERT_FALSE(handle(id).isTranslating());
    mouse(QEvent::MouseButtonPress, border2, Qt::LeftButton, Qt::LeftButton);
    frame();
    EXPECT_FALSE(a->isVisible()) << "turning shows the axis alone";
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->pen().color(), QColor(192, 30, 30));
    mouse(QEvent::MouseButtonRelease, border2, Qt::LeftButton, Qt::NoButton);
}

TEST_F(GuiCutPlaneHandles, RemovingAPlaneRemovesItsHandlesAndAViewSwitchReplacesThem)
{
    const CutPlaneId single = makePlane(CUTPLANE_SINGLE, Vec3::ZERO, Mat3::IDENTITY);
    const CutPlaneId boxing = makePlane(CUTPLANE_BOXING, Vec3::ZERO, Mat3::IDENTITY);
    QGraphicsScene* scene = view().scene();
    ASSERT_EQ(handles->getHandles(single).size(), 1u);
    ASSERT_EQ(handles->getHandles(boxing).size(), 6u);
    for (CutPlaneGraphicsElement* element : handles->getHandles(boxing))
        EXPECT_EQ(element->scene(), scene);
    // Counts by type over the whole scene, so a handle the manager has forgotten but left in the
    // scene is found too.
    auto countHandles = [&] {
        int count = 0;
        for (QGraphicsItem* item : scene->items())
            count += dynamic_cast<CutPlaneGraphicsElement*>(item) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(countHandles(), 7);

    planes->removeCutPlane(boxing);
    EXPECT_TRUE(handles->getHandles(boxing).empty());
    EXPECT_EQ(countHandles(), 1);

    app().setActiveIllustrateId(views[1]);
    EXPECT_TRUE(handles->getHandles(single).empty());
    EXPECT_EQ(countHandles(), 0);
    // Each view counts its ids from 1: the quarter takes the single's id.
    const CutPlaneId other = makePlane(CUTPLANE_QUARTER, Vec3::ZERO, Mat3::IDENTITY);
    // Both views now hold a plane with the same id but of different types, so handles looked up by
    // id alone would show the wrong plane after a switch.
    ASSERT_EQ(other, single);
    EXPECT_EQ(handles->getHandles(other).size(), 2u);
    app().setActiveIllustrateId(views[0]);
    EXPECT_EQ(handles->getHandles(single).size(), 1u) << "the single's handle again, not the quarter's";
    EXPECT_EQ(countHandles(), 1);
}

} // namespace
} // namespace kyd::test
