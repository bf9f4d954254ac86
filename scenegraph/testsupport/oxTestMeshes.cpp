/*
 * Turns plain vectors of positions, coordinates and indices into engine buffers for tests. The
 * layout becomes channel counts first, because the vertex buffer is built from them before its
 * values are copied in. Normals, tangents and colours get channels but no values here.
 */
#include "scenegraph/testsupport/oxTestMeshes.h"

namespace ox::test {

oxAttributes makeTestLayout(const oxTestMeshLayout& layout)
{
    oxAttributes attributes;
    attributes.SetPositionChannels(3);
    if (layout.normals)
        attributes.SetNormalChannels(3);
    if (layout.tangents) {
        attributes.SetTangentChannels(3);
        attributes.SetBitangentChannels(3);
    }
    for (int set = 0; set < layout.tcoordSets; ++set)
        attributes.SetTCoordChannels(set, 2);
    for (int set = 0; set < layout.colorSets; ++set)
        attributes.SetColorChannels(set, 4);
    return attributes;
}

oxPointer<oxVertexBuffer> makeTestVertices(const std::vector<Wm4::Vector3<float>>& positions,
                                           const oxTestMeshLayout& layout,
                                           const std::vector<Wm4::Vector2<float>>& tcoords)
{
    oxPointer<oxVertexBuffer> buffer = new oxVertexBuffer(makeTestLayout(layout), int(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i)
        buffer->Position3(int(i)) = positions[i];
    // Set 0 alone is filled, and only up to the shorter list: 4 positions with 6 coordinates copy
    // 4, while with 2 coordinates vertices 2 and 3 get none.
    if (layout.tcoordSets > 0)
        for (size_t i = 0; i < tcoords.size() && i < positions.size(); ++i)
            buffer->TCoord2(0, int(i)) = tcoords[i];
    return buffer;
}

oxPointer<oxIndexBuffer> makeTestIndices(const std::vector<int>& indices)
{
    oxPointer<oxIndexBuffer> buffer = new oxIndexBuffer(int(indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < indices.size(); ++i)
        (*buffer)[int(i)] = indices[i];
    return buffer;
}

} // namespace ox::test
