#pragma once

#include "measure/features/oxFeatureData.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"

#include <memory>

namespace ox {
class oxArcOfCircleFeature;
class oxAutoRotationSystem;
class oxGeometryDataFeature;
class oxGeometryFeature;
class oxGeometryHolder;
class oxIndexBuffer;
class oxPointFeature;
class oxVertexBuffer;
} // namespace ox

namespace ox::detail {

// The holder's geometries merged into one position-only vertex buffer (each
// mapped by its transformation) and one 32-bit index buffer; the rotation
// system of every geometry is added to rotation when it is given. False when
// cancelled or when a buffer's data cannot be read.
bool mergeHolder(const oxGeometryHolder& holder, const bool* cancel, oxPointer<oxVertexBuffer>& vertices,
                 oxPointer<oxIndexBuffer>& indices, oxAutoRotationSystem* rotation);

// Grows min and max by the extents along the three axes of every indexed
// vertex under T (each vertex once). False without vertices or indices, or
// when cancelled.
bool extendProjectedBounds(const oxVertexBuffer& vertices, const oxIndexBuffer& indices,
                           const oxGenericTransformation<float>& T, const Wm4::Vector3<float>& axis0,
                           const Wm4::Vector3<float>& axis1, const Wm4::Vector3<float>& axis2, Wm4::Vector3<float>& min,
                           Wm4::Vector3<float>& max, const bool* cancel);

// The oriented box of a holder's triangles: false when cancelled or when
// there is no triangle.
bool computeOrientedBox(const oxGeometryHolder& holder, const bool* cancel, oxGeometryData& box);

// Merges the holder and builds the triangle hierarchy into the feature.
bool fillGeometryDataFeature(const oxGeometryHolder& holder, oxGeometryDataFeature& feature, const bool* cancel);

// The arc's centre as a point feature (sourceType 0); false for a null arc.
bool makeCentrePointFeature(const oxArcOfCircleFeature* arc, oxPointer<oxPointFeature>& point);

// The triangles of a whole-geometry feature's box under the request's
// transformation T, as geometry data.
bool makeBoxGeometryDataFeature(const oxGeometryFeature& feature, const oxGenericTransformation<float>& T,
                                std::shared_ptr<oxGeometryHolder>& holder, oxPointer<oxGeometryDataFeature>& data,
                                const bool* cancel);

} // namespace ox::detail
