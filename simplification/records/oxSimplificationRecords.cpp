/*
 * Turns result bits into text, supplies the starting settings, and allocates and frees the raw
 * arrays of one simplified level.
 */
#include "simplification/records/oxSimplificationRecords.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ox::MultiPassSimplification {

std::string ErrorCodeToString(uint32_t code)
{
    // Indexed by bit number, so the order must follow ResultCode. 0x12 gives "error writing to
    // dump file;process canceled;"; bits above 0x80 add no text.
    static const char* const texts[] = {"simplification error;", "error writing to dump file;",
                                        "error dumping mesh;",   "invalid input ratio;",
                                        "process canceled;",     "invalid mesh;",
                                        "unspecified error;",    "out of memory;"};
    std::string text;
    for (int bit = 0; bit < 8; ++bit)
        if (code & (1u << bit))
            text += texts[bit];
    return text.empty() ? "no error" : text;
}

tSimplificationAttributes CreateDefaultSimplificationAttributes()
{
    tSimplificationAttributes attributes;
    attributes.mMinNoTrianglesPerJob = 100000;
    return attributes;
}

oxSimplificationOutput::oxMeshData oxSimplificationOutput::CreateMeshData(const oxAttributes& layout,
                                                                          uint32_t vertexCount,
                                                                          uint32_t triangleCount)
{
    oxMeshData data;
    const uint64_t bytes = uint64_t(vertexCount) * uint64_t(layout.GetChannelQuantityByte());
    // Whole words keep the vertices aligned for 32-bit access: 10 bytes take 3 words. The 64-bit
    // product keeps large meshes from overflowing.
    data.vertices = reinterpret_cast<char*>(new uint32_t[(bytes + 3) / 4]);
    data.indices = new uint32_t[uint64_t(triangleCount) * 3];
    data.vertexCount = vertexCount;
    data.indexCount = uint64_t(triangleCount) * 3;
    return data;
}

void oxSimplificationOutput::FreeMeshData(oxMeshData& data)
{
    // The array was created as uint32_t, so it must be deleted as that type and not as char.
    // Zeroing the record afterwards makes a second call harmless.
    delete[] reinterpret_cast<uint32_t*>(data.vertices);
    delete[] data.indices;
    data = {};
}

} // namespace ox::MultiPassSimplification
