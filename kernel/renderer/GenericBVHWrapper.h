#pragma once

#include "kernel/kydKernelApi.h"

#include "addons/bvh/oxGenericBVH.h"

#include <vector>

namespace kyd {

// The triangle hierarchy of one source model of the software scene and the
// tables the rasteriser reads in its place of the index data: per corner of
// each triangle (in the hierarchy's primitive order) a position in the
// compact vertex list, then one entry with the list's length. Each leaf owns
// a contiguous run of the compact list, one entry per distinct vertex.
struct KYD_KERNEL_API GenericBVHWrapper {
    ox::oxGenericBVH bvh;
    std::vector<unsigned> packedIndices;
    std::vector<unsigned> compactVertices;
};

} // namespace kyd
