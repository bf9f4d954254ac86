#include "platform/cadkernel/CT_BODY_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

CT_IO_ERROR CT_BODY_IO::AskFaces(CT_OBJECT_ID body, CT_LIST_IO& faces)
{
    const cadkernel::Object* object = cadkernel::Store::Instance().find(body);
    if (!object || object->type != CT_BODY_TYPE)
        return IO_ERROR_NOT_FOUND;
    faces = CT_LIST_IO(object->children);
    return IO_OK;
}
