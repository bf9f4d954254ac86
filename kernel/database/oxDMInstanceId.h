#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>

namespace kyd {

// The id of an instance of the model database. 0 is no instance; the
// database hands ids out from 1 upwards and never twice until it is cleared.
struct KYD_KERNEL_API oxDMInstanceId {
    static const oxDMInstanceId null;

    constexpr oxDMInstanceId() = default;
    constexpr explicit oxDMInstanceId(uint32_t value) : id(value) {}

    friend constexpr bool operator==(oxDMInstanceId a, oxDMInstanceId b) { return a.id == b.id; }
    friend constexpr bool operator<(oxDMInstanceId a, oxDMInstanceId b) { return a.id < b.id; }

    uint32_t id = 0;
};

} // namespace kyd
