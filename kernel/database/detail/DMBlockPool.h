#pragma once

#include "system/oxBlockPool.h"

namespace kyd::detail {

// The database's records draw on the process's block pools.
using DMBlockPool = ox::oxBlockPool;

} // namespace kyd::detail
