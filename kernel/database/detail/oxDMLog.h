#pragma once

#include <cstdint>

namespace kyd::detail {

// One DEBUG record with an empty category: the message translated in the Qt
// context "Logs", with "%1" replaced by the id in decimal. Nothing is
// translated while DEBUG records are off.
void logDatabase(const char* message);
void logDatabase(const char* message, uint64_t id);

} // namespace kyd::detail
