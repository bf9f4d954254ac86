/*
 * Defines the version record that the contouring library's version header declares.
 */
#include "contouring/oxContouringVersion.h"

namespace ox::oxContouringLib {

OX_DEFINE_VERSION_RECORD(1, 0, 0, 9799, 2020, 3)

} // namespace ox::oxContouringLib
