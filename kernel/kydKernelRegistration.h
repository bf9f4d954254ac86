#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxSceneGraphRegistration.h"

#include <vector>

namespace kyd {

// The streamable classes of the kernel, in their fixed order of
// registration; unregistration runs the table backwards.
KYD_KERNEL_API const std::vector<ox::oxClassRegistration>& kernelClassRegistrations();

KYD_KERNEL_API void registerKernelFactories();
KYD_KERNEL_API void unregisterKernelFactories();

} // namespace kyd
