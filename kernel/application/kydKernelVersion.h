#pragma once

#include "kernel/kydKernelApi.h"

#include "system/oxVersionRecord.h"

namespace kyd::KydKernel {

// Version numbers and texts of the kernel library.
OX_DECLARE_VERSION_RECORD(KYD_KERNEL_API);

} // namespace kyd::KydKernel
