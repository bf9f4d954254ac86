/*
 * Defines the library's version record, which the header beside it declares.
 */
#include "simplification/core/oxSimplificationLibVersion.h"

namespace ox::oxSimplificationLib {

OX_DEFINE_VERSION_RECORD(1, 0, 0, 9799, 2020, 3)

} // namespace ox::oxSimplificationLib
