#pragma once

#include "simplification/oxSimplificationApi.h"
#include "simplification/records/oxSimplificationRecords.h"

#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxProgressNotifierInterface;
class oxTriMesh;
class oxVertexBuffer;

namespace SingleMeshSimplification {

// Result codes of SimplifyMesh.
enum : uint32_t {
    eDone = 0,
    eLoadFailed = 0x01, // the out-of-core data of a buffer could not be loaded
    eCanceled = 0x10,
    eMissingBuffer = 0x20,
};

// Simplifies a copy of the mesh by collapsing its cheapest edge, again and
// again; the mesh itself is only read. Every pointer is optional:
// - targets (descending triangle counts, none above the mesh's) with output:
//   one snapshot per target in output->mMeshData, taken when the count is
//   first reached;
// - history: one record (minus the cost, faces removed) per collapse, the
//   whole mesh down, after one (count, count) record for the triangles that
//   welding and degenerate faces removed;
// - weights: one vertex of attribute weights (CreateDefaultWeights);
// - progress: cancellation, and increments that add up to the triangle count.
// Returns eDone, eLoadFailed, eCanceled or eMissingBuffer.
OX_SIMPLIFICATION_API uint32_t SimplifyMesh(oxTriMesh* mesh, const std::vector<uint32_t>* targets,
                                            MultiPassSimplification::oxSimplificationOutput* output,
                                            MultiPassSimplification::CostList* history, const oxVertexBuffer* weights,
                                            oxProgressNotifierInterface* progress);

// One clone of the source per non-empty snapshot of the output, with buffers
// made from it; the snapshot's arrays are taken over and freed. Entries of
// empty snapshots are left as they were.
OX_SIMPLIFICATION_API void BuildMeshesFromMeshData(const oxTriMesh* source,
                                                   MultiPassSimplification::oxSimplificationOutput& output,
                                                   std::vector<oxPointer<oxTriMesh>>& meshes);

} // namespace SingleMeshSimplification
} // namespace ox
