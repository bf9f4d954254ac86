#pragma once

#include <functional>

namespace kyd::detail {

// Called once a conversion has read its raw file, before it writes anything:
// tests change the folder there to show that nothing after it goes by path.
// Empty in the program.
void setAfterRawReadHook(std::function<void()> hook);

} // namespace kyd::detail
