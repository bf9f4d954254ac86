#pragma once

#include <cstdint>
#include <string>

namespace ox::impl {

// Byte sizes for the hardware report in binary units: 8589934592 gives "8G",
// 2684354560 "2.5G", 1536 "1.5k", 1000 "1000"; one decimal below 100, exact
// halves rounded down.
std::string ByteSizeText(uint64_t bytes);
// The same with a "-" in front of negative values (-1 gives "-1").
std::string SignedByteSizeText(int64_t bytes);

} // namespace ox::impl
