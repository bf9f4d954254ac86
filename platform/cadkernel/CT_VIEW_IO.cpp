/*
 * Reads and creates annotation views in the shared Store. A view refers to its plane by id, and
 * the owning component lists the view, so Create makes two objects and links them.
 */
#include "platform/cadkernel/CT_VIEW_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

using cadkernel::Store;

CT_IO_ERROR CT_VIEW_IO::AskPlane(CT_OBJECT_ID view, CT_OBJECT_ID& plane)
{
    const cadkernel::Object* object = Store::Instance().find(view);
    if (!object || object->type != CT_VIEW_TYPE || object->plane == 0)
        return IO_ERROR_NOT_FOUND;
    plane = object->plane;
    return IO_OK;
}

CT_IO_ERROR CT_VIEW_IO::AskAnnotations(CT_OBJECT_ID view, CT_LIST_IO& annotations)
{
    const cadkernel::Object* object = Store::Instance().find(view);
    if (!object || object->type != CT_VIEW_TYPE)
        return IO_ERROR_NOT_FOUND;
    // Replaces the caller's list; a view without annotations gives an empty list and IO_OK.
    annotations = CT_LIST_IO(object->annotations);
    return IO_OK;
}

CT_IO_ERROR CT_VIEW_IO::Create(CT_OBJECT_ID component, const double origin[3], const double normal[3],
                               const double axis[3], CT_OBJECT_ID& view)
{
    Store& store = Store::Instance();
    const cadkernel::Object* owner = store.find(component);
    if (!owner || !cadkernel::IsComponentType(owner->type))
        return IO_ERROR_NOT_FOUND;
    // From here on objects are reached by id, not through owner, as adding can move them.
    const CT_OBJECT_ID plane = store.add(CT_PLANE_TYPE);
    for (int i = 0; i < 3; ++i) {
        // Ids start at 1, so id 5 is objects[4].
        store.objects[plane - 1].planeData[i] = origin[i];
        store.objects[plane - 1].planeData[3 + i] = normal[i];
        store.objects[plane - 1].planeData[6 + i] = axis[i];
    }
    view = store.add(CT_VIEW_TYPE);
    store.objects[view - 1].plane = plane;
    store.objects[component - 1].views.push_back(view);
    return IO_OK;
}
