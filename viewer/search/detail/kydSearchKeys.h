#pragma once

class QEvent;

namespace kyd::detail {

// Accepts the shortcut override of Ctrl+A and the arrows, so that these keys
// reach the search widgets instead of the application's shortcuts; true when
// the event was such an override.
bool holdsSearchKey(QEvent* event);

} // namespace kyd::detail
