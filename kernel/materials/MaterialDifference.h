#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"
#include "kernel/materials/MaterialId.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace kyd {

// The change of one material in one illustrate view against the collected
// materials. Original states null: the material was made in the view. A
// record whose lists are empty and whose view states are its original
// states carries no change and is dropped.
struct KYD_KERNEL_API MaterialDifference {
    int32_t type = -1;
    // Not stored with the view.
    uint32_t thumbnailId = 0;
    ox::oxPointer<ox::oxMaterialState> originalMaterial;
    ox::oxPointer<ox::oxTextureState> originalTexture;
    ox::oxPointer<ox::oxMaterialState> viewMaterial;
    ox::oxPointer<ox::oxTextureState> viewTexture;
    std::vector<oxDMInstanceId> addedInstances;
    std::vector<oxDMInstanceId> removedInstances;
    QString name;
    bool deleted = false;
};

} // namespace kyd
