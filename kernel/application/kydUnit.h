#pragma once

#include <cstdint>

namespace kyd {

// Length units of the scene and of the display. 4 stands for a scene whose
// unit is not known; every value outside the table counts as millimetres.
enum Unit : int32_t {
    UnitMillimeter = 0,
    UnitCentimeter = 1,
    UnitMeter = 2,
    UnitInch = 3,
    UnitUnknown = 4,
};

} // namespace kyd
