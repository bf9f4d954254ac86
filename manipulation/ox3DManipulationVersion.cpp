/*
 * Defines the version record that the header declares, in the same namespace.
 */
#include "manipulation/ox3DManipulationVersion.h"

namespace ox3DManipulation {

OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)

} // namespace ox3DManipulation
