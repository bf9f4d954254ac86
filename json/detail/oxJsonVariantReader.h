#pragma once

#include "json/detail/oxJsonParser.h"

#include <cstddef>

namespace ox {
class oxVariant;
}

namespace ox::json::detail {

// Reads the text (up to its length or its first zero byte, never changed and
// never copied) straight into a variant tree, with the grammar and the typing
// of the in-place parser and its conversion: no parse buffer and no zones, so
// the only memory touched is the tree's own. A key repeated inside one object
// gives DuplicateKey. `value` receives the top-level value on Ok only.
JsonParseResult parseJsonToVariant(const char* text, size_t length, oxVariant& value);

} // namespace ox::json::detail
