#pragma once

#include <cstdint>

namespace kyd {

// The id of an illustrate view; 0 is no view.
using IllustrateId = uint32_t;

} // namespace kyd
