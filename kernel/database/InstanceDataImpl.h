#pragma once

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"

#include "system/oxVariant.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kyd {

// The details of a live instance: its children in the order they were
// attached, its own metadata and its own name (UTF-8).
struct KYD_KERNEL_API InstanceDataImpl {
    // A model holds one per instance, by the million: they come from a pool
    // that keeps freed records for the next ones.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    std::vector<oxDMInstanceId> children;
    ox::oxVariantMapImpl metadata;
    std::string name;
};

} // namespace kyd
