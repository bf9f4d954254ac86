/*
 * Reads and builds the component tree in the shared store. A component is not placed directly
 * under its parent: Create makes an instance that carries the placement and points to the
 * component, and the parent lists that instance. AddChildren appends bodies or further instances,
 * while AskChildren and AskViews read the lists back.
 */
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

CT_IO_ERROR CT_COMPONENT_IO::AskViews(CT_OBJECT_ID component, CT_LIST_IO& views)
{
    const cadkernel::Object* object = Store::Instance().find(component);
    if (!object || !cadkernel::IsComponentType(object->type))
        return IO_ERROR_NOT_FOUND;
    views = CT_LIST_IO(object->views);
    return IO_OK;
}

CT_IO_ERROR CT_COMPONENT_IO::Create(CT_OBJECT_ID& component, CT_OBJECT_ID& instance, const double matrix[16],
                                    CT_OBJECT_ID parent)
{
    Store& store = Store::Instance();
    // A temporary object takes the matrix first, so a matrix that SetPlacement refuses leaves
    // nothing behind in the store.
    cadkernel::Object placing;
    if (!cadkernel::SetPlacement(placing, matrix))
        return IO_ERROR_ARGUMENT;
    if (parent) {
        const cadkernel::Object* owner = store.find(parent);
        if (!owner || !cadkernel::IsComponentType(owner->type))
            return IO_ERROR_NOT_FOUND;
    }
    const CT_OBJECT_ID created = store.create(CT_COMPONENT_TYPE);
    const CT_OBJECT_ID instanceId = store.add(CT_INSTANCE_TYPE);
    // The reference is taken after both objects were added, so it does not have to survive growth
    // of the store.
    cadkernel::Object& placed = store.objects[instanceId - 1];
    placed.child = created;
    placed.placement = placing.placement;
    placed.generalPlacement = placing.generalPlacement;
    placed.matrix = placing.matrix;
    // Only a component without a parent can become the main object, and only the first one does;
    // later roots leave it alone.
    if (parent)
        store.objects[parent - 1].children.push_back(instanceId);
    else if (store.mainObject == 0)
        store.mainObject = created;
    component = created;
    instance = instanceId;
    return IO_OK;
}

CT_IO_ERROR CT_COMPONENT_IO::AddChildren(CT_OBJECT_ID component, CT_LIST_IO& children)
{
    Store& store = Store::Instance();
    const cadkernel::Object* owner = store.find(component);
    if (!owner || !cadkernel::IsComponentType(owner->type))
        return IO_ERROR_NOT_FOUND;
    // Ids are gathered and checked first, so one wrong child means none is added. An id of 0 ends
    // the list, and an empty list succeeds without a change.
    std::vector<CT_OBJECT_ID> ids;
    children.IteratorInitialize();
    for (CT_OBJECT_ID child = children.IteratorIter(); child != 0; child = children.IteratorIter()) {
        const cadkernel::Object* object = store.find(child);
        // A component id is refused here; its instance has to be passed instead.
        if (!object || (object->type != CT_BODY_TYPE && object->type != CT_INSTANCE_TYPE))
            return IO_ERROR_NOT_FOUND;
        ids.push_back(child);
    }
    auto& list = store.objects[component - 1].children;
    list.insert(list.end(), ids.begin(), ids.end());
    return IO_OK;
}
