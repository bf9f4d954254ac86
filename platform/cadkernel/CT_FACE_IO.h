#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_FACE_IO {
public:
    // The face's triangles, in buffers the kernel keeps until CleanTesselation
    // or UnloadModel. The first request after new parameters meshes the
    // face's part, whose working mesh goes once all its faces were asked for.
    // Positions are in the part's frame; the second type and buffers 2,
    // 4 and 5 (texture data) are never filled.
    static CT_IO_ERROR AskTesselation(CT_OBJECT_ID face, unsigned& vertexCount, unsigned& normalCount,
                                      unsigned& indexCount, CT_TESS_DATA_TYPE& vertexType, CT_TESS_DATA_TYPE& uvType,
                                      CT_TESS_DATA_TYPE& normalType, CT_LOGICAL& flag, unsigned short& value16,
                                      CT_TESS_DATA_TYPE& indexType, void*& vertices, void*& buffer2, void*& normals,
                                      void*& buffer4, void*& buffer5, void*& indices);
    static CT_IO_ERROR CleanTesselation(CT_OBJECT_ID face);
    static CT_IO_ERROR AskBody(CT_OBJECT_ID face, CT_OBJECT_ID& body);
    // A face made of triangles: 3 floats per vertex and per normal, 3
    // indices per triangle. Texture coordinates and colours are not kept.
    static CT_IO_ERROR Create(CT_OBJECT_ID& face, unsigned vertexCount, unsigned triangleCount, CT_LOGICAL withNormals,
                              const float* vertices, const float* normals, const unsigned* indices, const float* uvs,
                              const uint8_t* colors);
};
