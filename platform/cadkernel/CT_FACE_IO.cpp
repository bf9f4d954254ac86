/*
 * Hands out the triangles of stored faces and builds new faces from plain triangle arrays. Each
 * call looks its face up by id in the one shared Store and refuses objects of another type. The
 * mesh hangs on the face object: AskTesselation makes it if it is absent, later calls reuse it,
 * and CleanTesselation drops it. Callers receive pointers into that mesh, so they must finish
 * reading before it is dropped.
 */
#include "platform/cadkernel/CT_FACE_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

CT_IO_ERROR CT_FACE_IO::AskTesselation(CT_OBJECT_ID face, unsigned& vertexCount, unsigned& normalCount,
                                       unsigned& indexCount, CT_TESS_DATA_TYPE& vertexType, CT_TESS_DATA_TYPE& uvType,
                                       CT_TESS_DATA_TYPE& normalType, CT_LOGICAL& flag, unsigned short& value16,
                                       CT_TESS_DATA_TYPE& indexType, void*& vertices, void*& buffer2, void*& normals,
                                       void*& buffer4, void*& buffer5, void*& indices)
{
    cadkernel::Store& store = cadkernel::Store::Instance();
    cadkernel::Object* object = store.find(face);
    if (!object || object->type != CT_FACE_TYPE)
        return IO_ERROR_NOT_FOUND;
    // Meshing runs only when the face holds no mesh yet; a failure is passed on before any output
    // is written.
    if (!object->tessellation) {
        const CT_IO_ERROR error = cadkernel::Tessellate(store, *object);
        if (error != IO_OK)
            return error;
    }
    cadkernel::FaceTessellation& t = *object->tessellation;
    // Exactly one position array is reported. Doubles win if present, and also when both arrays
    // are empty, so a face without triangles reports CT_TESS_DOUBLE with zero counts.
    const bool doubles = !t.positions64.empty() || t.positions32.empty();
    // The count comes from the normals, three floats each: 12 floats give 4 vertices. This relies
    // on one normal per position.
    vertexCount = unsigned(t.normals.size() / 3);
    normalCount = vertexCount;
    indexCount = unsigned(t.indices.size());
    vertexType = doubles ? CT_TESS_DOUBLE : CT_TESS_FLOAT;
    uvType = 0;
    normalType = CT_TESS_FLOAT;
    flag = CT_FALSE;
    value16 = 0;
    indexType = CT_TESS_UINT;
    vertices = doubles ? static_cast<void*>(t.positions64.data()) : static_cast<void*>(t.positions32.data());
    normals = t.normals.data();
    indices = t.indices.data();
    buffer2 = buffer4 = buffer5 = nullptr;
    return IO_OK;
}

CT_IO_ERROR CT_FACE_IO::CleanTesselation(CT_OBJECT_ID face)
{
    cadkernel::Object* object = cadkernel::Store::Instance().find(face);
    if (!object || object->type != CT_FACE_TYPE)
        return IO_ERROR_NOT_FOUND;
    object->tessellation.reset();
    return IO_OK;
}

CT_IO_ERROR CT_FACE_IO::AskBody(CT_OBJECT_ID face, CT_OBJECT_ID& body)
{
    const cadkernel::Object* object = cadkernel::Store::Instance().find(face);
    // Body id 0 stands for a face that belongs to no body.
    if (!object || object->type != CT_FACE_TYPE || object->body == 0)
        return IO_ERROR_NOT_FOUND;
    body = object->body;
    return IO_OK;
}

CT_IO_ERROR CT_FACE_IO::Create(CT_OBJECT_ID& face, unsigned vertexCount, unsigned triangleCount, CT_LOGICAL withNormals,
                               const float* vertices, const float* normals, const unsigned* indices, const float*,
                               const uint8_t*)
{
    // A face without triangles is kept empty: an empty mesh of a scene is no error.
    if (triangleCount != 0 && (vertexCount == 0 || !vertices || !indices || (withNormals && !normals)))
        return IO_ERROR_ARGUMENT;
    // Every index checked must lie below vertexCount: with 4 vertices, 3 passes and 4 is refused.
    // The check precedes create, so a refused mesh leaves no object in the store.
    for (unsigned i = 0; i < 3 * triangleCount; ++i)
        if (indices[i] >= vertexCount)
            return IO_ERROR_ARGUMENT;
    cadkernel::Store& store = cadkernel::Store::Instance();
    const CT_OBJECT_ID id = store.create(CT_FACE_TYPE);
    // Ids start at 1, so id 1 is objects[0].
    cadkernel::Object& object = store.objects[id - 1];
    if (triangleCount != 0)
        object.face =
            cadkernel::MakeTriangleFace(vertices, withNormals ? normals : nullptr, vertexCount, indices, triangleCount);
    object.premeshed = true;
    face = id;
    return IO_OK;
}
