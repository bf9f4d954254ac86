/*
 * Lists the faces of a body and builds new bodies from shells, both on the shared store. A body
 * keeps its faces directly as children, so AskFaces needs no step through the shells.
 */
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

CT_IO_ERROR CT_BODY_IO::CreateFromShells(CT_OBJECT_ID& body, int, CT_LIST_IO& shells)
{
    cadkernel::Store& store = cadkernel::Store::Instance();
    // All shells are checked before the body is created, so a wrong id leaves the store unchanged.
    std::vector<CT_OBJECT_ID> ids;
    shells.IteratorInitialize();
    for (CT_OBJECT_ID shell = shells.IteratorIter(); shell != 0; shell = shells.IteratorIter()) {
        const cadkernel::Object* object = store.find(shell);
        if (!object || object->type != CT_SHELL_TYPE)
            return IO_ERROR_NOT_FOUND;
        ids.push_back(shell);
    }
    if (ids.empty())
        return IO_ERROR_ARGUMENT;
    const CT_OBJECT_ID id = store.create(CT_BODY_TYPE);
    for (CT_OBJECT_ID shell : ids) {
        // Ids start at 1 and positions at 0, hence the subtraction. Shell and faces both get the
        // body's id.
        store.objects[shell - 1].body = id;
        for (CT_OBJECT_ID face : store.objects[shell - 1].children) {
            store.objects[face - 1].body = id;
            store.objects[id - 1].children.push_back(face);
        }
    }
    body = id;
    return IO_OK;
}
