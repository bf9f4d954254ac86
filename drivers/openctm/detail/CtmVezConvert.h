#pragma once

#include "drivers/openctm/detail/CtmBuffer.h"
#include "drivers/openctm/oxOpenCTMApi.h"

#include <cstdint>
#include <string>

namespace ox {
class oxIndexBuffer;
class oxProgressNotifierInterface;
class oxVertexBuffer;
} // namespace ox

namespace ox::oxCtm {

// Conversion between scene buffers and OpenCTM images: positions, normals
// when present, and up to eight texture sets as UV maps that store one or
// two floats of each coordinate. Meshes convert independently: several
// threads may convert different meshes at once.
class OX_OPENCTM_API CtmVezConvert {
public:
    enum CompressionMethod : int32_t { RAW = 0x201, MG1 = 0x202, MG2 = 0x203 };

    // What a buffer load reads, and who may stop it.
    struct LoadGeometryFromCtmBufferCtx {
        CtmBuffer* buffer = nullptr;
        oxProgressNotifierInterface* notifier = nullptr;
    };

    // The image replaces the buffer's content; the buffer is left closed.
    // False for a missing buffer, bytes neither in memory nor readable from
    // their stream file, an index out of the vertices, an open target or an
    // OpenCTM error (logged).
    static bool SaveGeometryToCtmBuffer(const oxIndexBuffer* indices, const oxVertexBuffer* vertices, CtmBuffer& out,
                                        CompressionMethod method, int level, int floatsPerTexCoord);
    static bool SaveGeometryToCtmFile(const oxIndexBuffer* indices, const oxVertexBuffer* vertices,
                                      const std::string& fileName, CompressionMethod method, int level,
                                      int floatsPerTexCoord);
    // Fills the two (empty) buffers from the image: 3 position and 3 normal
    // floats a vertex (normals computed from the triangles when the image has
    // none) and F floats for each UV map. False, without a message, for a
    // null buffer or F other than 1 or 2; false with a log record for an
    // image OpenCTM refuses, unless the notifier cancelled the read.
    static bool LoadGeometryFromCtmBuffer(LoadGeometryFromCtmBufferCtx& context, oxIndexBuffer* indices,
                                          oxVertexBuffer* vertices, int floatsPerTexCoord);
    static bool LoadGeometryFromCtmFile(const std::string& fileName, oxIndexBuffer* indices, oxVertexBuffer* vertices,
                                        int floatsPerTexCoord);
    // The whole image to or from a file; false (with a message on the error
    // stream when writing) when the file cannot be opened or fully moved.
    static bool SaveBufferToFile(const CtmBuffer& buffer, const std::string& fileName);
    static bool LoadBufferFromFile(const std::string& fileName, CtmBuffer& buffer);

private:
    // OpenCTM's custom read (user data: the load record) and write (user
    // data: the buffer).
    static unsigned readCallback(void* out, unsigned count, void* user);
    static unsigned writeCallback(const void* in, unsigned count, void* user);
};

} // namespace ox::oxCtm
