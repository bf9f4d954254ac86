#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>

namespace kyd {

// A material of the material manager, ordered as unsigned numbers.
struct KYD_KERNEL_API MaterialId {
    static const MaterialId null;            // 0: no material
    static const MaterialId defaultMaterial; // 1

    constexpr MaterialId() = default;
    constexpr explicit MaterialId(uint32_t value) : id(value) {}

    friend constexpr bool operator==(MaterialId a, MaterialId b) { return a.id == b.id; }
    friend constexpr bool operator!=(MaterialId a, MaterialId b) { return a.id != b.id; }
    friend constexpr bool operator<(MaterialId a, MaterialId b) { return a.id < b.id; }

    uint32_t id = 0;
};

} // namespace kyd
