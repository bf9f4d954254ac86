#pragma once

#include "kernel/selection/detail/kydSelectionWalk.h"

#include <vector>

namespace ox {
class ConcurrentPool;
class oxSpatial;
} // namespace ox

namespace kyd {
class oxDMIApplication;
}

namespace kyd::detail {

// The tables and the visible space of the application's model; false, with
// the context left at its empty values, when the application has no model.
bool fillFromApplication(const oxDMIApplication* application, WalkContext& context);
// The model root of the application's renderer, or null.
const ox::oxSpatial* modelRootOf(const oxDMIApplication* application);
// The process-wide pool, or the application's own (the selection solver's
// walks, so that they do not hold up the GUI's); null when there is none.
ox::ConcurrentPool* globalPool();
ox::ConcurrentPool* workerPoolOf(oxDMIApplication* application);

} // namespace kyd::detail
