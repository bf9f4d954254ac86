/*
 * Gives the two reserved material ids their single definition.
 */
#include "kernel/materials/MaterialId.h"

namespace kyd {

const MaterialId MaterialId::null(0);
const MaterialId MaterialId::defaultMaterial(1);

} // namespace kyd
