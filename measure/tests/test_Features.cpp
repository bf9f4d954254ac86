/*
 * These tests check pickable features and measurement objects piece by piece: float spacing,
 * sub-features and picking, display nodes, then requests and results. Where a cache is needed it
 * gets zero workers, so a request stays queued and the tests can look at the computing state
 * without racing a thread. Results are then put in by hand through setResult instead of being
 * computed.
 */
#include "measure/cache/oxMeasureCache.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/measurement/oxMeasurementObject.h"
#include "measure/tests/oxMeasureTestFeatures.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ox::measuretest;

namespace {

// Inherits the constructors and republishes setResult, so a test can store a result without a
// worker.
class ResultMeasurement : public ox::oxMeasurementObject {
public:
    using oxMeasurementObject::oxMeasurementObject;
    using oxMeasurementObject::setResult;
};

class Features : public SystemTest {};

} // namespace

TEST_F(Features, PositionErrorIsTheSpacingOfFloats)
{
    // A float has 24 significant bits, so the next value after 1 is 1 + 2^-23. ldexp builds that
    // power exactly, which allows an exact comparison.
    EXPECT_EQ(ox::oxSingleFeature::ComputePositionError(Vec3(1, 0, 0)), std::ldexp(1.0f, -23));
    // Infinity has no finite spacing; the expected answer is 0, not infinity or NaN.
    EXPECT_EQ(ox::oxSingleFeature::ComputePositionError(Vec3(std::numeric_limits<float>::infinity(), 0, 0)), 0.0f);
}

TEST_F(Features, SubFeaturesOfLinesAndArcs)
{
    // A picked midpoint selects a point standing for the line (sourceType 1).
    auto line = lineFeature({0, 0, 0}, {2, 4, 6});
    // The oxPointer takes charge of the new object that createSubFeature returns as a raw pointer.
    ox::oxPointer<ox::oxSingleFeature> midpoint(line->createSubFeature());
    ASSERT_TRUE(midpoint && midpoint->getFeatureType() == ox::FEATURE_POINT);
    const auto& mid = static_cast<const ox::oxPointFeature*>(midpoint.get())->getPointData();
    EXPECT_EQ(mid.position, Vec3(1, 2, 3));
    EXPECT_EQ(mid.sourceType, 1u);

    auto arc = arcFeature({1, 1, 1}, {0, 0, 1}, {1, 0, 0}, 2.0f, 90.0f);
    ox::oxPointer<ox::oxSingleFeature> centre(arc->createSubFeature());
    const auto& c = static_cast<const ox::oxPointFeature*>(centre.get())->getPointData();
    EXPECT_EQ(c.position, Vec3(1, 1, 1));
    // An arc gives its centre, marked with sourceType 2 where a line gives 1, and the point keeps
    // the arc's radius.
    EXPECT_EQ(c.sourceType, 2u);
    EXPECT_EQ(c.radius, 2.0f);
    // A point has nothing smaller to select, so the result is null and callers must check for it.
    EXPECT_EQ(pointFeature({0, 0, 0})->createSubFeature(), nullptr);

    // The midpoint exactly at the depth limit is not picked.
    ox::oxCamera camera;
    // The eye is 10 above the origin and looks down at it, so the midpoint of the line below has
    // depth 10 and falls on pixel (100, 100) of the 200 x 200 view.
    camera.SetFrame(Vec3(0, 0, 10), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0));
    camera.SetFrustum(-0.1f, 0.1f, -0.1f, 0.1f, 1.0f, 100.0f);
    camera.updateMatrices();
    auto centred = lineFeature({-1, 0, 0}, {1, 0, 0});
    float depth = 10.0f;
    EXPECT_FALSE(centred->pickSubFeature(&camera, {200, 200}, {100, 100}, {}, 5.0f, &depth));
    // The limit is set afresh before the second pick; 10 < 10.5, so the midpoint now passes.
    depth = 10.5f;
    EXPECT_TRUE(centred->pickSubFeature(&camera, {200, 200}, {100, 100}, {}, 5.0f, &depth));
    // At depth 10 the view is 2 units wide, so pixel 150 lies over x = 0.5, still on the line. The
    // pick fails because the midpoint is 50 pixels away and the tolerance is 5.
    EXPECT_FALSE(centred->pickSubFeature(&camera, {200, 200}, {150, 100}, {}, 5.0f, nullptr));
}

TEST_F(Features, DisplayNodes)
{
    auto full = arcFeature({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0f, 360.0f);
    ox::oxPointer<ox::oxSpatial> node(full->instanciateGeometry({}));
    // The parts hang under the first child of the returned node, not directly under the node
    // itself.
    auto* inner = static_cast<ox::oxNode*>(static_cast<ox::oxNode*>(node.get())->getChild(0));
    ASSERT_TRUE(inner);
    // The arc part, the axis and the cross: no rest, no end-point markers.
    ASSERT_EQ(inner->getNbChildren(), 3);
    EXPECT_EQ(static_cast<ox::oxLine*>(inner->getChild(0))->getIndexBuffer()->GetIndexQuantity(), 81);

    ox::oxPointer<ox::oxGeometryFeature> whole(new ox::oxGeometryFeature(ox::oxGenericTransformation<float>()));
    std::shared_ptr<ox::oxGeometryHolder> holder = meshHolder(*box({0, 0, 0}, {1, 1, 1}));
    // With no worker the request cannot finish, so the feature is still computing when it is asked
    // for its geometry.
    ox::oxMeasureCache cache(1024, 0);
    ASSERT_NE(cache.computeGeometryFeature(whole, holder), 0u);
    EXPECT_EQ(whole->instanciateGeometry({}), nullptr) << "nothing to show while computing";
    cache.clearCache();
    // Clearing drops the queued request and must also reset the flag, or the feature would look
    // busy for ever.
    EXPECT_FALSE(whole->isComputing());
}

TEST_F(Features, MeasurementRequestsAndResults)
{
    ox::oxMeasureCache cache(1024, 0);
    std::shared_ptr<ox::oxGeometryHolder> none;
    auto a = pointFeature({0, 0, 0});
    auto b = pointFeature({3, 4, 0});
    ox::oxPointer<ResultMeasurement> measurement(new ResultMeasurement(1));
    // This one is on the stack and no oxPointer refers to it. computeMeasure refuses such an
    // object and leaves its features unset.
    ResultMeasurement unreferenced(2);
    EXPECT_FALSE(unreferenced.computeMeasure(&cache, a.get(), {}, none, b.get(), {}, none,
                                             ox::oxMeasurementObject::COMPUTATION_MINIMUM));
    EXPECT_EQ(unreferenced.getFeatureA(), nullptr);

    ASSERT_TRUE(measurement->computeMeasure(&cache, a.get(), {}, none, b.get(), {}, none,
                                            ox::oxMeasurementObject::COMPUTATION_MINIMUM));
    EXPECT_NE(measurement->getRequestId(), 0u);
    EXPECT_TRUE(cache.isComputing());
    // Mode 1: the features are replaced, the pending request cancelled, nothing queued.
    EXPECT_FALSE(measurement->computeMeasure(&cache, b.get(), {}, none, a.get(), {}, none,
                                             ox::oxMeasurementObject::COMPUTATION_UNUSED));
    EXPECT_EQ(measurement->getRequestId(), 0u);
    EXPECT_EQ(measurement->getFeatureA(), b.get());
    EXPECT_FALSE(cache.isComputing());

    // The length follows from the two end points: sqrt(3² + 4²) = 5.
    measurement->setResult(Vec3(0, 0, 0), Vec3(3, 4, 0), ox::oxMeasurementObject::COMPUTATION_MINIMUM, 0.0f);
    EXPECT_EQ(measurement->getComputedDistanceLength(), 5.0f);
    EXPECT_TRUE(measurement->isComputedDistanceValid());
    ox::oxPointer<ox::oxNode> segment(new ox::oxNode);
    EXPECT_TRUE(measurement->instanciateMeasureSegment(segment.get(), {}, {}));
    EXPECT_EQ(segment->getNbChildren(), 1);
    // Without a parent node to attach to, the call reports false.
    EXPECT_FALSE(measurement->instanciateMeasureSegment(nullptr, {}, {}));
}
