#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kyd {

// The value types met under one metadata key (oxVariant::Type values, each
// once, in the order first met) and the key in UTF-8.
struct KYD_KERNEL_API kydDMTypes {
    std::vector<int32_t> types;
    std::string name;
};

} // namespace kyd
