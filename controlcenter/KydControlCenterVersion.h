#pragma once

#include "controlcenter/KydControlCenterApi.h"

#include "system/oxVersionRecord.h"

namespace kyd::controlcenter {

// Version numbers and texts of the control-centre library.
OX_DECLARE_VERSION_RECORD(KYD_CONTROLCENTER_API);

} // namespace kyd::controlcenter
