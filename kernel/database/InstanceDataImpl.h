#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"

#include "system/oxVariant.h"

#include <string>
#include <vector>

namespace kyd {

// The details of a live instance: its children in the order they were
// attached, its own metadata and its own name (UTF-8).
struct KYD_KERNEL_API InstanceDataImpl {
    std::vector<oxDMInstanceId> children;
    ox::oxVariantMapImpl metadata;
    std::string name;
};

} // namespace kyd
