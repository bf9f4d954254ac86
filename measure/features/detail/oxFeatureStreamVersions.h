#pragma once

#include <cstdint>

namespace ox::detail {

// Stream versions (packed) at which the measurement records changed.
// 6.21: features carry their kind, an instance id and the current records.
inline constexpr std::uint32_t kFeatureStream621 = 0x60015;
// 6.26: world inverses, normals of points and arcs, the measurement's mode.
inline constexpr std::uint32_t kFeatureStream626 = 0x6001A;
// 6.29: no instance ids, no trailing byte after a measurement.
inline constexpr std::uint32_t kFeatureStream629 = 0x6001D;

} // namespace ox::detail
