#pragma once

#include "kernel/application/KydPickingListener.h"
#include "kernel/materials/MaterialId.h"

namespace kyd {

// The material dropped on the view, applied to what the pick finds.
class KydDropMaterialUserData : public KydPickingBasicUserData {
public:
    MaterialId materialId;
};

} // namespace kyd
