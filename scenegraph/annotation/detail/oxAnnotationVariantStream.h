#pragma once

#include "system/oxVariant.h"

#include <cstdint>

namespace ox {

class oxBaseStream;

namespace annotation::detail {

// The scene stream's encoding of variant maps (an entry count, then per entry
// in key order the key as a stream string and the value as an int32 type code
// and its payload), which annotations and annotation views use for their free
// metadata. It is the semantic metadata's encoding; the annotation classes keep
// their own copy so that they do not depend on that class.
//
// Reading is bounded: every count is checked against the bytes left before
// anything is allocated, and maps and lists nested deeper than
// kMaxVariantDepth fail the stream instead of recursing further.
inline constexpr int kMaxVariantDepth = 64;

// Puts the stream in its error state and fails the load in progress, so that
// the reader stops at the record that cannot be read.
void markStreamFailed(oxBaseStream& stream);

int64_t diskUsedVariantMap(const oxBaseStream& stream, const oxVariantMapImpl& map);
void saveVariantMap(oxBaseStream& stream, const oxVariantMapImpl& map);
// Inserts the entries read into map (an entry already there is kept).
void loadVariantMap(oxBaseStream& stream, oxVariantMapImpl& map);

} // namespace annotation::detail
} // namespace ox
