#pragma once

#include "kernel/database/oxDMInstanceId.h"

#include <vector>

namespace kyd {

class ViewerApp;

namespace detail {

enum class VisibilityEdit { Hide, Show, Ghost, Unghost };

// One undo step for ids, then the selection emptied: its members have just
// been acted on. Nothing at all for an empty list.
void pushVisibilityStep(ViewerApp* controller, const std::vector<oxDMInstanceId>& ids, VisibilityEdit edit);

} // namespace detail
} // namespace kyd
