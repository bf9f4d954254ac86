#pragma once

#include "drivers/coretechno/oxCaoMeshDriver.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxProgressNotifier.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace ox {

// One face's triangles as the kernel hands them out; the arrays are the
// kernel's until cleanFaceTessellation.
struct oxCaoTessellationRecord {
    const void* vertices = nullptr;
    const void* normals = nullptr;
    const void* indices = nullptr;
    void* buffer2 = nullptr;
    void* buffer4 = nullptr;
    void* buffer5 = nullptr;
    uint64_t faceId = 0;
    uint32_t vertexCount = 0;
    uint32_t normalCount = 0;
    uint32_t indexCount = 0;
    int vertexType = 0;
    int normalType = 0;
    int indexType = 0;
    int secondType = 0;
    uint16_t value16 = 0;
    bool flag = false;
};

// The state of one load: where results go, what was built per kernel id, the
// material caches and the progress counters.
class oxCaoMeshDriver::Session {
public:
    Session(oxCoreTechnoInterface* ctInterface, Objects& output, oxProgressNotifierInterface* notifier)
        : mInterface(ctInterface), mOutput(output), mNotifier(notifier)
    {}

    // One record for the face, and buffers of its sizes when both are non-zero.
    bool buildFaceBuffers(Id faceId, oxPointer<oxVertexBuffer>& vertices, oxPointer<oxIndexBuffer>& indices);
    // One record per face, and buffers holding all of them.
    bool buildBuffersAndInitializeTesselation(const std::vector<Id>& faces, oxPointer<oxVertexBuffer>& vertices,
                                              oxPointer<oxIndexBuffer>& indices);
    void releaseTesselations();
    // False when the user asked to stop.
    bool reportProgress();

    static oxVertexBuffer* NewVertexBuffer(uint32_t count);

    oxCoreTechnoInterface* mInterface;
    Objects& mOutput;
    oxProgressNotifierInterface* mNotifier;
    std::vector<oxCaoTessellationRecord> mRecords;
    std::map<Id, oxPointer<oxSpatial>> mBodies;
    std::map<Id, oxPointer<oxSpatial>> mComponents;
    std::map<int, oxPointer<oxMaterialState>> mMaterials;
    std::map<int, oxPointer<oxMaterialState>> mColors;
    std::map<Id, oxPointer<oxGeometry>> mFaces;
    unsigned mLoadFlags = 0;
    unsigned mFaceCount = 0;
    unsigned mFacesDone = 0;
    unsigned mFacesUncovered = 0;
    unsigned mComponentCount = 0;
    unsigned mComponentsDone = 0;
    bool mLoadMetadata = false;
    bool mLoadAnnotations = false;
    bool mReturnOriginalAnnotationData = false;

private:
    bool queryTessellation(oxCaoTessellationRecord& record);
};

// Drops from values every entry that reference holds with an equal value: an
// instance repeats no attribute of what it places.
inline void oxCaoRemoveEqualEntries(oxVariantMapImpl& values, const oxVariantMapImpl& reference)
{
    for (auto it = values.begin(); it != values.end();) {
        auto own = reference.find(it->first);
        it = own != reference.end() && own->second == it->second ? values.erase(it) : std::next(it);
    }
}

// The GD&T symbol table: markup tags of the PMI texts to their UTF-8 symbols.
void oxCaoFillSymbolTable(std::map<std::string, std::string>& symbols);

// What a parse step hands down to the objects below it.
struct oxCaoMeshDriver::ParseState {
    const std::string* fileName = nullptr;
    oxVariantMapImpl instanceMetadata;
    std::string instanceName;
    std::string instanceOriginalName;
    Id objectId = 0;
    Id parentId = 0;
    Id grandParentId = 0;
    oxSpatial* parentNode = nullptr;
    oxPointer<oxMaterialState> material;
    int bodyCounter = 0;
    int faceCounter = 0;
    Transformation transformation;
    int kind = 3;
    int parentKind = 3;
    bool severalGeometricChildren = false;
    bool visible = true;

    enum Kind : int { kPart = 0, kAssembly = 1, kComponent = 2, kRoot = 3 };
};

} // namespace ox
