#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"

namespace kyd {

const oxDMInstanceId oxDMInstanceId::null;
const oxDMComponentId oxDMComponentId::null;

} // namespace kyd
