/*
 * Defines the version record that the header declares for this library.
 */
#include "measure/oxMeasureVersion.h"

namespace ox::oxMeasure {

OX_DEFINE_VERSION_RECORD(1, 0, 0, 9799, 2020, 3)

} // namespace ox::oxMeasure
