/*
 * Defines the version record that the matching header declares for this library.
 */
#include "controlcenter/KydControlCenterVersion.h"

namespace kyd::controlcenter {

OX_DEFINE_VERSION_RECORD(2, 4, 4380, 0, 2020, 3)

} // namespace kyd::controlcenter
