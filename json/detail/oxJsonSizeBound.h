#pragma once

#include "system/oxVariant.h"

#include <cstddef>

namespace ox::json::detail {

// No less than the byte count of the JSON text the streamer writes for the
// map or list (compact, or pretty with its line feeds and tabs), found without
// formatting a number or escaping a text: what a writer into memory reserves
// up front, so the text is written once into memory touched once.
size_t jsonTextSizeBound(const oxVariant::oxVariantMapImpl& map, bool pretty);
size_t jsonTextSizeBound(const oxVariant::oxVariantListImpl& list, bool pretty);

} // namespace ox::json::detail
