#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace ox {
class oxGeometry;
}

namespace kyd {

// A picked geometry with two points of the pick (the hit and its normal).
struct tPickedItem {
    tPickedItem(ox::oxGeometry* pickedGeometry, const Wm4::Vector3<float>& first, const Wm4::Vector3<float>& second)
        : geometry(pickedGeometry), point(first), normal(second)
    {}

    ox::oxGeometry* geometry;
    Wm4::Vector3<float> point;
    Wm4::Vector3<float> normal;
};

} // namespace kyd
