#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>

namespace kyd {

// The id of a component of the model database, with the same rules as the
// instance ids: 0 is none, handed out from 1 and never reused until cleared.
struct KYD_KERNEL_API oxDMComponentId {
    static const oxDMComponentId null;

    constexpr oxDMComponentId() = default;
    constexpr explicit oxDMComponentId(uint32_t value) : id(value) {}

    friend constexpr bool operator==(oxDMComponentId a, oxDMComponentId b) { return a.id == b.id; }
    friend constexpr bool operator<(oxDMComponentId a, oxDMComponentId b) { return a.id < b.id; }

    uint32_t id = 0;
};

} // namespace kyd
