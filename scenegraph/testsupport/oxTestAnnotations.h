#pragma once

#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/core/oxPointer.h"

#include <cstdint>

namespace ox::test {

// Stream versions at which the annotation forms change.
inline constexpr uint32_t kV612 = 0x6000C;
inline constexpr uint32_t kV613 = 0x6000D;
inline constexpr uint32_t kV614 = 0x6000E;
inline constexpr uint32_t kV615 = 0x6000F;
inline constexpr uint32_t kV616 = 0x60010;
inline constexpr uint32_t kV617 = 0x60011;
inline constexpr uint32_t kV621 = 0x60015;
inline constexpr uint32_t kV622 = 0x60016;
inline constexpr uint32_t kV626 = 0x6001A;
inline constexpr uint32_t kV627 = 0x6001B;

// A text annotation using every field of the stream and variant forms: name,
// leaders with heads, a measure leader, colour, flags, metadata, two lines
// with sub- and superscripts and own properties, and children (a raster,
// an entry without annotation, a text with a child of its own).
oxPointer<oxAnnotationText> makeRichText();
// A raster annotation with a name, a size, a leader and metadata.
oxPointer<oxAnnotationRaster> makeRichRaster();

} // namespace ox::test
