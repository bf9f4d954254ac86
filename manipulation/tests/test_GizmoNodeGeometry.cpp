#include "manipulation/tests/oxManipulationTestScene.h"

#include "scenegraph/geometry/oxLine.h"

#include <cmath>

namespace {

using ox::test::expectNearVector;

using ox::test::Vec3;
using Mat3 = Wm4::Matrix3<float>;
using Transform = ox::oxGenericTransformation<float>;

constexpr float kPiF = 3.14159265f;

void expectColumns(const Mat3& m, const Vec3& c0, const Vec3& c1, const Vec3& c2, const std::string& what)
{
    expectNearVector(m.GetColumn(0), c0, what + ", column 0");
    expectNearVector(m.GetColumn(1), c1, what + ", column 1");
    expectNearVector(m.GetColumn(2), c2, what + ", column 2");
}

// Exposes the protected offset.
class OffsetGizmo : public ox::oxGizmoNode {
public:
    using ox::oxGizmoNode::setCenterOffset;
};

} // namespace

TEST(GizmoRotation, TurnsAboutAnAxisThroughTheCentre)
{
    Transform none;
    ox::oxGizmoNode::ComputeRotation(Vec3(0.0f, 0.0f, 1.0f), 0.0f, Vec3(3.0f, 4.0f, 5.0f), none);
    EXPECT_TRUE(none.IsIdentity()) << "angle 0";

    Transform quarter;
    ox::oxGizmoNode::ComputeRotation(Vec3(0.0f, 0.0f, 1.0f), kPiF / 2.0f, Vec3(1.0f, 0.0f, 0.0f), quarter);
    expectNearVector(quarter.ApplyForward(Vec3(2.0f, 0.0f, 0.0f), true), Vec3(1.0f, 1.0f, 0.0f), "90 degrees about z");
    expectNearVector(quarter.ApplyForward(Vec3(1.0f, 0.0f, 7.0f), true), Vec3(1.0f, 0.0f, 7.0f), "a point of the axis");
}

TEST(GizmoHomothety, ScalesAboutTheCentreAlongTheOrientation)
{
    Mat3 turned;
    turned.FromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), kPiF / 2.0f);
    const Vec3 centre(1.0f, 2.0f, 3.0f);

    Transform uniform;
    ox::oxGizmoNode::ComputeHomotheticTransform(Vec3(2.0f, 2.0f, 2.0f), turned, centre, uniform);
    EXPECT_TRUE(uniform.IsUniformScale());
    EXPECT_FLOAT_EQ(uniform.GetUniformScale(), 2.0f);
    expectNearVector(uniform.GetTranslate(), -centre, "uniform: translation -c whatever the orientation");

    // Per axis along the orientation's first column, world Y.
    Transform perAxis;
    ox::oxGizmoNode::ComputeHomotheticTransform(Vec3(2.0f, 1.0f, 1.0f), turned, centre, perAxis);
    EXPECT_FALSE(perAxis.IsRSMatrix());
    expectNearVector(perAxis.ApplyForward(centre, true), centre, "the centre stays");
    expectNearVector(perAxis.ApplyForward(centre + Vec3(0.0f, 1.0f, 0.0f), true), centre + Vec3(0.0f, 2.0f, 0.0f),
               "along the first column");
    expectNearVector(perAxis.ApplyForward(centre + Vec3(1.0f, 0.0f, 1.0f), true), centre + Vec3(1.0f, 0.0f, 1.0f),
               "across it");

    Transform unrotated;
    ox::oxGizmoNode::ComputeHomotheticTransform(Vec3(1.0f, 3.0f, 1.0f), Mat3::IDENTITY, centre, unrotated);
    EXPECT_TRUE(unrotated.IsRSMatrix());
    expectNearVector(unrotated.ApplyForward(centre + Vec3(1.0f, 1.0f, 1.0f), true), centre + Vec3(1.0f, 3.0f, 1.0f),
               "per axis, unrotated");

    Transform one;
    ox::oxGizmoNode::ComputeHomotheticTransform(Vec3(1.0f, 1.0f, 1.0f), turned, centre, one);
    EXPECT_TRUE(one.IsIdentity());
}

TEST(GizmoRotationExtraction, GivesARightHandedOrthonormalBasis)
{
    Mat3 turned;
    turned.FromAxisAngle(Vec3(1.0f, 2.0f, 3.0f) / std::sqrt(14.0f), 0.7f);
    auto general = [](const Vec3& c0, const Vec3& c1, const Vec3& c2) {
        Transform t;
        t.SetMatrix(Mat3(c0, c1, c2, true));
        return t;
    };
    Transform rotationScale;
    rotationScale.SetRotate(turned);
    rotationScale.SetScale(Vec3(2.0f, 3.0f, 4.0f));
    struct Row {
        const char* name;
        Transform transformation;
        Mat3 expected;
    };
    const Vec3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
    const Row rows[] = {
        {"identity", Transform(), Mat3::IDENTITY},
        {"rotation-scale form", rotationScale, turned},
        // The first column kept, unit X made orthogonal to it, the cross product.
        {"equal columns", general(z * 2.0f, z * 2.0f, z * 2.0f), Mat3(z, x, y, true)},
        {"equal columns along X take unit Y", general(x, x, x), Mat3(x, y, z, true)},
        {"only the second column", general(zero, y * 2.0f, zero), Mat3::IDENTITY},
        {"the second column missing", general(x * 3.0f, zero, -z), Mat3(x, -y, -z, true)},
        {"all columns missing", general(zero, zero, zero), Mat3::IDENTITY},
        {"a sheared frame", general(x, Vec3(1.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, -5.0f)), Mat3::IDENTITY},
    };
    for (const Row& row : rows) {
        Mat3 out;
        ox::oxGizmoNode::ExtractRotation(row.transformation, out);
        expectColumns(out, row.expected.GetColumn(0), row.expected.GetColumn(1), row.expected.GetColumn(2),
                      std::string("case ") + row.name);
        EXPECT_NEAR(out.Determinant(), 1.0f, 1e-5f) << "case " << row.name;
    }
}

TEST(GizmoScale, CoversTheSamePixelsAtAnyDepth)
{
    for (const ox::test::CameraKind kind : {ox::test::CameraKind::Perspective, ox::test::CameraKind::Orthographic}) {
        ox::oxCamera camera;
        ox::test::setUpCamera(camera, kind, Vec3(0.0f, 0.0f, 0.0f));
        const float atNear = ox::oxGizmoNode::ComputeGizmoScale(&camera, Vec3(0.3f, 0.0f, -1.0f), 60.0f, 480);
        const float atTwice = ox::oxGizmoNode::ComputeGizmoScale(&camera, Vec3(0.3f, 0.0f, -2.0f), 60.0f, 480);
        const float frustumHeight = camera.GetUMax() - camera.GetUMin();
        EXPECT_FLOAT_EQ(atNear, frustumHeight / 8.0f) << ox::test::cameraName(kind) << ": 60 of 480 pixels";
        EXPECT_FLOAT_EQ(atTwice, kind == ox::test::CameraKind::Perspective ? 2.0f * atNear : atNear)
            << ox::test::cameraName(kind);
    }
}

TEST(GizmoCentre, AveragesTheReferenceObjectsWithTheOffset)
{
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    auto* bare = new ox::oxNode(); // empty bound: its translation counts
    bare->editLocalTransform(true).SetTranslate(Vec3(4.0f, 0.0f, 0.0f));
    root->attachChild(bare);
    auto* line = new ox::oxLine(2, 2, false); // a bound centred at (1, 2, 0)
    line->setVertexPosition(0, Vec3(0.0f, 2.0f, 0.0f));
    line->setVertexPosition(1, Vec3(2.0f, 2.0f, 0.0f));
    line->UpdateMS(true, false, -2);
    root->attachChild(line);
    root->UpdateGS(true);

    ox::oxPointer<OffsetGizmo> gizmo = new OffsetGizmo();
    gizmo->setCenterOffset(Vec3(0.0f, 0.0f, 1.0f));
    struct Row {
        const char* name;
        std::vector<ox::oxSpatial*> objects;
        Vec3 centre;
    };
    const Row rows[] = {
        {"an empty list", {}, Vec3(0.0f, 0.0f, 1.0f)},
        {"an empty bound", {bare}, Vec3(4.0f, 0.0f, 1.0f)},
        {"a bound", {line}, Vec3(1.0f, 2.0f, 1.0f)},
        {"both", {bare, line}, Vec3(2.5f, 1.0f, 1.0f)},
        {"a null entry counts in the divisor", {bare, nullptr}, Vec3(2.0f, 0.0f, 1.0f)},
    };
    for (const Row& row : rows) {
        gizmo->setReferenceObjects(row.objects);
        expectNearVector(gizmo->getCenterReferences(), row.centre, std::string("case ") + row.name);
    }
}

TEST(GizmoReferenceObjects, ADragStepSkipsNullAndIgnoredEntries)
{
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    root->editLocalTransform(true).SetTranslate(Vec3(0.0f, 10.0f, 0.0f));
    auto* moved = new ox::oxNode();
    auto* ignored = new ox::oxNode();
    root->attachChild(moved);
    root->attachChild(ignored);
    root->UpdateGS(true);
    ox::oxPointer<ox::oxGizmoNode> gizmo = new ox::oxGizmoNode();
    gizmo->setReferenceObjects({moved, nullptr, ignored});
    gizmo->storeOriginalTransform();
    ignored->forceIgnore(true, false, false);

    Transform step;
    step.SetTranslate(Vec3(1.0f, 0.0f, 0.0f));
    gizmo->applyWorldTransformForReferencedObjects(step);
    expectNearVector(moved->getWorldTransform().GetTranslate(), Vec3(1.0f, 10.0f, 0.0f), "world");
    expectNearVector(moved->getLocalTransform().GetTranslate(), Vec3(1.0f, 0.0f, 0.0f), "local, under the parent");
    EXPECT_FALSE(moved->isIgnored()) << "unmarked after its update";
    expectNearVector(ignored->getWorldTransform().GetTranslate(), Vec3(0.0f, 10.0f, 0.0f), "an ignored object stays");
    // Each step starts again from the stored state.
    step.SetTranslate(Vec3(2.0f, 0.0f, 0.0f));
    gizmo->applyWorldTransformForReferencedObjects(step);
    expectNearVector(moved->getWorldTransform().GetTranslate(), Vec3(2.0f, 10.0f, 0.0f), "second step");
}

TEST(GizmoPlacement, AFrameWithoutRotationScaleFormIsRefused)
{
    ox::test::oxManipulationScene scene(ox::test::CameraKind::Perspective);
    const Transform before = scene.mGizmo->getLocalTransform();
    Transform sheared;
    sheared.SetMatrix(Mat3(1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f));
    sheared.SetTranslate(Vec3(5.0f, 0.0f, 0.0f));
    scene.mGizmo->calculateFrameFromObjectWorldTranform(sheared, scene.mCamera.get(), 60.0f, ox::test::kHeight);
    EXPECT_EQ(scene.mGizmo->getLocalTransform(), before);

    // A frame's own scale is dropped: only the screen-constant scale stays.
    Transform scaled;
    scaled.SetUniformScale(7.0f);
    scaled.SetTranslate(Vec3(0.0f, 0.0f, -10.0f));
    scene.mGizmo->calculateFrameFromObjectWorldTranform(scaled, scene.mCamera.get(), 60.0f, ox::test::kHeight);
    EXPECT_FLOAT_EQ(scene.mGizmo->getLocalTransform().GetUniformScale(),
                    ox::oxGizmoNode::ComputeGizmoScale(scene.mCamera.get(), Vec3(0.0f, 0.0f, -10.0f), 60.0f,
                                                       ox::test::kHeight));
}
