/*
 * Draws a geometry's oriented box as twelve edges and streams the box record. The corners are
 * rebuilt in feature space, then placed by the world inverse on the box and by T on the root above
 * it.
 */
#include "measure/features/oxGeometryFeature.h"

#include "measure/features/detail/oxFeatureDisplay.h"

#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

oxGeometryFeature::oxGeometryFeature(const oxGenericTransformation<float>& W) : oxSingleFeature(FEATURE_GEOMETRY, W)
{}

oxGeometryFeature::oxGeometryFeature(const oxGeometryData& data, const oxGenericTransformation<float>& W)
    : oxSingleFeature(FEATURE_GEOMETRY, W), mData(data)
{}

oxSpatial* oxGeometryFeature::instanciateGeometry(const oxGenericTransformation<float>& T) const
{
    if (mComputing)
        return nullptr;
    std::vector<Wm4::Vector3<float>> corners(8);
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose boxMin over boxMax along x, y and z: corner 5 (binary 101)
        // takes the minimum x, the maximum y and the minimum z.
        const float x = (i & 1) ? mData.boxMin[0] : mData.boxMax[0];
        const float y = (i & 2) ? mData.boxMin[1] : mData.boxMax[1];
        const float z = (i & 4) ? mData.boxMin[2] : mData.boxMax[2];
        corners[i] = mData.axis0 * x + mData.axis1 * y + mData.axis2 * z;
    }
    // Each index pair joins two corners that differ in one bit: four edges along axis0, then four
    // along axis1, then four along axis2. The list depends on the corner numbering above.
    oxLine* box =
        detail::newFeatureLines(corners, {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7},
                                false, detail::kFeatureBlue, 1.0f, 3.0f, 2);
    // The box carries the world inverse itself.
    box->editLocalTransform(true) = getWorldInverse();
    auto* root = new oxNode;
    root->editLocalTransform(true) = T;
    root->attachChild(box);
    return root;
}

void oxGeometryFeature::saveData(oxBaseStream& stream) const
{
    // Five vectors of 12 bytes give the 60 of getDataDiskUsed; load reads them in this order.
    stream.Write(mData.boxMax);
    stream.Write(mData.boxMin);
    stream.Write(mData.axis0);
    stream.Write(mData.axis1);
    stream.Write(mData.axis2);
}

bool oxGeometryFeature::load(oxBaseStream& stream)
{
    stream.Read(mData.boxMax);
    stream.Read(mData.boxMin);
    stream.Read(mData.axis0);
    stream.Read(mData.axis1);
    stream.Read(mData.axis2);
    return true;
}

} // namespace ox
