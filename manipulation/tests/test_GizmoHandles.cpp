#include "manipulation/drag/oxGizmoControllerRotate.h"
#include "manipulation/drag/oxGizmoControllerScale.h"
#include "manipulation/gizmo/detail/oxGizmoNodeParts.h"
#include "manipulation/tests/oxManipulationTestScene.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxLine.h"

#include <functional>

namespace {

using ox::oxGizmoNode;
using ox::oxLine;
using ox::test::Vec3;

// Reaches the handle lines (children in building order) and the parts.
struct HandleView {
    explicit HandleView(oxGizmoNode& node) : gizmo(node) {}

    oxLine* child(int i) const { return static_cast<oxLine*>(gizmo.getChild(i)); }
    oxLine* shaft(int axis) const { return child(axis); }
    oxLine* arrowHead(int axis) const { return child(3 + axis); }
    oxLine* ring(int axis) const { return child(6 + axis); }
    oxLine* scaleAxis(int axis) const { return child(9 + axis); }
    oxLine* endSquare(int axis) const { return child(12 + axis); }
    oxLine* planeSquare(int axis) const { return child(15 + axis); }
    oxLine* triangles() const { return child(18); }

    // One letter per handle, in building order ("1" shown, "." hidden), grouped:
    // arrows, rings, scale axes and end squares, plane squares, triangles.
    std::string shown() const
    {
        std::string text;
        for (int i = 0; i < gizmo.getNbChildren(); ++i) {
            text += child(i)->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN ? '.' : '1';
            if (i == 5 || i == 8 || i == 14 || i == 17)
                text += ' ';
        }
        return text;
    }

    oxGizmoNode& gizmo;
};

bool sameColour(const Wm4::ColorRGBA& got, const Wm4::ColorRGB& want)
{
    return got.R() == want.R() && got.G() == want.G() && got.B() == want.B() && got.A() == 1.0f;
}

} // namespace

TEST(GizmoHandles, AreShownByModeAndEnabledAxes)
{
    ox::oxPointer<oxGizmoNode> gizmo = new oxGizmoNode();
    HandleView view(*gizmo);
    ASSERT_EQ(gizmo->getNbChildren(), 19);
    EXPECT_EQ(gizmo->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    EXPECT_EQ(gizmo->getMode(), oxGizmoNode::NONE);
    EXPECT_EQ(view.shown(), "...... ... ...... ... .") << "a new gizmo";

    struct Row {
        const char* name;
        std::function<void()> change;
        const char* shown;
        int mode;
    };
    const Row rows[] = {
        {"mode 0", [&] { gizmo->setMode(oxGizmoNode::TRANSLATE); }, "111111 ... ...... ... .", 0},
        {"mode 1", [&] { gizmo->setMode(oxGizmoNode::ROTATE); }, "...... 111 ...... ... .", 1},
        {"mode 2", [&] { gizmo->setMode(oxGizmoNode::SCALE); }, "...... ... 111111 ... 1", 2},
        {"mode 3", [&] { gizmo->setMode(oxGizmoNode::NONE); }, "...... ... ...... ... .", 3},
        {"mode 5", [&] { gizmo->setMode(oxGizmoNode::GizmoMode(5)); }, "...... ... ...... ... .", 5},
        {"X and Z arrows, mode kept", [&] { gizmo->setEnabledAxis(oxGizmoNode::TRANSLATE, 0x5); },
         "1.11.1 ... ...... ... .", 5},
        {"mode 2 with mask 0",
         [&] {
             gizmo->setMode(oxGizmoNode::SCALE);
             gizmo->setEnabledAxis(oxGizmoNode::SCALE, 0);
         },
         "...... ... ...... ... .", 2},
        {"only higher bits", [&] { gizmo->setEnabledAxis(oxGizmoNode::SCALE, 0xF8); }, "...... ... ...... ... .", 2},
        {"the mask of mode 3", [&] { gizmo->setEnabledAxis(oxGizmoNode::NONE, 0x7); }, "...... ... ...... ... .",
         2},
    };
    for (const Row& row : rows) {
        row.change();
        EXPECT_EQ(view.shown(), row.shown) << "case " << row.name;
        EXPECT_EQ(int(gizmo->getMode()), row.mode) << "case " << row.name;
    }
    EXPECT_EQ(gizmo->getEnabledAxis(oxGizmoNode::TRANSLATE), 0x5);
    EXPECT_EQ(gizmo->getEnabledAxis(oxGizmoNode::NONE), 0);
}

TEST(GizmoHandles, HaveTheirShapes)
{
    ox::oxPointer<oxGizmoNode> gizmo = new oxGizmoNode();
    HandleView view(*gizmo);
    EXPECT_EQ(view.ring(2)->getDrawMethod(), oxLine::DrawMethod(3));
    EXPECT_TRUE(view.ring(2)->isStrip());
    EXPECT_EQ(view.ring(2)->getIndexBuffer()->GetIndexQuantity(), 64);
    EXPECT_EQ((*view.ring(2)->getIndexBuffer())[63], 0) << "the loop closes on the first vertex";
    EXPECT_FALSE(view.planeSquare(0)->isStrip());
    // The triangles' indices come in pairs: drawn as a strip they would add
    // a segment from the inner triangle to the outer one.
    oxLine* triangles = view.triangles();
    EXPECT_FALSE(triangles->isStrip());
    ASSERT_EQ(triangles->getIndexBuffer()->GetIndexQuantity(), 12);
    const int* indices = triangles->getIndexBuffer()->getData();
    for (int pair = 0; pair < 6; ++pair)
        EXPECT_EQ(indices[2 * pair] < 3, indices[2 * pair + 1] < 3) << "segment " << pair << " stays in one triangle";
    EXPECT_TRUE(sameColour(triangles->getColor(), Wm4::ColorRGB(1.0f, 1.0f, 1.0f)));
}

TEST(GizmoHandles, HighlightOneAxisAndGoBackToTheDefaultColours)
{
    ox::oxPointer<oxGizmoNode> gizmo = new oxGizmoNode();
    HandleView view(*gizmo);
    gizmo->setMode(oxGizmoNode::ROTATE);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(sameColour(view.ring(axis)->getColor(), oxGizmoNode::csColors[axis])) << "default, axis " << axis;
    EXPECT_TRUE(sameColour(view.ring(1)->getColor(), Wm4::ColorRGB(0.339f, 0.781f, 0.324f)));

    gizmo->Clean_Flags();
    gizmo->highlight(1);
    EXPECT_TRUE(sameColour(view.ring(1)->getColor(), Wm4::ColorRGB(0.016f, 0.565f, 0.111f)));
    EXPECT_TRUE(sameColour(view.ring(0)->getColor(), oxGizmoNode::csColors[0]));
    EXPECT_TRUE(sameColour(view.ring(2)->getColor(), oxGizmoNode::csColors[2]));
    EXPECT_TRUE(gizmo->getDirtinessFlags() & ox::SF_WORLD_DATA) << "a colour changed: redrawn";
    gizmo->Clean_Flags();
    gizmo->highlight(1);
    EXPECT_EQ(gizmo->getDirtinessFlags(), 0u) << "nothing changed";
    EXPECT_TRUE(sameColour(view.shaft(1)->getColor(), oxGizmoNode::csColors[1])) << "other modes untouched";

    gizmo->applyDefaultColors();
    EXPECT_TRUE(sameColour(view.ring(1)->getColor(), Wm4::ColorRGB(0.339f, 0.781f, 0.324f)));

    gizmo->setMode(oxGizmoNode::SCALE);
    gizmo->highlight(2);
    EXPECT_TRUE(sameColour(view.scaleAxis(2)->getColor(), oxGizmoNode::csColorsHighlight[2]));
    EXPECT_TRUE(sameColour(view.endSquare(2)->getColor(), oxGizmoNode::csColorsHighlight[2]));
    EXPECT_TRUE(sameColour(view.triangles()->getColor(), Wm4::ColorRGB(1.0f, 1.0f, 1.0f)));
}

TEST(GizmoHandles, TheDraggedHandleChangesItsLookWhileTheDragLasts)
{
    ox::test::oxManipulationScene scene(ox::test::CameraKind::Perspective);
    oxGizmoNode* gizmo = scene.mGizmo;
    HandleView view(*gizmo);

    gizmo->setMode(oxGizmoNode::ROTATE);
    ox::oxGizmoControllerRotate rotate;
    const Vec3 onRing = scene.onGizmo(gizmo, Vec3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(rotate.updateRotateHover(gizmo, scene.mCamera.get(), scene.at(onRing), 10.0f, ox::test::kWidth,
                                         ox::test::kHeight));
    ASSERT_EQ(rotate.getPickedAxe(), 2);
    rotate.setMousePressed(gizmo, scene.mCamera.get(), scene.at(onRing), ox::test::kWidth, ox::test::kHeight);
    EXPECT_EQ(view.ring(2)->getDrawMethod(), oxLine::DrawMethod(0)) << "dragged: a plain circle";
    EXPECT_EQ(view.ring(0)->getDrawMethod(), oxLine::DrawMethod(3));
    rotate.setMouseReleased(gizmo, scene.mCamera.get(), scene.at(onRing), ox::test::kWidth, ox::test::kHeight);
    EXPECT_EQ(view.ring(2)->getDrawMethod(), oxLine::DrawMethod(3));

    gizmo->setMode(oxGizmoNode::SCALE);
    ox::oxGizmoControllerScale scale;
    const Vec3 onAxis = scene.onGizmo(gizmo, Vec3(0.5f, 0.0f, 0.0f));
    ASSERT_TRUE(scale.updateScaleHover(gizmo, scene.mCamera.get(), scene.at(onAxis), 10.0f, ox::test::kWidth,
                                       ox::test::kHeight));
    scale.setMouseScalePressed(gizmo, scene.mCamera.get(), scene.at(onAxis));
    EXPECT_EQ(view.shown(), "...... ... 111111 1.. 1") << "the square at the X end";
    scale.setMouseScaleReleased(gizmo, scene.mCamera.get(), scene.at(onAxis));
    EXPECT_EQ(view.shown(), "...... ... 111111 ... 1");
}

TEST(GizmoHandles, AnArrowPointingAtTheCameraFacesItWithTheRightVector)
{
    ox::test::oxManipulationScene scene(ox::test::CameraKind::Perspective);
    ox::test::setUpCamera(*scene.mCamera, ox::test::CameraKind::Perspective, Vec3(0.0f, 0.0f, 10.0f));
    scene.place(scene.mGizmo);
    HandleView view(*scene.mGizmo);
    scene.mGizmo->updateCameraFacing(scene.mCamera.get());
    // Axis Z points at the eye and along the view direction: the right
    // vector X gives the chevron its plane.
    const Wm4::Matrix3<float>& z = view.arrowHead(2)->getLocalTransform().GetRotate();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(z.GetColumn(0)[i], Vec3(0.0f, 0.0f, 1.0f)[i], 1e-6f);
        EXPECT_NEAR(z.GetColumn(1)[i], Vec3(0.0f, 1.0f, 0.0f)[i], 1e-6f);
        EXPECT_NEAR(z.GetColumn(2)[i], Vec3(-1.0f, 0.0f, 0.0f)[i], 1e-6f);
    }
    // The X chevron lies in the plane of its axis and the line of sight.
    const Wm4::Matrix3<float>& x = view.arrowHead(0)->getLocalTransform().GetRotate();
    EXPECT_NEAR(x.GetColumn(0).Dot(Vec3(1.0f, 0.0f, 0.0f)), 1.0f, 1e-6f);
    Vec3 sight = scene.onGizmo(scene.mGizmo, Vec3(1.0f, 0.0f, 0.0f)) - scene.mCamera->GetLocation();
    sight.Normalize();
    EXPECT_NEAR(x.GetColumn(1).Dot(sight), 0.0f, 1e-5f);

    scene.mGizmo->Clean_Flags();
    scene.mGizmo->updateCameraFacing(scene.mCamera.get());
    EXPECT_EQ(scene.mGizmo->getDirtinessFlags(), 0u) << "unchanged: not marked";
}
