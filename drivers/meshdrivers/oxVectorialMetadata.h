#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include "scenegraph/metadata/oxMetadataInterface.h"

#include <cstdint>
#include <string>

namespace ox {

// The page of a vector drawing and how world space projects onto it, attached
// to the root of the sub-tree an SVG or DXF writer saves.
class OX_MESHDRIVERS_API oxVectorialMetadata : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 9;

    oxVectorialMetadata();
    ~oxVectorialMetadata() override;

    OX_NO_CONTROLLERS_NO_NAME()

    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

    std::string title;
    std::string description;
    int32_t pageWidthInMM = 210;
    int32_t pageHeightInMM = 297;
    // 4x4, row by row, applied to a row vector (x, y, z, 1).
    float viewProjection[16] = {};
    // m00, m01, m10, m11, then the offset tx, ty: normalised point to page millimetres.
    float ndcToPageTransform[6] = {};
    // Line-width units per millimetre.
    float lineWidthScale = 30.0f / 25.4f;
};

} // namespace ox
