#pragma once

#include "drivers/meshdrivers/detail/oxCancellableFunctor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ox {
class oxDataStream;
class oxTriMesh;
} // namespace ox

namespace ox::meshdrivers {

// The three walks of the STL writer: 0 counts the triangles and vertices,
// 1 finds the lowest corner of the transformed vertices, 2 writes the
// triangle records moved by that corner.
class StlFunctor : public oxCancellableFunctor {
public:
    enum Pass { Count = 0, Bounds = 1, Write = 2 };

    explicit StlFunctor(oxProgressNotifierInterface* notifier);
    ~StlFunctor() override;

    void onObject(oxSpatial* spatial) override;

    void setPass(Pass pass) { mPass = pass; }
    void setStream(oxDataStream* stream) { mStream = stream; }
    // Writes what the record buffer still holds.
    void flush();

    uint32_t triangleTotal() const { return mTriangleTotal; }
    uint32_t vertexTotal() const { return mVertexTotal; }
    const float* corner() const { return mCorner; }
    // Triangle records handed to the stream.
    uint64_t recordsWritten() const { return mRecordsWritten; }

    // The attribute word of a diffuse colour: 5 bits a channel, red lowest.
    static uint16_t attributeWord(float red, float green, float blue);

private:
    void findCorner(const oxTriMesh& mesh);
    void writeTriangles(const oxTriMesh& mesh);

    oxDataStream* mStream = nullptr;
    float mCorner[4] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f};
    Pass mPass = Count;
    uint32_t mVertexTotal = 0;
    uint32_t mTriangleTotal = 0;
    uint64_t mRecordsWritten = 0;
    std::unique_ptr<char[]> mRecords;
    size_t mFill = 0;
};

} // namespace ox::meshdrivers
