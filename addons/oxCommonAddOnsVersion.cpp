/*
 * Defines the version record that the header declares, with this library's numbers.
 */
#include "addons/oxCommonAddOnsVersion.h"

namespace ox::oxCommonAddOns {

OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)

} // namespace ox::oxCommonAddOns
