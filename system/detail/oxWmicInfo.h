#pragma once

namespace ox::impl {

// Forgets the system-information classes gathered for the hardware report.
void ClearWmicInfo();

} // namespace ox::impl
