#pragma once

#include "webclient/oxHttpApi.h"

#include <cstdint>
#include <string>

namespace ox {

// A rate or size with the prefixes k, M, G, T and P of 1000, or of 1024 when
// binary: one decimal below 100 (trailing zeros dropped), whole above
// ("1.5k", "146k", "999").
OX_HTTP_API std::string formatQuantity(double value, bool binary);
// A byte count with prefixes of 1024.
OX_HTTP_API std::string formatByteCount(uint64_t bytes);

} // namespace ox
