/*
 * Checks the guide lines, the label and the visible handles that accompany a gizmo drag, during
 * the drag and after it ends. Most drags are made with the mouse in the 3D view, while the scale
 * and view-frame checks call the helper's handlers directly. Results are read from the helper's
 * guide list, from the vertex buffers of those lines and from the enabled-axis masks of the gizmo
 * node. The fixture places one part at the origin with the gizmo on it, and ends a drag still held
 * before the window is torn down. Frames are run between input and check, so that the scene has
 * caught up.
 */
#include "kydTransformationFixture.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/navigation/KydNavigationManager.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

#include <QtWidgets/QGraphicsTextItem>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QUndoStack>

#include <gtest/gtest.h>

#include <cstring>

namespace kyd {
namespace {

using Transform = ox::oxGenericTransformation<float>;
using Vec3 = Wm4::Vector3<float>;

// Reads the position of vertex i straight from the line's buffer: i strides in, then the offset of
// the position within a vertex. With a stride of 28 bytes and an offset of 0, vertex 1 starts at
// byte 28. The index is not checked, so i must be below the line's vertex count.
Vec3 guideVertex(const ox::oxLine& line, uint32_t i)
{
    const ox::oxVertexBuffer* vertices = line.getVertexBuffer();
    Vec3 p;
    std::memcpy(static_cast<float*>(p),
                vertices->getDataByte() + size_t(i) * size_t(vertices->GetVertexSizeByte()) +
                    size_t(vertices->GetAttributes().GetPositionOffsetByte()),
                3 * sizeof(float));
    return p;
}

class GuiTransformationGuides : public test::TransformationTest {
protected:
    void SetUp() override
    {
        TransformationTest::SetUp();
        if (HasFatalFailure())
            return;
        part = add(Vec3(0.0f, 0.0f, 0.0f));
        grab(part);
        ASSERT_FALSE(gizmos().isReferencedObjectEmpty());
    }
    void TearDown() override
    {
        // A drag a test left held ends before the window goes.
        if (helper().getDisplayMode() != TransformationHelper::None) {
            // The cursor position is global and release() takes view coordinates, so the view's
            // own corner is subtracted: a cursor at (500, 400) over a view at (100, 50) gives
            // (400, 350).
            release(QCursor::pos() - view3D().mapToGlobal(QPoint()));
            frame();
        }
        TransformationTest::TearDown();
    }

    TransformationHelper& helper() { return *manager->getTransformationHelper(); }
    ox::oxNode& helperRoot() { return *app().getDMRenderer()->getHelperRoot(); }
    bool labelShown() { return helper().getLabel()->isVisible(); }
    QString label() { return helper().getLabel()->toPlainText(); }
    // Within a pixel of one of the view's borders.
    ::testing::AssertionResult onBorder(const Vec3& point)
    {
        const QPointF p = screen(point);
        const double w = view3D().width(), h = view3D().height();
        // The smallest distance to the left, right, top and bottom border. In an 800 x 600 view
        // the point (799.5, 300) has a gap of 0.5 and passes; the absolute values let it lie just
        // outside as well.
        const double gap = std::min({std::fabs(p.x()), std::fabs(p.x() - w), std::fabs(p.y()), std::fabs(p.y() - h)});
        if (gap <= 1.0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << p.x() << ", " << p.y() << ") is " << gap << " px from the "
                                             << w << " x " << h << " view's border";
    }

    oxDMInstanceId part;
};

TEST_F(GuiTransformationGuides, ATranslationDragShowsTheAxisToTheBordersAndItsDistance)
{
    // The guides have to reach the borders in both projections, so the whole drag is repeated for
    // each.
    for (const bool orthographic : {false, true}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        app().getNavigationManager()->setOrthographicProjection(orthographic);
        frame(2);
        EXPECT_EQ(helperRoot().getCullingMode(), ox::oxSpatial::CULLING_HIDDEN) << "not drawn between drags";

        // With false the button stays down, so the guides can be examined in mid-drag. The
        // returned point is where the drag began, and going back to it below gives a distance of
        // zero.
        const QPoint start = dragArrow(QPoint(60, 0), false);
        ASSERT_EQ(helper().getDisplayMode(), TransformationHelper::Translate);
        ASSERT_EQ(helper().getGuides().size(), 3u);
        EXPECT_EQ(helperRoot().getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND);
        for (const auto& line : helper().getGuides())
            EXPECT_EQ(line->getParent(), &helperRoot());
        // Guides 0 and 1 are the two halves of the axis, with vertex 1 as the outer end; guide 2
        // ends at the dragged point.
        EXPECT_TRUE(onBorder(guideVertex(*helper().getGuides()[0], 1)));
        EXPECT_TRUE(onBorder(guideVertex(*helper().getGuides()[1], 1)));
        EXPECT_EQ(gizmos().getGizmoNode()->getEnabledAxis(ox::oxGizmoNode::TRANSLATE), 0)
            << "the arrows hide during a drag along one axis";
        EXPECT_TRUE(labelShown());
        EXPECT_TRUE(label().endsWith(QStringLiteral(" mm"))) << label().toStdString();
        const float distance = (helper().getCurrentPoint() - helper().getStartPoint()).Length();
        EXPECT_GT(distance, 0.0f);
        EXPECT_EQ(guideVertex(*helper().getGuides()[2], 1), helper().getCurrentPoint());

        // Back where it started: no label, in both projections.
        moveTo(start);
        frame();
        EXPECT_FALSE(labelShown()) << label().toStdString();
        release(start);
        frame(2);
        EXPECT_EQ(helper().getDisplayMode(), TransformationHelper::None);
        EXPECT_EQ(helperRoot().getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
        EXPECT_FALSE(labelShown());
        // The value is a bit mask of axes: 0 hides the handles and 0xFF brings them all back.
        EXPECT_EQ(gizmos().getGizmoNode()->getEnabledAxis(ox::oxGizmoNode::TRANSLATE), 0xFF);
    }
    // The loop ends on the orthographic pass, so perspective is put back.
    app().getNavigationManager()->setOrthographicProjection(false);
}

TEST_F(GuiTransformationGuides, ALabelInTheLowerRightQuarterGoesUpAndLeftOfTheSegment)
{
    // The gizmo in the lower right quarter of the view.
    Vec3 d, u, r;
    app().getNavigationManager()->getCameraFrame(d, u, r);
    // Looking at a point 3 units against r and 3 along u from the part leaves the part itself to
    // the lower right. The two assertions on s make sure of that before the label is judged.
    lookAt(world(part).GetTranslate() - r * 3.0f + u * 3.0f);

    dragArrow(QPoint(-30, -10), false);
    ASSERT_TRUE(labelShown());
    const QPointF s = screen(helper().getStartPoint()), f = screen(helper().getCurrentPoint());
    ASSERT_GT(s.x(), view3D().width() / 2.0);
    // Screen y grows downwards, so the lower half is the one with the larger values.
    ASSERT_GT(s.y(), view3D().height() / 2.0);
    const QRectF box = helper().getLabel()->sceneBoundingRect();
    // Measured from the middle of the dragged segment to the label's centre. Up and left are both
    // negative, so an offset of (-20, -12) gives 32, which is above zero.
    const QPointF offset = box.center() - (s + f) / 2.0;
    EXPECT_GT(-offset.x() - offset.y(), 0.0) << "toward the view's centre";
    EXPECT_EQ(helper().getLabelShadow()->pos(), helper().getLabel()->pos() + QPointF(1.0, 1.0));
}

TEST_F(GuiTransformationGuides, RotationAndScaleDrawTheirOwnGuides)
{
    manager->setTransformationMode(TransformationManager::Rotate);
    frame(2);
    // On the ring that faces the camera most, halfway between the other two.
    const Transform& node = gizmos().getGizmoNode()->getWorldTransform();
    // In the gizmo's own frame the largest component of the camera position names the axis seen
    // most nearly end on. An eye at (2, -7, 3) gives facing = 1, the ring around Y.
    const Vec3 eye = node.ApplyInverse(app().getNavigationManager()->getCameraPosition(), true);
    int facing = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(eye[k]) > std::fabs(eye[facing]))
            facing = k;
    // A point at 45 degrees on the unit circle around that axis; for facing = 1 it is (0.707, 0,
    // 0.707). The other rings cross this one on the axes, so the press cannot hit one of them by
    // mistake.
    Vec3 onPlane = Vec3::ZERO;
    onPlane[(facing + 1) % 3] = 0.70710678f;
    onPlane[(facing + 2) % 3] = 0.70710678f;
    const QPoint onRing = screen(node.ApplyForward(onPlane, true)).toPoint();
    press(onRing);
    frame();
    moveTo(onRing + QPoint(1, 1));
    frame();
    ASSERT_EQ(helper().getDisplayMode(), TransformationHelper::Rotate);
    EXPECT_EQ(helper().getGuides().size(), 5u);
    // One bit per ring: facing = 1 gives the mask 2.
    EXPECT_EQ(gizmos().getGizmoNode()->getEnabledAxis(ox::oxGizmoNode::ROTATE), 1 << facing) << "only the dragged ring";

    // Far from the centre the cursor turns by fractions of a degree.
    const Vec3 centre = gizmos().getGizmoNode()->getGizmoPosition();
    Vec3 start = helper().getStartPoint() - centre;
    // The length has to be taken before start is normalized. At four times the radius, rounding
    // the cursor to whole pixels changes the angle far less than it would on the ring.
    const float far = 4.0f * start.Length();
    start.Normalize();
    const Vec3 axis = gizmos().getGizmoController()->getPickedWorldAxe(gizmos().getGizmoNode());
    struct Row {
        float degrees;
        bool shown;
        const char* text;
    };
    // The two rows lie on either side of half a 5 degree step: 2 degrees stays at zero and shows
    // no label, 3 degrees goes up to 5.
    for (const Row& row : {Row{2.0f, false, ""}, Row{3.0f, true, "5 °"}}) {
        SCOPED_TRACE(row.degrees);
        const Vec3 turned = Wm4::Matrix3<float>(axis, row.degrees * 3.14159265f / 180.0f) * start;
        moveTo(screen(centre + turned * far).toPoint());
        frame();
        EXPECT_EQ(labelShown(), row.shown);
        if (row.shown) {
            EXPECT_EQ(label(), QString::fromUtf8(row.text));
        }
        const ox::oxLine& arc = *helper().getGuides()[4];
        // The distance between the first and last of the arc's points; both coincide when the arc
        // has no sweep.
        const float sweep = (guideVertex(arc, 31) - guideVertex(arc, 0)).Length();
        if (row.shown)
            EXPECT_GT(sweep, 0.0f);
        else
            EXPECT_LT(sweep, 1e-5f) << "an arc of no sweep";
    }
    release(QCursor::pos() - view3D().mapToGlobal(QPoint()));
    frame(2);
    EXPECT_EQ(gizmos().getGizmoNode()->getEnabledAxis(ox::oxGizmoNode::ROTATE), 0xFF);

    // A scale of one half is labelled with two decimals.
    manager->setTransformationMode(TransformationManager::Scale);
    frame(2);
    helper().onScaleManipulatorStart();
    ASSERT_EQ(helper().getGuides().size(), 3u);
    ox::oxGizmoNode* node2 = gizmos().editGizmoNode();
    // The handler reads the scale from the node, so it is set before the call, and put back to 1
    // when the test is done.
    node2->setScaleReference(Vec3(0.5f, 0.5f, 0.5f));
    helper().on3DManipulatorMoved(node2);
    EXPECT_EQ(label(), QStringLiteral("0.50"));
    helper().onScaleManipulatorEnd(Transform());
    node2->setScaleReference(Vec3(1.0f, 1.0f, 1.0f));
}

TEST_F(GuiTransformationGuides, WithTheViewFrameEveryDragEndLeavesOnlyXAndY)
{
    // In the view frame the third axis points along the line of sight, so the mask expected below
    // is 3, bits 0 and 1 for X and Y.
    gizmos().setCurrentFrameMode(GizmoManager::View);
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        gizmos().setGizmoMode(ox::oxGizmoNode::GizmoMode(mode));
        switch (mode) {
        case 0: helper().onTranslateManipulatorEnd(Transform()); break;
        case 1: helper().onRotateManipulatorEnd(Transform()); break;
        default: helper().onScaleManipulatorEnd(Transform()); break;
        }
        EXPECT_EQ(gizmos().getGizmoNode()->getEnabledAxis(ox::oxGizmoNode::GizmoMode(mode)), 3);
    }
}

// As a user: drag the part's X arrow, look at the view, list and undo.
TEST_F(GuiTransformationGuides, DraggingTheArrowMovesThePartRecordsItAndUndoes)
{
    const Transform before = world(part);
    const QPoint start = dragArrow(QPoint(100, 0), false);
    // The guides hang drawn under the helper root, in the axis colour, out to both borders.
    const Wm4::ColorRGB colour = ox::oxGizmoNode::csColorsHighlight[0];
    for (const size_t line : {size_t(0), size_t(1)}) {
        const ox::oxLine& guide = *helper().getGuides()[line];
        EXPECT_EQ(guide.getColor(), Wm4::ColorRGBA(colour.R(), colour.G(), colour.B(), 1.0f));
        EXPECT_TRUE(onBorder(guideVertex(guide, 1)));
    }
    EXPECT_EQ(helperRoot().getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND);
    EXPECT_TRUE(labelShown());
    // Released where the drag already stood, so letting go adds no further movement.
    release(start + QPoint(100, 0));
    frame(2);

    const Transform after = world(part);
    EXPECT_GT(test::distance(after, before), 0.0f);
    EXPECT_EQ(after.GetTranslate().Y(), before.GetTranslate().Y()) << "along X only";
    TransformationHistoryWidget& panel = *app().getMainWidget()->getTransformationHistoryWidget();
    ASSERT_EQ(panel.getEntries().size(), 1u);
    EXPECT_EQ(panel.getEntries()[0]->text(), QStringLiteral("Translate 1 obj."));
    EXPECT_TRUE(panel.getEntries()[0]->isChecked());

    panel.show();
    QTest::mouseClick(panel.getInitialButton(), Qt::LeftButton);
    // Choosing the original placement is a command of its own: the undo that follows takes back
    // this choice and leaves the recorded translation in force.
    EXPECT_LT(test::distance(world(part), before), 1e-6f);
    stack().undo();
    EXPECT_LT(test::distance(world(part), after), 1e-6f);
    panel.hide();
}

} // namespace
} // namespace kyd
