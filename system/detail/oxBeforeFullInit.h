#pragma once

namespace ox::impl {

// Writes the CRITICAL record text when the system library is not fully
// started: locks and threads made before then work, but are not expected.
void reportIfBeforeFullInit(const char* text);

} // namespace ox::impl
