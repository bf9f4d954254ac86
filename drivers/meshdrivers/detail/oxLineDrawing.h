#pragma once

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"

#include <functional>
#include <string>
#include <vector>

namespace ox {
class oxIoDevice;
class oxProgressNotifierInterface;
class oxVectorialMetadata;
} // namespace ox

namespace ox::meshdrivers {

class oxLineFunctor;

// The save of a line drawing shared by the SVG and DXF writers: one spatial
// root carrying vectorial metadata, a counting walk, the header, the writing
// walk, the footer. False when the input is refused, the notifier cancelled,
// a line could not be written or the device failed.
[[nodiscard]] bool saveLineDrawing(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                   oxProgressNotifierInterface* notifier, oxLineFunctor& functor,
                                   const std::function<std::string(const oxVectorialMetadata&)>& header,
                                   const std::string& footer);

// The root's vectorial metadata, null when the list is not one spatial that has some.
const oxVectorialMetadata* drawingMetadata(const std::vector<oxPointer<oxObject>>& objects);

} // namespace ox::meshdrivers
