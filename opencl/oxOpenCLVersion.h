#pragma once

#include "opencl/oxOpenCLApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxOpenCL {

// Version numbers and texts of the OpenCL probe library.
OX_DECLARE_VERSION_RECORD(OX_OPENCL_API);

} // namespace ox::oxOpenCL
