/*
 * Covers the older box and sphere bounding volumes: loading them from a stream under two names
 * apiece, growing, copying and transforming them across shapes, and their answers at zero size.
 * Some calls are expected to refuse their input by printing a line and leaving the object alone,
 * so standard output is captured around them. Loading streams and making vertex buffers both come
 * after ensureSceneTestFactories.
 */
#include "scenegraph/bounds/oxLegacyBoxBV.h"
#include "scenegraph/bounds/oxLegacySphereBV.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

TEST(LegacyBoundingVolumes, OldTypeNamesLoadTheSameClasses)
{
    ensureSceneTestFactories();
    // The body size is in bytes and is written as floats: 60 makes 15 of them and 16 makes 4.
    struct Row {
        const char* typeName;
        const oxRtti* type;
        int bodySize;
    };
    for (const Row& row :
         {Row{"oxCore.oxBoxBV", &oxLegacyBoxBV::TYPE, 60}, Row{"oxCore.oxLegacyBoxBV", &oxLegacyBoxBV::TYPE, 60},
          Row{"oxCore.oxSphereBV", &oxLegacySphereBV::TYPE, 16},
          Row{"oxCore.oxLegacySphereBV", &oxLegacySphereBV::TYPE, 16}}) {
        oxTestRecordWriter w(0x6001E);
        w.header("VEB 6.30");
        w.topLevel();
        w.record(row.typeName, 0x10, [&](oxTestRecordWriter& r) {
            r.objectPart("", {});
            for (int i = 0; i < row.bodySize / 4; ++i)
                r.f32(float(i));
        });
        std::vector<oxPointer<oxObject>> objects;
        ASSERT_TRUE(loadStream(w.bytes(), objects)) << "case " << row.typeName;
        ASSERT_EQ(objects.size(), 1u) << "case " << row.typeName;
        EXPECT_TRUE(objects[0]->IsExactly(*row.type)) << "case " << row.typeName;
    }
    oxLegacyBoxBV::UnRegisterFactory();
    EXPECT_EQ(oxRttiInterface::GetFactory("oxCore.oxBoxBV"), nullptr);
    EXPECT_EQ(oxRttiInterface::GetFactory("oxCore.oxLegacyBoxBV"), nullptr);
    // Puts both names back, since the factory table is shared with the other tests in the process.
    oxLegacyBoxBV::RegisterFactory();
}

TEST(LegacyBoundingVolumes, ShapesGrowCopyAndTransform)
{
    oxPointer<oxLegacyBoxBV> box = new oxLegacyBoxBV;
    oxPointer<oxLegacySphereBV> sphere = new oxLegacySphereBV(Wm4::Sphere3<float>(Vector3<float>(3, 0, 0), 1.0f));
    // The sphere spans x from 2 to 4, so the box must stretch to 4 and still hold its far corner
    // at -1.
    box->GrowToContain(sphere.get());
    EXPECT_TRUE(box->Contains(Vector3<float>(4, 1, 1)));
    EXPECT_TRUE(box->Contains(Vector3<float>(-1, -1, -1)));
    EXPECT_FALSE(box->Contains(Vector3<float>(4.1f, 0, 0)));

    oxPointer<oxLegacyBoxBV> wide = new oxLegacyBoxBV;
    wide->Box().Extent[0] = 1;
    wide->Box().Extent[1] = 5;
    wide->Box().Extent[2] = 2;
    // Gives the largest of the extents 1, 5 and 2, not the half diagonal of about 5.48.
    EXPECT_EQ(wide->GetRadius(), 5.0f);
    // With extents 1, 2 and 2 the copied sphere reaches the corners: sqrt(1 + 4 + 4) = 3, where
    // the largest extent would give 2.
    wide->Box().Extent[1] = 2;
    oxPointer<oxLegacySphereBV> copy = new oxLegacySphereBV;
    copy->CopyFrom(wide.get());
    EXPECT_FLOAT_EQ(copy->GetRadius(), 3.0f);

    testing::internal::CaptureStdout();
    const Wm4::Sphere3<float> before = copy->GetSphere();
    oxGenericTransformation<float> move;
    move.SetTranslate(Vector3<float>(1, 0, 0));
    // A box cannot write its result into a sphere: it prints the message and the target keeps its
    // radius.
    box->TransformBy(move, copy.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BoxBV::TransformBy assertion failed\n");
    EXPECT_EQ(copy->GetRadius(), before.Radius);

    oxPointer<oxLegacySphereBV> moved = new oxLegacySphereBV;
    oxGenericTransformation<float> scale;
    scale.SetUniformScale(2.0f);
    // Scaling by 2 acts on both parts: the radius goes from 1 to 2 and the center from x = 3 to 6.
    sphere->TransformBy(scale, moved.get());
    EXPECT_FLOAT_EQ(moved->GetRadius(), 2.0f);
    EXPECT_FLOAT_EQ(moved->GetCenter()[0], 6.0f);
}

TEST(LegacyBoundingVolumes, SphereEqualityToleranceAndPlaneSides)
{
    oxPointer<oxLegacySphereBV> a = new oxLegacySphereBV(Wm4::Sphere3<float>(Vector3<float>(0, 0, 0), 1.0f));
    oxPointer<oxLegacySphereBV> near = new oxLegacySphereBV(Wm4::Sphere3<float>(Vector3<float>(0.0005f, 0, 0), 1.0f));
    oxPointer<oxLegacySphereBV> far = new oxLegacySphereBV(Wm4::Sphere3<float>(Vector3<float>(0.002f, 0, 0), 1.0f));
    // The two offsets bracket the tolerance: 0.0005 still counts as equal, 0.002 does not.
    EXPECT_TRUE(a->Equals(near.get()));
    EXPECT_FALSE(a->Equals(far.get()));

    oxPointer<oxLegacySphereBV> point = new oxLegacySphereBV;
    EXPECT_EQ(point->WhichSide(Wm4::Plane3<float>(Vector3<float>::UNIT_X, 0.0f)), -1);
    oxPointer<oxLegacyBoxBV> flat = new oxLegacyBoxBV;
    flat->SetRadius(0.0f);
    // The shapes settle the tie differently: the sphere without size reports -1 for the plane x =
    // 0, the box shrunk to nothing reports 1.
    EXPECT_EQ(flat->WhichSide(Wm4::Plane3<float>(Vector3<float>::UNIT_X, 0.0f)), 1);

    testing::internal::CaptureStdout();
    // The cast selects the array overload, as a bare nullptr would also fit the one for vertex
    // buffers. A null array leaves the radius at 0.
    point->ComputeFromData(static_cast<const oxTSharedArray<Vector3<float>>*>(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Update bounding volume from sphereBV\n");
    EXPECT_EQ(point->GetRadius(), 0.0f);

    ensureSceneTestFactories();
    oxPointer<oxVertexBuffer> buffer = makePositionBuffer({{-1, 0, 0}, {1, 0, 0}});
    oxPointer<oxLegacySphereBV> fitted = new oxLegacySphereBV;
    // Two points at x = -1 and x = 1 are enclosed by a sphere of radius 1 around their midpoint.
    fitted->ComputeFromData(buffer.get());
    EXPECT_NEAR(fitted->GetRadius(), 1.0f, 1e-5f);
}
