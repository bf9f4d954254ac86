#pragma once

#include <cstdint>

namespace kyd {

// Outcome of a background simplification, as the poll reports it.
enum SimplificationResult : int32_t {
    SIMPLIFICATION_APPLIED = 0,
    SIMPLIFICATION_NOTHING_TO_SIMPLIFY = 1,
    SIMPLIFICATION_FAILED = 2,
    SIMPLIFICATION_SAVE_FAILED = 3,
    SIMPLIFICATION_CANCELED = 4,
    SIMPLIFICATION_RUNNING = 5,
    SIMPLIFICATION_IDLE = 6,
};

} // namespace kyd
