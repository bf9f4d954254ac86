/*
 * Builds and walks the branches of attribute trees held in the shared Store. A branch keeps the
 * ids of its children in order, while each child carries its own field name, so finding a name
 * takes a second lookup. Branches made without a parent can be placed in a view as annotations and
 * can point to other objects they refer to.
 */
#include "platform/cadkernel/CT_HBRANCH_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

using cadkernel::Store;

namespace {

// Gives null both for an unknown id and for an object that is no branch; callers answer either
// with IO_ERROR_NOT_FOUND.
const cadkernel::Object* branch(CT_OBJECT_ID id)
{
    const cadkernel::Object* object = Store::Instance().find(id);
    return object && object->type == CT_HBRANCH_TYPE ? object : nullptr;
}

} // namespace

CT_IO_ERROR CT_HBRANCH_IO::AskNodesCount(CT_OBJECT_ID id, unsigned& count)
{
    const cadkernel::Object* object = branch(id);
    if (!object)
        return IO_ERROR_NOT_FOUND;
    count = unsigned(object->nodes.size());
    return IO_OK;
}

CT_IO_ERROR CT_HBRANCH_IO::AskIthNode(CT_OBJECT_ID id, unsigned index, CT_OBJECT_ID& child)
{
    const cadkernel::Object* object = branch(id);
    if (!object || index >= object->nodes.size())
        return IO_ERROR_NOT_FOUND;
    child = object->nodes[index];
    return IO_OK;
}

CT_IO_ERROR CT_HBRANCH_IO::AskIthFieldName(CT_OBJECT_ID id, unsigned index, CT_STR& fieldName)
{
    const cadkernel::Object* object = branch(id);
    if (!object || index >= object->nodes.size())
        return IO_ERROR_NOT_FOUND;
    // The name belongs to the child, so the child's id must still resolve in the store.
    const cadkernel::Object* child = Store::Instance().find(object->nodes[index]);
    if (!child)
        return IO_ERROR_NOT_FOUND;
    fieldName = CT_STR(child->fieldName);
    return IO_OK;
}

CT_IO_ERROR CT_HBRANCH_IO::Create(CT_OBJECT_ID parent, const CT_STR& fieldName, const CT_STR& typeName,
                                  CT_OBJECT_ID& created)
{
    Store& store = Store::Instance();
    // Parent 0 skips the lookup. A nonzero parent is checked before anything is created, so a bad
    // one leaves no stray branch.
    if (parent && !branch(parent))
        return IO_ERROR_NOT_FOUND;
    const CT_OBJECT_ID id = store.create(CT_HBRANCH_TYPE);
    store.objects[id - 1].fieldName = fieldName.str();
    store.objects[id - 1].typeName = typeName.str();
    // Appending makes the new branch the parent's last node: with two nodes present it gets index
    // 2.
    if (parent)
        store.objects[parent - 1].nodes.push_back(id);
    created = id;
    return IO_OK;
}

CT_IO_ERROR CT_HBRANCH_IO::AddToView(CT_OBJECT_ID view, CT_OBJECT_ID annotation)
{
    Store& store = Store::Instance();
    cadkernel::Object* object = store.find(view);
    if (!object || object->type != CT_VIEW_TYPE || !branch(annotation))
        return IO_ERROR_NOT_FOUND;
    // The list is not searched first, so adding the same annotation twice lists it twice.
    object->annotations.push_back(annotation);
    return IO_OK;
}

CT_IO_ERROR CT_HBRANCH_IO::AddReferencedGeometry(CT_OBJECT_ID annotation, CT_OBJECT_ID referenced)
{
    Store& store = Store::Instance();
    if (!branch(annotation) || !store.find(referenced))
        return IO_ERROR_NOT_FOUND;
    store.objects[annotation - 1].referenced.push_back(referenced);
    return IO_OK;
}
