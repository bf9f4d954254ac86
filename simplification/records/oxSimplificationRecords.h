#pragma once

#include "simplification/oxSimplificationApi.h"

#include "scenegraph/buffers/oxAttributes.h"

#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxProgressNotifierInterface;
class oxTriMesh;
class oxVertexBuffer;

namespace MultiPassSimplification {

// Result bits of a simplification; 0 is success.
enum ResultCode : uint32_t {
    eSimplificationError = 0x01, // a mesh's data could not be loaded
    eDumpFileError = 0x02,
    eDumpMeshError = 0x04,
    eInvalidRatio = 0x08,
    eCanceled = 0x10,
    eInvalidMesh = 0x20, // callers treat it as success
    eUnspecifiedError = 0x40,
    eOutOfMemory = 0x80,
};

// The texts of the set bits in increasing bit order, each ending with ";";
// "no error" when none is set.
OX_SIMPLIFICATION_API std::string ErrorCodeToString(uint32_t code);

// Settings of one simplifyMeshes call. Pointers belong to the caller.
struct OX_SIMPLIFICATION_API tSimplificationAttributes {
    // One vertex of per-attribute weights (CreateDefaultWeights); null: positions only.
    oxVertexBuffer* mWeights = nullptr;
    // UTF-8 path of the cost dump file; null keeps the costs in memory.
    const std::string* mUtf8DumpFile = nullptr;
    // UTF-8 folder of the mesh files; null or empty writes none.
    const std::string* mUtf8OutputDirectory = nullptr;
    oxProgressNotifierInterface* mProgressNotifier = nullptr;
    uint64_t mDumpReadBufferSize = 0x100000;
    // 0: no budget; above 0x7FFFFFFF counts as 0x7FFFFFFF.
    uint64_t mMaxLoadedBytes = 0x20000000;
    uint32_t mNoThreads = 1;
    uint32_t mMaxLoadedMeshes = 0;
    uint32_t mMaxOpenGroups = 0;
    uint32_t mMinNoTrianglesPerJob = 0;
    uint32_t mDoNotStreamAlreadyStreamedNodes : 1 = 0;
    uint32_t mSingleOutputFile : 1 = 0;
};

// The settings to start from: 100000 triangles per job.
OX_SIMPLIFICATION_API tSimplificationAttributes CreateDefaultSimplificationAttributes();

// Flags of one pass.
enum PassFlag : uint32_t {
    mFirstPass = 0x01,
    mDumpMeshFiles = 0x02,
    mKeepOriginalData = 0x04,
    mForceFreeCPUData = 0x08,
    mDoNotStreamAlreadyStreamedNodes = 0x10,
    mSingleOutputFile = 0x20,
};

struct CostRecord {
    float cost = 0.0f;      // minus the collapse cost: larger is cheaper
    uint32_t triangles = 0; // triangles the collapse removed
};
using CostList = std::deque<CostRecord>;

// Where one mesh's records lie in the cost dump file, and its read buffer.
struct DumpCursor {
    std::unique_ptr<char[]> buffer;
    uint64_t bufferSize = 0;
    std::streamoff filePosition = -1;
    std::fstream* stream = nullptr;
    uint64_t bufferFill = 0;
    int64_t readOffset = -1;
    uint64_t bytesLeft = 0;
    int64_t recordsConsumed = -1;
    uint64_t recordCount = 0;
    CostRecord current;
};

using EdgeCostMap = std::map<oxTriMesh*, CostList>;
using DumpableEdgeCostMap = std::map<oxTriMesh*, DumpCursor>;
// Per mesh, per level: the triangles the second pass removes.
using CostThresholdMap = std::map<oxTriMesh*, std::vector<uint64_t>>;

struct PassParameters {
    oxVertexBuffer* mWeights = nullptr;
    oxProgressNotifierInterface* mProgressNotifier = nullptr;
    const std::string* mUtf8OutputDirectory = nullptr;
    std::fstream* mDumpStream = nullptr;
    CostThresholdMap* mCostThresholdMap = nullptr;
    EdgeCostMap* mEdgeCostMap = nullptr;
    DumpableEdgeCostMap* mDumpableEdgeCostMap = nullptr;
    uint64_t mChunkSize = 0;
    uint32_t mMinNoTrianglesPerJob = 0;
    uint32_t mFlags = 0;
};

struct SchedulerLimits {
    uint64_t mMaxLoadedBytes = 0;
    uint32_t mMaxLoadedMeshes = 0;
    uint32_t mMaxOpenGroups = 0;
    uint32_t mNoThreads = 1;
};

// The levels of one single-mesh simplification. The record does not own the
// arrays of its mesh data: copies share them, and whoever consumes them
// (BuildMeshesFromMeshData) frees them.
class OX_SIMPLIFICATION_API oxSimplificationOutput {
public:
    struct oxMeshData {
        char* vertices = nullptr;
        uint32_t* indices = nullptr;
        uint64_t vertexCount = 0;
        uint64_t indexCount = 0;
    };

    explicit oxSimplificationOutput(size_t count = 0) : mMeshData(count) {}

    // vertexCount vertices of the layout (rounded up to whole 32-bit words)
    // and 3 x triangleCount indices, contents undefined.
    static oxMeshData CreateMeshData(const oxAttributes& layout, uint32_t vertexCount, uint32_t triangleCount);
    static oxMeshData DefaultMeshData() { return {}; }
    // Frees the arrays of a record and zeroes it.
    static void FreeMeshData(oxMeshData& data);

    std::vector<oxMeshData> mMeshData;
    oxAttributes mAttributes;
    uint32_t mResult = 0;
};

} // namespace MultiPassSimplification
} // namespace ox
