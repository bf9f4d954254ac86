#pragma once

#include "simplification/oxSimplificationApi.h"
#include "simplification/records/oxSimplificationRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox::MultiPassSimplification {

// Replays the collapses of every mesh in one order of increasing cost, each
// mesh's triangles counted as many times as its instance counter says, and
// notes for every level (triangles to remove from the whole scene, ascending)
// how many triangles of each mesh were removed when the level was reached.
// Every mesh's count is thus a prefix of its own collapse sequence. Meshes
// without history get no entry; an empty target list changes nothing. The
// in-memory form consumes the lists.
OX_SIMPLIFICATION_API void selectCostThresholds(EdgeCostMap& costs, const std::vector<uint64_t>& targets,
                                                CostThresholdMap& thresholds);
// The dump-file form reads through cursors made ready by prepareDumpCursors
// and never reads past the records each cursor covers.
OX_SIMPLIFICATION_API void selectCostThresholds(DumpableEdgeCostMap& costs, const std::vector<uint64_t>& targets,
                                                CostThresholdMap& thresholds);

// "1s 234ms", "1m 5s", "1h", "1d 0h 5m", "0ms".
OX_SIMPLIFICATION_API std::string formatDuration(int64_t ms);

} // namespace ox::MultiPassSimplification
