#pragma once

#include "system/oxFirstTouch.h"
#include "system/oxHugePages.h"

namespace ox::detail {

using ox::reserveHuge;
using ox::reserveHugeTouched;

} // namespace ox::detail
