/*
 * Checks which features FeatureManager extracts, highlights and selects on two cubes seen along
 * the Z axis. The fixture connects a camera, a test engine and a measure cache to the application,
 * and the manager works through them. processGeometry() selects the whole geometries at once,
 * while the edges and corners arrive only when settle() delivers the cache's results, so tests
 * call both before they hover or pick. Hovering shows in the second child of the features root,
 * picking in the manager's selection and its signal.
 */
#include "../model/kydLoadFixture.h"

#include "kernel/tools/FeatureManager.h"

#include "measure/cache/oxMeasureCache.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <QtCore/QPoint>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;

Vec3 unit(Vec3 v)
{
    v.Normalize();
    return v;
}

// A unit cube [0, 1]^2 x [z, z + 1] as an OBJ group, its vertices numbered
// from base + 1; each face carries its own normal (the file's normals 1 to 6),
// so that its twelve edges are creases.
QByteArray cube(const char* name, int z, int base)
{
    // Vertices 1 to 4 go round the square at z and 5 to 8 repeat it at z + 1. Vertices 1 and 5
    // therefore lie on the Z axis and bound the edge that the tests look along.
    QByteArray text;
    for (int k = 0; k < 8; ++k)
        text += QByteArray("v ") + QByteArray::number((k == 1 || k == 2 || k == 5 || k == 6) ? 1 : 0) + " " +
                QByteArray::number((k == 2 || k == 3 || k == 6 || k == 7) ? 1 : 0) + " " +
                QByteArray::number(z + (k >= 4 ? 1 : 0)) + "\n";
    text += QByteArray("g ") + name + "\n";
    // Each face counter-clockwise seen from outside, with its normal.
    const int faces[6][5] = {{1, 4, 3, 2, 1}, {5, 6, 7, 8, 2}, {1, 2, 6, 5, 3},
                             {2, 3, 7, 6, 4}, {3, 4, 8, 7, 5}, {4, 1, 5, 8, 6}};
    for (const auto& f : faces) {
        // Splits the quad a b c d into a b c and a c d, which keeps the winding. With base 8 the
        // face {5, 6, 7, 8, 2} becomes 13//2 14//2 15//2 and 13//2 15//2 16//2. The normal index
        // is not shifted, because both cubes share the six normals at the top of the text.
        const int triangles[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
        for (const auto& t : triangles)
            text += "f " + QByteArray::number(base + t[0]) + "//" + QByteArray::number(f[4]) + " " +
                    QByteArray::number(base + t[1]) + "//" + QByteArray::number(f[4]) + " " +
                    QByteArray::number(base + t[2]) + "//" + QByteArray::number(f[4]) + "\n";
    }
    return text;
}

// Two unit cubes on the Z axis, one edge of each along it: instance 3 spans
// z 0 to 1, instance 2 z -3 to -2. Seen from (0, 0, 10) both edges fall on
// the centre of the view, instance 3's nearer.
QByteArray twoCubes()
{
    // OBJ numbers vertices through the whole file, so the second cube starts after the eight of
    // the first.
    return "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n" + cube("Near", 0, 0) + cube("Far", -3, 8);
}
const oxDMInstanceId kNear(3), kFar(2);
// The view centre, y downward, on a 200 x 200 viewport.
const QPoint kCentre(100, 99);

class Features : public KernelLibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mEnv.ready);
        ASSERT_EQ(mEnv.loadText("cubes.obj", twoCubes()), oxDMManager::OX_LOAD_OK);
        mEnv.modelRoot()->UpdateGS(true);
        ASSERT_TRUE(mEnv.manager().getInstanceSpatial(kNear) && mEnv.manager().getInstanceSpatial(kFar));

        mCamera = new ox::oxCamera;
        mCamera->SetFrame(Vec3(0, 0, 10), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0));
        // The view is 0.2 wide at distance 1 and spans 200 pixels, so a pixel covers 0.001 times
        // the distance. At the near cube's front corner, 9 away, that is 0.009.
        mCamera->SetFrustum(-0.1f, 0.1f, -0.1f, 0.1f, 1.0f, 100.0f);
        mCamera->updateMatrices();
        mCameraNode = new ox::oxCameraNode(mCamera.get());
        mEngine.setCameraNode(mCameraNode.get());
        mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(200, 200));
        mEnv.application().renderer().setEngine(&mEngine, oxDMRenderer::DeferredEngine);
        mEnv.application().measureCache = &mCache;
        mFeatures = std::make_unique<FeatureManager>(&mEnv.application());
        mEnv.application().features = mFeatures.get();
    }
    // The application and the renderer hold plain pointers to fixture members, so each is cleared
    // before those members are destroyed. The manager itself goes while the cache and the engine
    // are still connected.
    void TearDown() override
    {
        mEnv.application().features = nullptr;
        mFeatures.reset();
        mEnv.application().measureCache = nullptr;
        mEnv.application().renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
    }

    // Delivers the cache's results until it is idle. The bound only catches a
    // hang: a loaded machine or a sanitizer build takes seconds to read and
    // compute the models.
    void settle()
    {
        for (int i = 0; i < 6000 && mCache.isComputing(); ++i) {
            mCache.waitForComputation(10);
            mCache.updateController(nullptr);
        }
        // Delivers what was finished after the last round; the loop may also end, or never start,
        // with results still waiting.
        mCache.updateController(nullptr);
    }
    // Child 0 groups the line sets, one for each instance. The result is null if the child is not
    // a node.
    ox::oxNode* slot(int index)
    {
        return dynamic_cast<ox::oxNode*>(mEnv.application().renderer().getFeaturesRoot()->getChild(index));
    }
    ox::oxSpatial* highlight() { return mEnv.application().renderer().getFeaturesRoot()->getChild(1); }
    // The world position of the only selected feature, a point.
    Vec3 selectedPoint() const
    {
        const auto& selected = mFeatures->getSelectedFeatures();
        EXPECT_EQ(selected.size(), 1u);
        const auto* point = dynamic_cast<const ox::oxPointFeature*>(selected.front().feature.get());
        EXPECT_NE(point, nullptr) << "a corner on the view axis wins over its edge";
        return point ? point->getPointData().position : Vec3::ZERO;
    }

    LoadEnvironment mEnv;
    ox::oxMeasureCache mCache{0x10000000u, 2};
    ox::oxPointer<ox::oxCamera> mCamera;
    ox::oxPointer<ox::oxCameraNode> mCameraNode;
    ox::test::oxTestEngine mEngine;
    std::unique_ptr<FeatureManager> mFeatures;
};

TEST_F(Features, TwoInstancesAnnounceTheEndOnceWithTheirLines)
{
    // A spy counts only what is emitted after its construction, so both have to exist before the
    // geometry is processed.
    QSignalSpy finished(mFeatures.get(), &FeatureManager::processingFinished);
    QSignalSpy selection(mFeatures.get(), &FeatureManager::selectedFeatureChanged);
    mFeatures->processGeometry({kNear, kFar});
    EXPECT_EQ(finished.size(), 0) << "requests are pending";
    EXPECT_EQ(selection.size(), 1);
    ASSERT_EQ(mFeatures->getSelectedFeatures().size(), 2u);
    for (const auto& selected : mFeatures->getSelectedFeatures())
        EXPECT_EQ(selected.feature->getFeatureType(), ox::FEATURE_GEOMETRY) << "the whole geometries first";
    // The inner parentheses keep the preprocessor from splitting the macro's argument at the comma
    // between the braces.
    EXPECT_EQ(mFeatures->getProcessGeometryIds(), (std::vector{kNear, kFar}));

    settle();
    EXPECT_EQ(finished.size(), 1);
    ASSERT_EQ(slot(0)->getNbChildren(), 2);
    EXPECT_NE(slot(0)->getChild(0), nullptr) << "one line set per instance";
    EXPECT_NE(slot(0)->getChild(1), nullptr);

    mFeatures->clearAll();
    EXPECT_EQ(slot(0)->getNbChildren(), 0);
    EXPECT_TRUE(mFeatures->getSelectedFeatures().empty());
    EXPECT_TRUE(mFeatures->getProcessGeometryIds().empty());
}

TEST_F(Features, AGeometryTheCacheCannotTakeDoesNotHoldTheEndBack)
{
    // Triangles not resident: the cache queues nothing and answers 0.
    auto* far = dynamic_cast<ox::oxTriMesh*>(mEnv.manager().getInstanceSpatial(kFar));
    ASSERT_NE(far, nullptr);
    // Only the far cube loses its indices, so the first call has one request queued and one
    // refused. The end must come after the single result, not wait for a second.
    far->setIndexBuffer(nullptr);
    QSignalSpy finished(mFeatures.get(), &FeatureManager::processingFinished);
    mFeatures->processGeometry({kNear, kFar});
    settle();
    EXPECT_EQ(finished.size(), 1);

    mFeatures->processGeometry({kFar});
    EXPECT_EQ(finished.size(), 2) << "nothing queued at all: announced at once";
}

TEST_F(Features, TheNearerOfTwoFeaturesWinsWhateverTheOrder)
{
    for (const auto& order : {std::vector{kNear, kFar}, std::vector{kFar, kNear}}) {
        mFeatures->processGeometry(order);
        settle();
        // Created after processGeometry(), which emits this signal itself, so that only the pick
        // is counted.
        QSignalSpy selection(mFeatures.get(), &FeatureManager::selectedFeatureChanged);
        ASSERT_TRUE(mFeatures->pickAt(kCentre, nullptr)) << "first " << order[0].id;
        EXPECT_EQ(selection.size(), 1);
        EXPECT_EQ(mFeatures->getSelectedFeatures().front().instanceId, kNear) << "first " << order[0].id;
        // Both front corners fall on the centre pixel, the near one at distance 9 and the far one,
        // at z = -2, at distance 12.
        EXPECT_EQ(selectedPoint(), Vec3(0, 0, 1)) << "first " << order[0].id;

        // Empty space: nothing picked, the selection stays.
        EXPECT_FALSE(mFeatures->pickAt(QPoint(20, 20), nullptr));
        EXPECT_EQ(selection.size(), 1);
        EXPECT_EQ(selectedPoint(), Vec3(0, 0, 1));
    }
}

TEST_F(Features, OnlyFeaturesInSightOfTheSurfaceUnderTheCursorArePickedOrHighlighted)
{
    using Surface = FeatureManager::VisibleSurface;
    const Vec3 slant = unit(Vec3(1, 0, 1));
    struct Row {
        const char* name;
        std::vector<oxDMInstanceId> processed;
        QPoint cursor;
        std::optional<Surface> visible;
        // The instance whose corner on the view axis is taken; 0: none.
        oxDMInstanceId picked;
    };
    // The surface acts as a plane that hides what lies behind it. A face at z = 3 hides the near
    // corner at z = 1, and one at z = -2.5 leaves the far corner at z = -2 in front. The slanted
    // plane is x + z = 1: the cursor's point (-0.027, 0, 1.027) and the corner (0, 0, 1) both lie
    // on it, though the point is nearer to the camera. The -0.027 is three pixels of 0.009.
    const Row rows[] = {
        {"the background bounds nothing", {kNear, kFar}, kCentre, std::nullopt, kNear},
        {"the face the corner bounds", {kNear, kFar}, kCentre, Surface{Vec3(0, 0, 1), Vec3(0, 0, 1)}, kNear},
        {"a face nearer than both hides them", {kNear, kFar}, kCentre, Surface{Vec3(0, 0, 3), Vec3(0, 0, 1)},
         oxDMInstanceId()},
        // The bolt: the shank's edges behind the head.
        {"a corner behind an unprocessed instance's face is hidden", {kFar}, kCentre,
         Surface{Vec3(0, 0, 1), Vec3(0, 0, 1)}, oxDMInstanceId()},
        {"the corner in front of the face under the cursor", {kFar}, kCentre,
         Surface{Vec3(0, 0, -2.5f), Vec3(0, 0, 1)}, kFar},
        {"without a normal the surface faces the camera", {kFar}, kCentre, Surface{Vec3(0, 0, 1), Vec3::ZERO},
         oxDMInstanceId()},
        // Three pixels left of the corner a face through it, rising to the
        // left, is nearer than the corner: its plane, not its point, bounds.
        {"a slanted face keeps its own corner beside the cursor", {kNear}, QPoint(97, 99),
         Surface{Vec3(-0.027f, 0, 1.027f), slant}, kNear},
        {"a face seen edge-on bounds nothing", {kFar}, kCentre, Surface{Vec3(0, 0, 1), Vec3(1, 0, 0)}, kFar},
    };
    for (const Row& row : rows) {
        mFeatures->clearAll();
        mFeatures->processGeometry(row.processed);
        settle();
        const Surface* visible = row.visible ? &*row.visible : nullptr;
        const bool expected = row.picked != oxDMInstanceId();
        // Hover and pick get the same cursor and surface, so a feature that lights up must also be
        // the one that can be taken.
        mFeatures->onMouseMove(Qt::NoButton, row.cursor.x(), row.cursor.y(), visible);
        EXPECT_EQ(highlight() != nullptr, expected) << "case " << row.name;
        const bool picked = mFeatures->pickAt(row.cursor, visible);
        EXPECT_EQ(picked, expected) << "case " << row.name;
        // Without a pick the selection still holds the whole geometries from processGeometry(), so
        // there is no corner to compare.
        if (!picked || !expected)
            continue;
        EXPECT_EQ(mFeatures->getSelectedFeatures().front().instanceId, row.picked) << "case " << row.name;
        EXPECT_EQ(selectedPoint(), row.picked == kNear ? Vec3(0, 0, 1) : Vec3(0, 0, -2)) << "case " << row.name;
    }
}

TEST_F(Features, HoverHighlightsOnceAndAHeldButtonClearsIt)
{
    mFeatures->processGeometry({kNear, kFar});
    settle();
    mFeatures->onMouseMove(Qt::NoButton, kCentre.x(), kCentre.y(), nullptr);
    // Kept only to compare addresses: a highlight built anew would be another node.
    ox::oxSpatial* shown = highlight();
    ASSERT_NE(shown, nullptr);
    mFeatures->onMouseMove(Qt::NoButton, kCentre.x(), kCentre.y(), nullptr);
    EXPECT_EQ(highlight(), shown) << "the same feature is not built again";

    mFeatures->onMouseMove(Qt::LeftButton, kCentre.x(), kCentre.y(), nullptr);
    EXPECT_EQ(highlight(), nullptr) << "over a feature, but dragging";
    mFeatures->onMouseMove(Qt::NoButton, kCentre.x(), kCentre.y(), nullptr);
    EXPECT_NE(highlight(), nullptr);
    mFeatures->onMouseMove(Qt::NoButton, 20, 20, nullptr);
    EXPECT_EQ(highlight(), nullptr);
}

TEST_F(Features, APickedSurfacePointLandsWhereItWasPicked)
{
    // Scaled and moved: the point is kept in the instance's shape space.
    ox::oxSpatial* near = mEnv.manager().getInstanceSpatial(kNear);
    ox::oxGenericTransformation<float> placed;
    placed.SetScale(Vec3(2, 1, 1));
    placed.SetTranslate(Vec3(5, 0, 0));
    near->editLocalTransform(true) = placed;
    // The world transform follows the edited local one only after this update, and the pick below
    // needs it.
    mEnv.modelRoot()->UpdateGS(true);
    QSignalSpy selection(mFeatures.get(), &FeatureManager::selectedFeatureChanged);

    // No geometry is processed first and nothing is settled: a surface point is selected at once.
    // With the scale of 2 and the move of 5 on X, the world point (7, 0.5, 1) is ((7 - 5) / 2,
    // 0.5, 1) = (1, 0.5, 1) on the cube.
    mFeatures->updateFeatureToPoint(kNear, Vec3(7, 0.5f, 1), Vec3(0, 0, 1));
    EXPECT_EQ(selection.size(), 1);
    ASSERT_EQ(mFeatures->getSelectedFeatures().size(), 1u);
    const auto& picked = mFeatures->getSelectedFeatures().front();
    ox::oxGenericTransformation<float> toWorld;
    // Combines the feature's stored inverse with the instance's world transform, so the check does
    // not depend on the space in which the position itself is kept.
    toWorld.Product(near->getWorldTransform(), picked.feature->getWorldInverse());
    const Vec3 back =
        toWorld.ApplyForward(static_cast<const ox::oxPointFeature&>(*picked.feature).getPointData().position, true);
    EXPECT_NEAR((back - Vec3(7, 0.5f, 1)).Length(), 0.0f, 1e-5f);

    // An id far above those of the two cubes, so no instance answers to it. The earlier point must
    // remain selected and no signal may be sent.
    mFeatures->updateFeatureToPoint(oxDMInstanceId(1u << 20), Vec3(), Vec3());
    EXPECT_EQ(selection.size(), 1) << "an unknown instance changes nothing";
    EXPECT_EQ(mFeatures->getSelectedFeatures().size(), 1u);
}

} // namespace
} // namespace kyd::test
