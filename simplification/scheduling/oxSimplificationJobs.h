#pragma once

#include "simplification/records/oxSimplificationRecords.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ox {

class oxSimplificationTask;
class oxTriMesh;

// One child of the subtree root whose meshes are written to one mesh file
// once they are all done (second pass with an output folder).
struct OutputGroup {
    uint32_t meshCount = 0;
    uint32_t reserved = 0;
    uint32_t done = 0;
    uint32_t result = 0;
    oxPointer<oxSpatial> node; // the child, or what replaced it
    std::string path; // UTF-8
    uint32_t flags = 0; // bit 0 leave streamed meshes out, bit 1 append to one file
};

// The meshes loaded, simplified and released together. While the job travels
// from the loader to the scheduler, bit 0 of a mesh word says its vertex
// buffer was not in memory, bit 1 the same of its index buffer.
struct SimplificationJob {
    std::vector<std::pair<uintptr_t, OutputGroup*>> entries;
    // Units taken from the byte budget and the mesh slots for this job, given
    // back exactly when it is released.
    uint32_t byteUnits = 0;
    uint32_t meshUnits = 0;

    oxTriMesh* mesh(size_t i) const { return reinterpret_cast<oxTriMesh*>(entries[i].first & ~uintptr_t(3)); }
};

struct MeshJobSlot {
    std::vector<uint64_t>* thresholds = nullptr;
    MultiPassSimplification::CostList* costList = nullptr;
    MultiPassSimplification::DumpCursor* dumpCursor = nullptr;
    uint8_t vertexBufferWasResident = 1;
    uint8_t indexBufferWasResident = 1;
    MultiPassSimplification::oxSimplificationOutput output;
    // The list written to the dump file when there is one.
    std::unique_ptr<MultiPassSimplification::CostList> ownedList;
};

struct JobRecord {
    std::vector<MeshJobSlot> slots;
    SimplificationJob* job = nullptr;
    std::unique_ptr<oxSimplificationTask> task;
    double loadMs = 0;
    double taskMs = 0;
};

// Visits n items sorted ascending so that large and small ones alternate: the
// bit reversal of P - 1 - i over the next power of two P, indices from n on
// skipped. n = 5: 3, 1, 2, 4, 0.
std::vector<size_t> spreadingOrder(size_t n);

// File name of a group: one path component made of the child's name with
// every separator, "..", NUL and control character replaced, prefixed by the
// group's index so that equal names stay apart, with the scene-stream
// extension.
std::string groupFileName(size_t index, const std::string& childName);
// folder + "/" + name, backslashes turned to slashes; empty when the result
// would not lie inside the folder.
std::string pathInsideFolder(const std::string& folder, const std::string& name);

} // namespace ox
