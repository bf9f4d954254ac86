#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"

#include <cstdint>

namespace ox {

class oxSpatial;

// Base of the metadata kinds attached to a spatial. The type id says which
// kind an object is; the ids are fixed across every library of the system
// (1 shader, 2 world units, 3 semantic, 4 instance, 5 annotation, 7 decal,
// 8 multi-screen, 9 vector export, 10 common interface, 11 auto-rotation,
// 12 instance counter, 14 export, -2 pass, -3 renderer), so that code in one
// library finds a kind defined in another. A spatial holds at most one
// object per id.
class OX_SCENEGRAPH_API oxMetadataInterface : public oxObject {
    OX_DECLARE_RTTI
public:
    ~oxMetadataInterface() override = default;

    int32_t GetMetadataType() const { return MetadataType; }

    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

    // Called by the owning spatial once a stream load has linked everything.
    virtual void updateMetaData(oxSpatial* owner);

    // Set once by the concrete class's constructor; never streamed.
    const int32_t MetadataType;

protected:
    explicit oxMetadataInterface(int type) : MetadataType(type) {}
};

} // namespace ox
