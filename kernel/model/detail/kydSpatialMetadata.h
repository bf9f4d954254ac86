#pragma once

#include <cstdint>

namespace ox {
class oxSpatial;
}

namespace kyd::detail {

// Drops the spatial's metadata of that type id, keeping the others.
void removeSpatialMetadata(ox::oxSpatial* spatial, int32_t typeId);

} // namespace kyd::detail
