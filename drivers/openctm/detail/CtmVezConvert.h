#pragma once

#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxIndexBuffer;
class oxProgressNotifierInterface;
class oxVertexBuffer;
} // namespace ox

namespace ox::oxCtm {

using CtmBuffer = std::vector<unsigned char>;

// Conversion between scene buffers and OpenCTM images: positions, normals
// when present, and up to eight texture sets as UV maps that store one or
// two floats of each coordinate.
class CtmVezConvert {
public:
    enum CompressionMethod : int32_t { RAW = 0x201, MG1 = 0x202, MG2 = 0x203 };

    // False for a missing or empty buffer, bytes neither in memory nor
    // readable from their stream file, an index out of the vertices, or an
    // OpenCTM error.
    static bool SaveGeometryToCtmBuffer(const oxIndexBuffer* indices, const oxVertexBuffer* vertices,
                                        CtmBuffer& out, int32_t method, int32_t level, unsigned floatsPerTexCoord);
    // New buffers from the image; false for an image OpenCTM refuses.
    static bool LoadGeometryFromCtmBuffer(oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices,
                                          const CtmBuffer& in, unsigned floatsPerTexCoord,
                                          oxProgressNotifierInterface* progress);
};

} // namespace ox::oxCtm
