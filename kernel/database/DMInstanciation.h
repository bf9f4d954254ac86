#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxVariant.h"

#include <string>

namespace ox {
class oxNode;
class oxSpatial;
} // namespace ox

namespace kyd {

// One placement of the instancing list: a copy of spatial goes below parent
// with the placement's local transformation, name and metadata.
struct KYD_KERNEL_API DMInstanciation {
    ox::oxNode* parent = nullptr;
    ox::oxSpatial* spatial = nullptr;
    ox::oxGenericTransformation<float> transformation;
    std::string name;
    ox::oxVariantMapImpl metadata;
};

} // namespace kyd
