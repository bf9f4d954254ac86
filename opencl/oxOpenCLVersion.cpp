/*
 * Defines the library's version record, described as "3.0.0.9799 2020-3".
 */
#include "opencl/oxOpenCLVersion.h"

namespace ox::oxOpenCL {

OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)

} // namespace ox::oxOpenCL
