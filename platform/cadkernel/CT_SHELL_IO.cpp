/*
 * Finds the body a shell belongs to and builds new shells from lists of faces, both on the shared
 * Store.
 */
#include "platform/cadkernel/CT_SHELL_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

using cadkernel::Store;

CT_IO_ERROR CT_SHELL_IO::AskBody(CT_OBJECT_ID shell, CT_OBJECT_ID& body)
{
    const cadkernel::Object* object = Store::Instance().find(shell);
    if (!object || object->type != CT_SHELL_TYPE || object->body == 0)
        return IO_ERROR_NOT_FOUND;
    body = object->body;
    return IO_OK;
}

CT_IO_ERROR CT_SHELL_IO::Create(CT_OBJECT_ID& shell, CT_LIST_IO& faces)
{
    Store& store = Store::Instance();
    std::vector<CT_OBJECT_ID> ids;
    // Rewinds the caller's list, whose read position stands at the end after a full pass.
    faces.IteratorInitialize();
    for (CT_OBJECT_ID face = faces.IteratorIter(); face != 0; face = faces.IteratorIter()) {
        const cadkernel::Object* object = store.find(face);
        if (!object || object->type != CT_FACE_TYPE)
            return IO_ERROR_NOT_FOUND;
        // Ids are collected first, so a list with a wrong id creates no shell.
        ids.push_back(face);
    }
    if (ids.empty())
        return IO_ERROR_ARGUMENT;
    const CT_OBJECT_ID id = store.create(CT_SHELL_TYPE);
    store.objects[id - 1].children = std::move(ids);
    shell = id;
    return IO_OK;
}
