#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using CrVec3 = Wm4::Vector3<float>;

// What the walk must collect, decided node by node without the plane state:
// hidden and ignored subtrees are left out, a shown node lets its subtree in
// untested, every other node's bound must pass all planes.
void crReference(ox::oxSpatial* spatial, const ox::oxCuller& culler, bool noCull,
                 std::vector<const ox::oxSpatial*>& out)
{
    const int mode = spatial->getCullingMode();
    if (spatial->isIgnored() || mode == ox::oxSpatial::CULLING_HIDDEN)
        return;
    if (!noCull && mode != ox::oxSpatial::CULLING_SHOWN && !culler.isVisibleNoHierachy(spatial->getWorldBound()))
        return;
    const bool below = noCull || mode == ox::oxSpatial::CULLING_SHOWN;
    if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial)) {
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (ox::oxSpatial* child = node->getChild(i))
                crReference(child, culler, below, out);
    } else {
        out.push_back(spatial);
    }
}

bool crHiddenPath(const ox::oxSpatial* spatial)
{
    for (; spatial; spatial = spatial->getParent())
        if (spatial->isIgnored() || spatial->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN)
            return true;
    return false;
}

} // namespace

class CullerReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

TEST_F(CullerReferenceTest, VisibleSetMatchesANodeByNodeReferenceAlongACameraPath)
{
    ox::test::oxTestAssembly scene = ox::test::makeAssembly(1403, 4, 5, 8, 40.0f);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, 19);
    // A few groups and leaves hidden, shown or forced out.
    auto mark = [&](ox::oxSpatial* s) {
        const int r = pick(rng);
        if (r == 0)
            s->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
        else if (r == 1)
            s->setCullingMode(ox::oxSpatial::CULLING_SHOWN);
        else if (r == 2)
            s->forceIgnore(true, false, false);
    };
    for (size_t i = 1; i < scene.groups.size(); ++i)
        mark(scene.groups[i]);
    for (ox::oxGeometry* g : scene.geometries)
        mark(g);

    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    ox::oxCuller culler;
    int seen = 0;
    for (int frame = 0; frame < 24; ++frame) {
        const float a = 0.26f * float(frame);
        const CrVec3 eye(60.0f * std::cos(a), 10.0f, 60.0f * std::sin(a));
        CrVec3 d = -eye;
        d.Normalize();
        CrVec3 r = d.Cross(CrVec3::UNIT_Y);
        r.Normalize();
        const CrVec3 u = r.Cross(d);
        camera->SetFrame(eye, d, u, r);
        camera->setPerspective(frame % 4 != 3);
        camera->SetFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 70.0f);
        culler.SetCamera(camera.get());
        culler.ComputeVisibleSet(scene.root.get(), nullptr, false);
        std::vector<const ox::oxSpatial*> want;
        crReference(scene.root.get(), culler, false, want);
        const std::vector<ox::oxRenderableSpatial*>& got = culler.GetVisibleSet();
        ASSERT_EQ(got.size(), want.size()) << "frame " << frame;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(static_cast<const ox::oxSpatial*>(got[i]), want[i]) << "frame " << frame;
        // No geometry whose own bound meets the frustum is missing.
        std::set<const ox::oxSpatial*> gotSet(got.begin(), got.end());
        for (ox::oxGeometry* g : scene.geometries)
            if (!crHiddenPath(g) && culler.isVisibleNoHierachy(g->getWorldBound())) {
                EXPECT_TRUE(gotSet.count(g)) << "frame " << frame;
            }
        seen += int(got.size());
    }
    EXPECT_GT(seen, 24);
}
