#include "platform/cadkernel/CT_OBJECT_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

using cadkernel::Store;

CT_LOGICAL CT_OBJECT_IO::IsA(CT_OBJECT_ID id, CT_OBJECT_TYPE type)
{
    const cadkernel::Object* object = Store::Instance().find(id);
    return object && object->type == type ? CT_TRUE : CT_FALSE;
}

CT_IO_ERROR CT_OBJECT_IO::AskType(CT_OBJECT_ID id, CT_OBJECT_TYPE& type)
{
    const cadkernel::Object* object = Store::Instance().find(id);
    if (!object)
        return IO_ERROR_NOT_FOUND;
    type = object->type;
    return IO_OK;
}

CT_IO_ERROR CT_OBJECT_IO::SearchAttribute(CT_OBJECT_ID id, CT_ATTRIB_TYPE type, unsigned index)
{
    Store& store = Store::Instance();
    const cadkernel::Object* object = store.find(id);
    if (!object)
        return IO_ERROR_NOT_FOUND;
    unsigned seen = 0;
    for (std::size_t i = 0; i < object->attributes.size(); ++i)
        if (object->attributes[i].type == type && seen++ == index) {
            store.currentObject = id;
            store.currentAttribute = int(i);
            return IO_OK;
        }
    return IO_ERROR_NOT_FOUND;
}

CT_IO_ERROR CT_OBJECT_IO::AskShowAttribute(CT_OBJECT_ID id, int& shown)
{
    const cadkernel::Object* object = Store::Instance().find(id);
    if (!object || !object->hasShow)
        return IO_ERROR_NOT_FOUND;
    shown = object->shown ? 1 : 0;
    return IO_OK;
}
