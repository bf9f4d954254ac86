/*
 * Copies a plane's nine stored numbers out as origin, normal and axis, leaving the three arrays
 * untouched when the id is not a plane's.
 */
#include "platform/cadkernel/CT_PLANE_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

CT_IO_ERROR CT_PLANE_IO::AskParameters(CT_OBJECT_ID plane, double origin[3], double normal[3], double axis[3])
{
    const cadkernel::Object* object = cadkernel::Store::Instance().find(plane);
    if (!object || object->type != CT_PLANE_TYPE)
        return IO_ERROR_NOT_FOUND;
    for (int i = 0; i < 3; ++i) {
        origin[i] = object->planeData[i];
        normal[i] = object->planeData[3 + i];
        axis[i] = object->planeData[6 + i];
    }
    return IO_OK;
}
