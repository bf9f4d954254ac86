/*
 * Produces the 50-byte triangle records of a binary STL file from the meshes it is shown, in
 * passes selected by mPass. Count adds up triangles and vertices, Bounds lowers mCorner to the
 * smallest transformed coordinates, and Write subtracts that corner from each vertex, so Bounds
 * has to be complete before Write begins. Records collect in one block that goes to the stream
 * when full; a last, partly filled block needs a further flush.
 */
#include "drivers/meshdrivers/detail/StlFunctor.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "system/oxDataStream.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ox::meshdrivers {

namespace {

constexpr size_t kRecordSize = 50;
// Records are gathered and handed to the device in blocks of this many bytes:
// large enough that the device's own cost per call disappears.
constexpr size_t kBlockSize = kRecordSize * 20000;

// Three floats without padding: writeTriangles copies three of these as 36 raw bytes, so add no
// member.
struct Point {
    float x, y, z;
};

Point transformPoint(const Wm4::Matrix4<float>& m, const float* p)
{
    // Row vector times matrix, without division by w.
    return {p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0),
            p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1),
            p[0] * m(0, 2) + p[1] * m(1, 2) + p[2] * m(2, 2) + m(3, 2)};
}

// Maps 0 to 1 onto 0 to 31, rounding down: 0.5 gives 15. NaN is turned into 0 first, because clamp
// would pass it on and its conversion to int is undefined.
int channel(float value)
{
    // Out-of-range colours saturate instead of wrapping round the 5 bits.
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    return int(clamped * 31.0f) & 0x1F;
}

bool hasPositions(const oxVertexBuffer* vertices)
{
    return vertices && vertices->GetAttributes().GetPositionChannels() >= 3;
}

// The positions read in place: the buffer's own accessor checks its layout on
// every call, which costs more than the rest of a record.
class PositionReader {
public:
    explicit PositionReader(const oxVertexBuffer& vertices)
        : mBase(reinterpret_cast<const char*>(vertices.PositionTuple(0))),
          mStride(size_t(vertices.GetVertexSizeByte())),
          mCount(mBase ? vertices.GetVertexQuantity() : 0)
    {}
    int count() const { return mCount; }
    // The index must lie in [0, count()).
    const float* operator[](int64_t index) const
    {
        return reinterpret_cast<const float*>(mBase + size_t(index) * mStride);
    }

private:
    // Borrowed from the vertex buffer, so the reader must not outlive the buffer's data.
    const char* mBase;
    size_t mStride;
    int mCount;
};

} // namespace

StlFunctor::StlFunctor(oxProgressNotifierInterface* notifier)
    : oxCancellableFunctor(notifier), mRecords(std::make_unique<char[]>(kBlockSize))
{}

StlFunctor::~StlFunctor() = default;

// Five bits a channel with red lowest and the top bit clear: (1, 0.5, 0) gives 31 + 15 * 32 = 511.
uint16_t StlFunctor::attributeWord(float red, float green, float blue)
{
    return uint16_t(channel(red) | (channel(green) << 5) | (channel(blue) << 10));
}

void StlFunctor::onObject(oxSpatial* spatial)
{
    // Objects that are not triangle meshes give null here and are passed over in every pass.
    auto* mesh = oxStaticCast<oxTriMesh>(spatial);
    if (!mesh)
        return;
    switch (mPass) {
    case Count:
        // A negative quantity counts as 0; converted directly, -1 would add 4,294,967,295.
        mTriangleTotal += uint32_t(std::max(mesh->GetTriangleQuantity(), 0));
        if (mesh->getVertexBuffer())
            mVertexTotal += uint32_t(std::max(mesh->getVertexBuffer()->GetVertexQuantity(), 0));
        break;
    case Bounds: findCorner(*mesh); break;
    case Write: writeTriangles(*mesh); break;
    }
}

void StlFunctor::findCorner(const oxTriMesh& mesh)
{
    oxVertexBuffer* vertices = mesh.getVertexBuffer();
    if (!vertices)
        return;
    // Taken before the data pointer is tested and held until the method returns, as the positions
    // are read in place.
    const oxDataLoader loader(vertices);
    if (!hasPositions(vertices) || !vertices->getDataByte())
        return;
    Wm4::Matrix4<float> m;
    mesh.getWorldTransform().GetHomogeneous(m);
    const PositionReader positions(*vertices);
    const int count = positions.count();
    // Takes every vertex, also those that no triangle uses. A NaN coordinate leaves the corner as
    // it is, since std::min keeps its first argument when the comparison fails.
    for (int i = 0; i < count; ++i) {
        const Point p = transformPoint(m, positions[i]);
        mCorner[0] = std::min(mCorner[0], p.x);
        mCorner[1] = std::min(mCorner[1], p.y);
        mCorner[2] = std::min(mCorner[2], p.z);
        if (mNotifier)
            mNotifier->incrementCurrentStepProgress(1.0);
    }
}

void StlFunctor::writeTriangles(const oxTriMesh& mesh)
{
    const int triangles = mesh.GetTriangleQuantity();
    oxVertexBuffer* vertices = mesh.getVertexBuffer();
    oxIndexBuffer* indices = mesh.getIndexBuffer();
    if (triangles <= 0 || !mStream)
        return;
    if (!vertices || !indices) {
        // The count announced these triangles; without them the file would lie.
        setFailed();
        return;
    }
    const oxDataLoader vertexLoader(vertices);
    const oxDataLoader indexLoader(indices);
    // The product is formed in 64 bits, as three times a large int count can exceed the int range.
    // Too few indices fail the save instead of reading past the buffer.
    if (!hasPositions(vertices) || !vertices->getDataByte() || !indices->rawData() ||
        int64_t(triangles) * 3 > indices->GetIndexQuantity()) {
        setFailed();
        return;
    }
    const oxMaterialState* material = mesh.getMaterialState();
    const uint16_t attribute =
        material ? attributeWord(material->getDiffuse().R(), material->getDiffuse().G(), material->getDiffuse().B())
                 : uint16_t(0);
    Wm4::Matrix4<float> m;
    mesh.getWorldTransform().GetHomogeneous(m);
    const PositionReader positions(*vertices);
    const int vertexCount = positions.count();
    // Selects which of the two index pointers is read in the loop; the other is left untouched.
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    const int* wideIndices = indices->getData();
    const uint16_t* shortIndices = indices->GetShortData();

    for (int t = 0; t < triangles; ++t) {
        Point v[3];
        for (int k = 0; k < 3; ++k) {
            // Short indices are unsigned, so 40,000 stays positive. Both kinds are widened to be
            // tested against the vertex count in one way.
            const int64_t index = wide ? int64_t(wideIndices[3 * t + k]) : int64_t(shortIndices[3 * t + k]);
            if (index < 0 || index >= vertexCount) {
                setFailed();
                return;
            }
            const Point p = transformPoint(m, positions[index]);
            v[k] = {p.x - mCorner[0], p.y - mCorner[1], p.z - mCorner[2]};
        }
        const float ux = v[1].x - v[0].x, uy = v[1].y - v[0].y, uz = v[1].z - v[0].z;
        const float wx = v[2].x - v[0].x, wy = v[2].y - v[0].y, wz = v[2].z - v[0].z;
        // The cross product of the two edges from the first corner, so the winding decides its
        // direction. Corners (0,0,0), (2,0,0), (0,3,0) give (0,0,6), length 6, and after scaling
        // (0,0,1).
        float n[3] = {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const float inverse = length != 0.0f ? 1.0f / length : 0.0f;
        // A triangle without area has no direction, and a tiny length can make the inverse
        // infinite. Both get a zero normal, but the record is still written, because the triangle
        // was counted.
        if (length == 0.0f || !std::isfinite(inverse)) {
            n[0] = n[1] = n[2] = 0.0f;
        } else {
            n[0] *= inverse;
            n[1] *= inverse;
            n[2] *= inverse;
        }
        // The platform is little-endian, as the format is.
        char* record = mRecords.get() + mFill;
        // Normal 12 bytes, corners 36, attribute 2. Records are not aligned for floats, hence the
        // copies.
        std::memcpy(record, n, 12);
        std::memcpy(record + 12, v, 36);
        std::memcpy(record + 48, &attribute, 2);
        mFill += kRecordSize;
        ++mRecordsWritten;
        // Equality is enough because the block size is a whole multiple of the record size,
        // 1,000,000 = 20,000 * 50.
        if (mFill == kBlockSize)
            flush();
        if (mNotifier)
            mNotifier->incrementCurrentStepProgress(1.0);
    }
}

void StlFunctor::flush()
{
    if (!mStream || mFill == 0)
        return;
    if (!mStream->writeRawData(mRecords.get(), mFill))
        setFailed();
    // Emptied even after a failed write, so that later records start at the front again and cannot
    // run past the block.
    mFill = 0;
}

} // namespace ox::meshdrivers
