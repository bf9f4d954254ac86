/*
 * Displays and streams a point that stands alone or was derived from a line or an arc. The
 * sourceType chooses the marker colour, and for an arc's centre it also brings back the full
 * circle, drawn from the frame and radius carried in the record. Saving and loading use one field
 * order, with the normal absent from older streams.
 */
#include "measure/features/oxPointFeature.h"

#include "measure/features/detail/oxFeatureDisplay.h"
#include "measure/features/detail/oxFeatureStreamVersions.h"

#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <cmath>

namespace ox {

oxPointFeature::oxPointFeature(const Wm4::Vector3<float>& position, const Wm4::Vector3<float>& normal,
                               const oxGenericTransformation<float>& W)
    : oxSimpleFeature(FEATURE_POINT, W)
{
    mData.position = position;
    mData.normal = normal;
    // This constructor derives the error from the coordinates; the others take it from a record or
    // leave it 0 until load.
    mData.positionError = ComputePositionError(position);
}

oxPointFeature::oxPointFeature(const oxGenericTransformation<float>& W) : oxSimpleFeature(FEATURE_POINT, W)
{}

oxPointFeature::oxPointFeature(const oxPointData& data, const oxGenericTransformation<float>& W)
    : oxSimpleFeature(FEATURE_POINT, W), mData(data)
{}

oxSpatial* oxPointFeature::instanciateGeometry(const oxGenericTransformation<float>& T) const
{
    using namespace detail;
    const Wm4::ColorRGB& color = mData.sourceType == 0   ? kFeatureBlue
                                 : mData.sourceType == 1 ? kFeatureGreen
                                 : mData.sourceType == 2 ? kFeatureRed
                                                         : kFeatureBlack;
    std::vector<oxSpatial*> markers{newFeaturePoints({mData.position}, 7.0f, color),
                                    newFeaturePoints({mData.position}, 3.0f, kFeatureWhite)};
    if (mData.sourceType == 2) {
        // Steps of 2 pi / 80 make 81 points, the last falling on the first to close the circle. At
        // i = 20 the angle is pi / 2 and the point lies at position + frameV * radius.
        std::vector<Wm4::Vector3<float>> circle(81);
        for (int i = 0; i <= 80; ++i) {
            const float a = float(i) * 0.07853982f;
            circle[i] = mData.position + (mData.frameU * std::cos(a) + mData.frameV * std::sin(a)) * mData.radius;
        }
        markers.push_back(newFeatureLines(circle, {}, true, kFeatureRed, 0.5f, 3.0f, 0));
    }
    return newFeatureRoot(T, getWorldInverse(), markers);
}

void oxPointFeature::saveData(oxBaseStream& stream) const
{
    // The order differs from that of oxPointData: the frame and radius come before positionError.
    // load must follow it.
    stream.Write(mData.position);
    stream.Write(mData.normal);
    stream.Write(mData.frameU);
    stream.Write(mData.frameV);
    stream.Write(mData.radius);
    stream.Write(mData.positionError);
    stream.Write(mData.sourceType);
}

bool oxPointFeature::load(oxBaseStream& stream)
{
    stream.Read(mData.position);
    // Reset first, so that a stream before 6.26 leaves a zero normal and not one from an earlier
    // record.
    mData.normal = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    if (stream.IsVersionAtLeast(detail::kFeatureStream626))
        stream.Read(mData.normal);
    stream.Read(mData.frameU);
    stream.Read(mData.frameV);
    stream.Read(mData.radius);
    stream.Read(mData.positionError);
    stream.Read(mData.sourceType);
    return true;
}

} // namespace ox
