#pragma once

#include "system/oxHugePages.h"

namespace ox::detail {

using ox::reserveHuge;

} // namespace ox::detail
