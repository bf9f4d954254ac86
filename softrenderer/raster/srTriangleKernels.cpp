/*
 * Instantiates rasterizeTriangle explicitly for the 32 combinations of its five boolean template
 * parameters: eight settings of the first three, each with four of the last two.
 */
#include "softrenderer/raster/detail/srTriangleKernel.h"

namespace sr {

// The argument types have to match the template declared in the included header. After a change
// there this list must follow, or the instantiations name no template and the build stops.
#define SR_KERNEL(O, C, F, N, K)                                                                                     \
    template void rasterizeTriangle<O, C, F, N, K>(const srRasterizerWorkers&, srRasterThreadContext&, unsigned,    \
                                                   unsigned, unsigned, const srInstanceProjection&, std::uint32_t);
#define SR_KERNELS_OF(O, C, F)                                                                                      \
    SR_KERNEL(O, C, F, true, true)                                                                                   \
    SR_KERNEL(O, C, F, true, false)                                                                                  \
    SR_KERNEL(O, C, F, false, true)                                                                                  \
    SR_KERNEL(O, C, F, false, false)

// Traversal variants 1 to 8, four kernels each.
SR_KERNELS_OF(false, false, false)
SR_KERNELS_OF(true, false, false)
SR_KERNELS_OF(false, true, false)
SR_KERNELS_OF(true, true, false)
SR_KERNELS_OF(false, false, true)
SR_KERNELS_OF(true, false, true)
SR_KERNELS_OF(false, true, true)
SR_KERNELS_OF(true, true, true)

#undef SR_KERNELS_OF
#undef SR_KERNEL

} // namespace sr
