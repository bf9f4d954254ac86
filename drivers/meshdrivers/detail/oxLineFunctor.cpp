/*
 * Checks the buffers of each line node before the format's writeLine() sees them, and supplies the
 * projection and text output that writeLine() uses. Bad data sets the failed flag and skips that
 * node, while the walk itself goes on.
 */
#include "drivers/meshdrivers/detail/oxLineFunctor.h"

#include "drivers/meshdrivers/oxVectorialMetadata.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "system/oxDataStream.h"

#include <cmath>
#include <cstring>
#include <string>

namespace ox::meshdrivers {

void oxLineFunctor::setPage(const oxVectorialMetadata& metadata)
{
    // The sizes come from the destination arrays: 16 and 6 floats.
    std::memcpy(mViewProjection, metadata.viewProjection, sizeof(mViewProjection));
    std::memcpy(mNdcToPage, metadata.ndcToPageTransform, sizeof(mNdcToPage));
    mPageHeight = metadata.pageHeightInMM;
    mLineWidthScale = metadata.lineWidthScale;
}

void oxLineFunctor::onObject(oxSpatial* spatial)
{
    auto* line = oxStaticCast<oxLine>(spatial);
    if (!line || !line->getVertexBuffer() || !line->getIndexBuffer())
        return;
    oxIndexBuffer* indices = line->getIndexBuffer();
    if (mPass == 0) {
        // A negative quantity counts as zero and an odd last index is dropped, so 7 indices give 3
        // segments.
        mSegmentTotal += uint32_t(std::max(indices->GetIndexQuantity(), 0) / 2);
        return;
    }
    oxVertexBuffer* vertices = line->getVertexBuffer();
    const oxDataLoader vertexLoader(vertices);
    const oxDataLoader indexLoader(indices);
    const int indexCount = indices->GetIndexQuantity();
    if (indexCount < 2)
        return;
    // project() reads three floats per position and the indices are read as 32-bit ints, so other
    // layouts are refused.
    if (!vertices->getDataByte() || !indices->rawData() || vertices->GetAttributes().GetPositionChannels() < 3 ||
        indices->GetIndexType() != oxIndexBuffer::IBT_32) {
        setFailed();
        return;
    }
    const int* data = indices->getData();
    const int vertexCount = vertices->GetVertexQuantity();
    // All indices are checked before any is used, as project() does no range check of its own.
    for (int i = 0; i < indexCount; ++i)
        if (data[i] < 0 || data[i] >= vertexCount) {
            setFailed();
            return;
        }
    writeLine(*line, data, indexCount);
}

bool oxLineFunctor::project(const oxLine& line, int vertex, double& a, double& b) const
{
    const float* p = line.getVertexBuffer()->PositionTuple(vertex);
    const Wm4::Vector3<float> world = line.getWorldTransform().ApplyForward(Wm4::Vector3<float>(p[0], p[1], p[2]), true);
    const float v[4] = {world.X(), world.Y(), world.Z(), 1.0f};
    float clip[4];
    // The point is a row vector times the matrix, so elements 12 to 14 hold the translation.
    for (int j = 0; j < 4; ++j)
        clip[j] = v[0] * mViewProjection[j] + v[1] * mViewProjection[4 + j] + v[2] * mViewProjection[8 + j] +
                  v[3] * mViewProjection[12 + j];
    a = clip[0] / clip[3];
    b = clip[1] / clip[3];
    // A zero clip[3] makes the quotients infinite or NaN, which is how a point without a
    // projection is recognised.
    return std::isfinite(a) && std::isfinite(b);
}

void oxLineFunctor::writeText(const std::string& text)
{
    if (!mStream || !mStream->writeRawData(text.data(), text.size()))
        setFailed();
}

} // namespace ox::meshdrivers
