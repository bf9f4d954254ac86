/*
 * Defines the version record that the header declares for the JSON library.
 */
#include "json/oxJsonVersion.h"

namespace ox::oxJson {

OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)

} // namespace ox::oxJson
