#pragma once

#include <string>

namespace ctr::impl {

// Text as XML 1.0 character data: "&", "<" and ">" escaped (and '"' too for
// an attribute value); malformed UTF-8 and characters XML 1.0 does not allow
// are dropped, so the document stays well-formed whatever the caller stores.
std::string xmlText(const std::string& text, bool attribute);

} // namespace ctr::impl
