#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>

namespace kyd {

// What one analysis of the models counts: leaf instances and triangles, all,
// shown and selected, of the full and of the simplified levels.
struct KYD_KERNEL_API kydSceneStatistics {
    uint64_t leafInstanceCount = 0;
    uint64_t triangleCount = 0;
    uint64_t selectedInstanceCount = 0;
    uint64_t displayedInstanceCount = 0;
    uint64_t displayedTriangleCount = 0;
    uint64_t displayedSimplifiedTriangleCount = 0;
    uint64_t simplifiedInstanceCount = 0;
    uint64_t selectedTriangleCount = 0;

    kydSceneStatistics& operator+=(const kydSceneStatistics& other);
    bool operator==(const kydSceneStatistics&) const = default;
};

} // namespace kyd
