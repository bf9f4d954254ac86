#include "platform/cadkernel/CT_COMPONENT_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

using cadkernel::Store;

CT_IO_ERROR CT_COMPONENT_IO::AskChildren(CT_OBJECT_ID component, CT_LIST_IO& children)
{
    const cadkernel::Object* object = Store::Instance().find(component);
    if (!object || !cadkernel::IsComponentType(object->type))
        return IO_ERROR_NOT_FOUND;
    children = CT_LIST_IO(object->children);
    return IO_OK;
}

CT_IO_ERROR CT_COMPONENT_IO::AskExternalDefinition(CT_OBJECT_ID, CT_STR&, CT_STR&)
{
    return IO_ERROR_NOT_FOUND;
}

CT_IO_ERROR CT_COMPONENT_IO::LoadUnloadedComponent(CT_OBJECT_ID, CT_FLAGS, int, const CT_STR&, const CT_STR&,
                                                   const CT_STR&)
{
    return IO_ERROR_NOT_FOUND;
}
