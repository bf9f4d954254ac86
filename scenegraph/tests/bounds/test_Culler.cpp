/*
 * Checks the culler from single planes up to a whole scene walk. SetCamera gives it six frustum
 * planes, further planes can be pushed on top, and a plane state holds one bit per active plane.
 * IsVisible clears the bits of planes that fully contain what it tested, so later calls skip them
 * and the tests restore the state between unrelated queries. The last test builds a small graph
 * and checks how culling modes, the ignore flag and the camera decide which leaves are collected,
 * and in what order.
 */
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

namespace {

// The extent is half a side: center z = -0.9 with extent 0.1 spans -1.0 to -0.8.
oxBoundingVolume boxAt(const Vector3<float>& center, float extent)
{
    oxBoundingVolume bound;
    bound.setCenter(center);
    bound.setBoxExtent(Vector3<float>(extent, extent, extent));
    return bound;
}

// Sets just the model bound. With no transforms in the graph, the center is also the world
// position once UpdateGS has run. The caller gets a raw pointer and must attach the leaf to a
// parent, which then keeps it alive.
oxTestLeaf* leafAt(const std::string& name, const Vector3<float>& center)
{
    oxTestLeaf* leaf = new oxTestLeaf;
    leaf->SetName(name);
    leaf->setModelBound(boxAt(center, 0.1f));
    return leaf;
}

std::vector<std::string> names(const std::vector<oxRenderableSpatial*>& visible)
{
    std::vector<std::string> out;
    for (oxRenderableSpatial* r : visible)
        out.push_back(r->GetName());
    return out;
}

// Makes the inherited push and pop callable from the tests; it adds no behaviour of its own.
class PlaneStack : public oxCuller {
public:
    using oxCuller::PopPlane;
    using oxCuller::PushPlane;
};

} // namespace

TEST(Culler, PushedPlanesAndPoints)
{
    oxPointer<oxCamera> camera = new oxCamera;
    PlaneStack culler;
    culler.SetCamera(camera.get());
    culler.PopPlane();
    EXPECT_EQ(culler.GetPlaneQuantity(), 6) << "the frustum planes stay";
    // Six frustum planes and 40 more would make 46, so the pushes beyond kMaxPlanes must be
    // dropped without disturbing the planes already stored.
    for (int i = 0; i < 40; ++i)
        culler.PushPlane(Wm4::Plane3<float>(Vector3<float>(1, 0, 0), -0.25f));
    EXPECT_EQ(culler.GetPlaneQuantity(), oxCuller::kMaxPlanes);
    // A pushed plane x >= -0.25 cuts the left part of the frustum.
    EXPECT_FALSE(culler.isVisibleNoHierachy(boxAt({-0.4f, 0, -1.5f}, 0.05f)));
    // The rejected box spans x from -0.45 to -0.35, well within the frustum, so the pushed plane
    // alone removes it. This one spans 0.15 to 0.25 and passes both.
    EXPECT_TRUE(culler.isVisibleNoHierachy(boxAt({0.2f, 0, -1.5f}, 0.05f)));

    PlaneStack frustum;
    frustum.SetCamera(camera.get());
    EXPECT_TRUE(frustum.IsVisible(Vector3<float>(0, 0, -1.5f)));
    // The low six bits belong to the frustum planes. The point lies strictly inside them all, so
    // each bit is cleared.
    EXPECT_EQ(frustum.GetPlaneState() & 0x3Fu, 0u);
    // Needed before the next point: with the six bits cleared, a point behind the camera would
    // pass untested.
    frustum.SetPlaneState(0xFFFFFFFFu);
    EXPECT_FALSE(frustum.IsVisible(Vector3<float>(0, 0, 1.0f)));
    frustum.SetPlaneState(0xFFFFFFFFu);
    EXPECT_TRUE(frustum.IsVisible(Vector3<float>(0, 0, -1.0f))) << "a point on the near plane is inside";
    EXPECT_TRUE(frustum.GetPlaneState() & 1u) << "and leaves that plane active";
}

TEST(Culler, FrustumPlanesPointInwardForBothProjections)
{
    oxPointer<oxCamera> camera = new oxCamera;
    for (bool perspective : {true, false}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        camera->setPerspective(perspective);
        oxCuller culler;
        culler.SetCamera(camera.get());
        // The default camera sees z in [-2, -1], x and y within 0.5 at the near plane.
        EXPECT_TRUE(culler.isVisibleNoHierachy(boxAt({0, 0, -1.5f}, 0.1f)));
        EXPECT_FALSE(culler.isVisibleNoHierachy(boxAt({0, 0, 1.5f}, 0.1f)));
        EXPECT_FALSE(culler.isVisibleNoHierachy(boxAt({0, 0, -3.0f}, 0.1f)));
        // At z = -1.5 the perspective frustum reaches 0.75 to either side and the orthographic one
        // 0.5, so an offset of 2 is outside both.
        EXPECT_FALSE(culler.isVisibleNoHierachy(boxAt({2, 0, -1.5f}, 0.1f)));
        EXPECT_FALSE(culler.isVisibleNoHierachy(boxAt({0, -2, -1.5f}, 0.1f)));
        // Touching the near plane from outside is culled.
        EXPECT_FALSE(culler.isVisibleNoHierachy(boxAt({0, 0, -0.9f}, 0.1f)));
        EXPECT_TRUE(culler.isVisibleNoHierachy(oxBoundingVolume())) << "an empty bound straddles every plane";
    }

    oxCuller culler;
    culler.SetCamera(camera.get());
    camera->setPerspective(true);
    // The camera is handed over again after its projection was set, so that the culler's planes
    // follow the change.
    culler.SetCamera(camera.get());
    EXPECT_TRUE(culler.IsVisible(boxAt({0, 0, -1.5f}, 0.01f)));
    EXPECT_EQ(culler.GetPlaneState() & 0x3Fu, 0u) << "every plane contains it and is switched off";
    EXPECT_TRUE(culler.IsVisible(boxAt({0, 0, 50.0f}, 0.01f))) << "no planes left to test without a restore";
    culler.SetPlaneState(0xFFFFFFFFu);
    EXPECT_FALSE(culler.IsVisible(boxAt({0, 0, 50.0f}, 0.01f)));

    // A polygon without vertices counts as not visible.
    EXPECT_FALSE(culler.IsVisible(0, nullptr, false));
    const Vector3<float> behind[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    EXPECT_FALSE(culler.IsVisible(3, behind, false));
    // WhichSide places the whole frustum against a plane by the sign of normal·p - constant. For z
    // in [-2, -1] this plane gives -7 to -6, so -1; the next gives 1 to 2, so 1; the last gives
    // -0.5 to 0.5, which straddles and yields 0.
    EXPECT_EQ(culler.WhichSide(Wm4::Plane3<float>(Vector3<float>(0, 0, 1), 5.0f)), -1);
    EXPECT_EQ(culler.WhichSide(Wm4::Plane3<float>(Vector3<float>(0, 0, -1), 0.0f)), 1);
    EXPECT_EQ(culler.WhichSide(Wm4::Plane3<float>(Vector3<float>(0, 0, -1), 1.5f)), 0);
}

TEST(Culler, CullingModesDecideTheVisibleSet)
{
    oxPointer<oxCamera> camera = new oxCamera;
    oxPointer<oxNode> root = new oxNode;
    oxNode* group = new oxNode;
    root->attachChild(group);
    group->attachChild(leafAt("inside", {0, 0, -1.5f}));
    group->attachChild(leafAt("outside", {0, 0, 5}));
    oxTestLeaf* shown = leafAt("shown", {0, 0, 5});
    shown->setCullingMode(oxSpatial::CULLING_SHOWN);
    group->attachChild(shown);
    oxTestLeaf* hidden = leafAt("hidden", {0, 0, -1.5f});
    hidden->setCullingMode(oxSpatial::CULLING_HIDDEN);
    group->attachChild(hidden);
    oxTestLeaf* ignored = leafAt("ignored", {0, 0, -1.5f});
    // The bound lies inside the frustum, so the ignore flag is the sole reason this leaf is
    // missing from the expected set.
    ignored->forceIgnore(true, false, false);
    group->attachChild(ignored);
    oxTestLeaf* three = leafAt("mode3", {0, 0, 5});
    // Mode 3 must not act like CULLING_SHOWN: the leaf lies behind the camera and is expected to
    // stay out.
    three->setCullingMode(3);
    group->attachChild(three);
    // A shown subtree lying wholly behind the camera, with a hidden leaf in it.
    oxNode* behind = new oxNode;
    // Showing carries down: the leaf "behind" keeps its default mode and is still collected at z =
    // 50, while a hidden leaf below a shown node stays out.
    behind->setCullingMode(oxSpatial::CULLING_SHOWN);
    behind->attachChild(leafAt("behind", {0, 0, 50}));
    oxTestLeaf* hiddenBehind = leafAt("hiddenBehind", {0, 0, 50});
    hiddenBehind->setCullingMode(oxSpatial::CULLING_HIDDEN);
    behind->attachChild(hiddenBehind);
    root->attachChild(behind);
    root->UpdateGS(true);

    oxCuller culler;
    culler.ComputeVisibleSet(root.get(), nullptr, false);
    EXPECT_TRUE(culler.GetVisibleSet().empty()) << "no camera, no walk";

    culler.SetCamera(camera.get());
    culler.ComputeVisibleSet(root.get(), nullptr, false);
    // The order matters too: children are collected in the order they were attached, and the
    // second subtree comes after the group.
    EXPECT_EQ(names(culler.GetVisibleSet()), (std::vector<std::string>{"inside", "shown", "behind"}));
    EXPECT_EQ(culler.getLODPolicy(), nullptr);

    // A hidden group hides its whole subtree; the plane state is restored after each node.
    group->setCullingMode(oxSpatial::CULLING_HIDDEN);
    // Calling OnGetVisibleSet directly starts the walk with a state chosen here, bits 0 and 2, so
    // the value read back afterwards shows what the nodes restored.
    culler.SetPlaneState(0x5u);
    const uint32_t state = culler.GetPlaneState();
    root->OnGetVisibleSet(culler, false, false);
    EXPECT_EQ(culler.GetPlaneState(), state);
    culler.ComputeVisibleSet(root.get(), nullptr, false);
    EXPECT_EQ(names(culler.GetVisibleSet()), (std::vector<std::string>{"behind"}));

    // With a null camera the previous set stays.
    culler.SetCamera(nullptr);
    culler.ComputeVisibleSet(root.get(), nullptr, false);
    // The one entry is "behind", left from the previous call.
    EXPECT_EQ(culler.GetVisibleSet().size(), 1u);
}
