#pragma once

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxLine;
class oxNode;
class oxPoint;
class oxSpatial;
} // namespace ox

namespace ox::detail {

inline const Wm4::ColorRGB kFeatureBlue(0.129f, 0.588f, 0.953f);
inline const Wm4::ColorRGB kFeatureGreen(0.0f, 1.0f, 0.0f);
inline const Wm4::ColorRGB kFeatureRed(1.0f, 0.0f, 0.0f);
inline const Wm4::ColorRGB kFeatureBlack(0.0f, 0.0f, 0.0f);
inline const Wm4::ColorRGB kFeatureWhite(1.0f, 1.0f, 1.0f);
// A line set's own default colour.
inline const Wm4::ColorRGB kMeasureSegmentColor(1.0f, 1.0f, 1.0f);

// A finished line set over the points; consecutive points when indices is
// empty and strip is set.
oxLine* newFeatureLines(const std::vector<Wm4::Vector3<float>>& points, const std::vector<std::uint32_t>& indices,
                        bool strip, const Wm4::ColorRGB& color, float alpha, float width, int drawMethod);
// A finished point set, the same colour for visible and hidden points.
oxPoint* newFeaturePoints(const std::vector<Wm4::Vector3<float>>& points, float width, const Wm4::ColorRGB& color);
// The display root: a node with transformation T whose one child carries W
// and holds the markers.
oxNode* newFeatureRoot(const oxGenericTransformation<float>& T, const oxGenericTransformation<float>& W,
                       const std::vector<oxSpatial*>& markers);

} // namespace ox::detail
