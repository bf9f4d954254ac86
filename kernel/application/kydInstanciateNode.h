#pragma once

#include "kernel/kydKernelApi.h"

namespace ox {
class oxSpatial;
}

namespace kyd {

// A copy of node that shares the heavy data of its geometries (buffers,
// material and texture states) with the source. Level-of-detail nodes are
// always copied with their children, their empty level slots closed up;
// other groups copy their children only when recursive. Null when the node
// cannot be copied. The copies are new objects without references.
KYD_KERNEL_API ox::oxSpatial* instanciateNode(ox::oxSpatial* node, bool recursive, bool passOn);

} // namespace kyd
