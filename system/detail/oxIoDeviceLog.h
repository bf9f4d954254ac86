#pragma once

namespace ox::impl {

// One CRITICAL record without category, when a logger exists.
void logIoDeviceCritical(const char* text);

} // namespace ox::impl
