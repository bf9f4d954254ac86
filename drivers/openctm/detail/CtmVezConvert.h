#pragma once

#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <string>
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
    // The image of SaveGeometryToCtmBuffer written as an OpenCTM file.
    static bool SaveGeometryToCtmFile(const oxIndexBuffer* indices, const oxVertexBuffer* vertices,
                                      const std::string& fileName, int32_t method, int32_t level,
                                      unsigned floatsPerTexCoord);
    // New buffers from an OpenCTM file; false as LoadGeometryFromCtmBuffer,
    // or when the file cannot be read.
    static bool LoadGeometryFromCtmFile(const std::string& fileName, oxPointer<oxIndexBuffer>& indices,
                                        oxPointer<oxVertexBuffer>& vertices, unsigned floatsPerTexCoord);
    // The whole image to or from a file; false (with a message on the error
    // stream when writing) when the file cannot be opened or fully moved.
    static bool SaveBufferToFile(const CtmBuffer& buffer, const std::string& fileName);
    static bool LoadBufferFromFile(const std::string& fileName, CtmBuffer& buffer);

    // New buffers from the image; false for an image OpenCTM refuses.
    static bool LoadGeometryFromCtmBuffer(oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices,
                                          const CtmBuffer& in, unsigned floatsPerTexCoord,
                                          oxProgressNotifierInterface* progress);
};

} // namespace ox::oxCtm
