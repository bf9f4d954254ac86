/*
 * Displays, picks and streams a straight edge held as two end points in feature space. Picking
 * tests the midpoint alone, and createSubFeature turns that midpoint into a point feature by
 * averaging the same ends. The length is stored with the record and is not recomputed when the
 * ends are loaded.
 */
#include "measure/features/oxLineFeature.h"

#include "measure/features/detail/oxFeatureDisplay.h"
#include "measure/features/detail/oxPickVolume.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

oxLineFeature::oxLineFeature(const oxGenericTransformation<float>& W) : oxSimpleFeature(FEATURE_STRAIGHT_LINE, W)
{}

oxLineFeature::oxLineFeature(const oxStraightLineData& data, const oxGenericTransformation<float>& W)
    : oxSimpleFeature(FEATURE_STRAIGHT_LINE, W), mData(data)
{}

oxSpatial* oxLineFeature::instanciateGeometry(const oxGenericTransformation<float>& T) const
{
    using namespace detail;
    return newFeatureRoot(T, getWorldInverse(),
                          {newFeatureLines({mData.start, mData.end}, {}, false, kFeatureGreen, 1.0f, 3.0f, 0),
                           newFeaturePoints({mData.start, mData.end}, 7.0f, kFeatureGreen),
                           newFeaturePoints({mData.start, mData.end}, 3.0f, kFeatureBlack)});
}

bool oxLineFeature::pickSubFeature(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                                   const Wm4::Vector2<float>& screenPosition, const oxGenericTransformation<float>& T,
                                   float tolerance, float* depth) const
{
    oxGenericTransformation<float> M;
    // M leads from feature space to world space: the world inverse acts first, then T.
    M.Product(T, getWorldInverse());
    const Wm4::Vector3<float> midpoint = (M.ApplyForward(mData.start, true) + M.ApplyForward(mData.end, true)) * 0.5f;
    return detail::pickWorldPoint(camera, viewportSize, screenPosition, tolerance, depth, midpoint);
}

oxSingleFeature* oxLineFeature::createSubFeature() const
{
    oxPointData point;
    point.position = (mData.start + mData.end) * 0.5f;
    // Half the summed end errors is their mean, as the midpoint averages the ends; the float
    // spacing at the midpoint is added for its own rounding. A sum of 0.002 contributes 0.001.
    point.positionError = mData.positionError * 0.5f + ComputePositionError(point.position);
    point.sourceType = 1;
    // The midpoint stays in feature space, so the new point needs this line's world inverse to
    // appear in the same place.
    return new oxPointFeature(point, getWorldInverse());
}

void oxLineFeature::saveData(oxBaseStream& stream) const
{
    stream.Write(mData.start);
    stream.Write(mData.end);
    stream.Write(mData.length);
    stream.Write(mData.positionError);
}

bool oxLineFeature::load(oxBaseStream& stream)
{
    stream.Read(mData.start);
    stream.Read(mData.end);
    stream.Read(mData.length);
    stream.Read(mData.positionError);
    return true;
}

} // namespace ox
