/*
 * Looks up an annotation branch in the shared store and hands out the objects it refers to,
 * refusing objects of other types.
 */
#include "platform/cadkernel/CT_ANNOTATION_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

CT_IO_ERROR CT_ANNOTATION_IO::AskReferencedGeometry(CT_OBJECT_ID annotation, CT_LIST_IO& referenced)
{
    const cadkernel::Object* object = cadkernel::Store::Instance().find(annotation);
    if (!object || object->type != CT_HBRANCH_TYPE)
        return IO_ERROR_NOT_FOUND;
    referenced = CT_LIST_IO(object->referenced);
    return IO_OK;
}
