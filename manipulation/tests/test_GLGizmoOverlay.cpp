#include "manipulation/drag/detail/oxGizmoPicking.h"
#include "manipulation/gizmo/oxGizmoNode.h"
#include "manipulation/ox3DManipulation.h"

#include "rendering/overlay/ox2DPrimitivesPass.h"
#include "rendering/testsupport/oxTestEffectScene.h"

#include "scenegraph/geometry/oxGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Vec3 = Wm4::Vector3<float>;

// The overlay pass over an empty deferred frame of 640 x 480 pixels, seen
// from above and aside so that the three gizmo axes spread on the screen.
class GLGizmoOverlay : public ox::test::oxTestEffectScene {
protected:
    void SetUp() override
    {
        oxTestEffectScene::SetUp();
        ox::initialize3DManipulationLibrary();
        setSize(640, 480);
        Vec3 direction(-3.0f, -2.0f, -5.0f);
        direction.Normalize();
        Vec3 up = Vec3(0.0f, 1.0f, 0.0f) - direction * direction.Y();
        up.Normalize();
        mCamera->SetFrame(Vec3(3.0f, 2.0f, 5.0f), direction, up, direction.Cross(up));
        mCamera->updateMatrices();
        mOverlay = new ox::ox2DPrimitivesPass("Overlay");
        buildPipeline({}, {mOverlay});
    }
    void TearDown() override
    {
        ox::terminate3DManipulationLibrary();
        oxTestEffectScene::TearDown();
    }

    // The pixel a world point falls in.
    std::pair<int, int> project(const Vec3& p) const
    {
        const Wm4::Vector2<float> at = ox::detail::projectToPixels(*mCamera, p, mWidth, mHeight);
        return {int(std::floor(at.X())), int(std::floor(at.Y()))};
    }

    ox::ox2DPrimitivesPass* mOverlay = nullptr;
};

} // namespace

TEST_F(GLGizmoOverlay, ATranslateGizmoShowsItsThreeAxisColours)
{
    auto* gizmo = new ox::oxGizmoNode();
    gizmo->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);
    gizmo->setMode(ox::oxGizmoNode::TRANSLATE);
    mScene->attachChild(gizmo);
    gizmo->calculateFrameFromObjectWorldTranform(ox::oxGenericTransformation<float>(), mCamera.get(), 120.0f, mHeight);
    mScene->UpdateGS(true);
    gizmo->updateCameraFacing(mCamera.get());
    mScene->UpdateGS(true);
    // Something for the batch to hold: the library's analyse function empties it.
    mOverlay->editGeometryRenderBatch().push_back(new ox::oxGeometry(nullptr, nullptr, false, -2));
    drawFrame();
    const std::vector<uint8_t> frame = readFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(mOverlay->getGeometryRenderBatch().empty());
    EXPECT_EQ(mOverlay->getLines().size(), 6u) << "three shafts, three arrowheads";

    for (uint32_t axis = 0; axis < 3; ++axis) {
        Vec3 local(0.0f, 0.0f, 0.0f);
        local[axis] = 0.5f;
        const auto [x, y] = project(gizmo->getWorldTransform().ApplyForward(local, true));
        const std::array<int, 4> got = pixel(frame, x, y);
        const Wm4::ColorRGB& want = ox::oxGizmoNode::csColors[axis];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[std::size_t(c)], std::lround(want[c] * 255.0f), 3)
                << "axis " << axis << " at (" << x << ", " << y << "), channel " << c;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
