/*
 * Places components inside other components and reports those placements as matrices, whole or
 * split into rotation, scale and translation. A placement lives in one of two forms: a gp_Trsf,
 * which holds a single scale factor, or a general matrix with a scale per axis. AskTransformation
 * reads whichever form the instance has, and Create lets SetPlacement choose it.
 */
#include "platform/cadkernel/CT_INSTANCE_IO.h"

#include "platform/cadkernel/detail/CadStore.h"

#include <algorithm>
#include <cmath>

CT_IO_ERROR CT_INSTANCE_IO::AskTransformation(CT_OBJECT_ID instance, double matrix[16], int mode)
{
    const cadkernel::Object* object = cadkernel::Store::Instance().find(instance);
    // A mode outside WHOLE to TRANSLATION gets the same answer as an unknown instance.
    if (!object || object->type != CT_INSTANCE_TYPE || mode < WHOLE || mode > TRANSLATION)
        return IO_ERROR_NOT_FOUND;
    const gp_Trsf& trsf = object->placement;
    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Starting from the identity keeps the parts not asked for neutral: TRANSLATION yields a pure
    // shift, SCALE a pure diagonal.
    std::copy(std::begin(kIdentity), std::end(kIdentity), matrix);
    if (object->generalPlacement) {
        // Split as rotation after a scale per axis: each column's length is its scale.
        const auto& m = object->matrix;
        // Column c starts at element 4 * c. A column (0, 2, 0) has length 2, so SCALE reports 2
        // and ROTATION (0, 1, 0). A length is never negative, so any mirroring stays in the
        // rotation; a zero column stays zero instead of being divided by 0.
        for (int c = 0; c < 3; ++c) {
            const double length =
                std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
            for (int r = 0; r < 3; ++r) {
                if (mode == WHOLE)
                    matrix[4 * c + r] = m[4 * c + r];
                else if (mode == ROTATION)
                    matrix[4 * c + r] = length > 0 ? m[4 * c + r] / length : 0;
            }
            // 5 * c walks the diagonal: elements 0, 5 and 10.
            if (mode == SCALE)
                matrix[5 * c] = length;
        }
        if (mode == WHOLE || mode == TRANSLATION)
            matrix[12] = m[12], matrix[13] = m[13], matrix[14] = m[14];
        return IO_OK;
    }
    const double scale = trsf.ScaleFactor();
    if (mode == WHOLE || mode == ROTATION) {
        // gp_Trsf keeps the scale apart from the rotation (HVectorialPart); a
        // negative factor mirrors, and the mirror stays with the rotation.
        const double factor = mode == WHOLE ? scale : (scale < 0 ? -1.0 : 1.0);
        // gp_Mat counts rows and columns from 1, hence the + 1 on both below.
        const gp_Mat& rotation = trsf.HVectorialPart();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                matrix[4 * c + r] = rotation.Value(r + 1, c + 1) * factor;
    }
    if (mode == SCALE)
        matrix[0] = matrix[5] = matrix[10] = std::abs(scale);
    if (mode == WHOLE || mode == TRANSLATION) {
        const gp_XYZ& t = trsf.TranslationPart();
        matrix[12] = t.X(), matrix[13] = t.Y(), matrix[14] = t.Z();
    }
    return IO_OK;
}

CT_IO_ERROR CT_INSTANCE_IO::AskChild(CT_OBJECT_ID instance, CT_OBJECT_ID& child)
{
    const cadkernel::Object* object = cadkernel::Store::Instance().find(instance);
    if (!object || object->type != CT_INSTANCE_TYPE)
        return IO_ERROR_NOT_FOUND;
    child = object->child;
    return IO_OK;
}

CT_IO_ERROR CT_INSTANCE_IO::Create(CT_OBJECT_ID& instance, CT_OBJECT_ID parent, CT_OBJECT_ID component,
                                   const double matrix[16])
{
    cadkernel::Store& store = cadkernel::Store::Instance();
    const cadkernel::Object* owner = store.find(parent);
    const cadkernel::Object* placed = store.find(component);
    if (!owner || !placed || !cadkernel::IsComponentType(owner->type) || !cadkernel::IsComponentType(placed->type))
        return IO_ERROR_NOT_FOUND;
    // The matrix is tried on a scratch object first, so one that SetPlacement refuses leaves the
    // store unchanged.
    cadkernel::Object placing;
    if (!cadkernel::SetPlacement(placing, matrix))
        return IO_ERROR_ARGUMENT;
    const CT_OBJECT_ID id = store.add(CT_INSTANCE_TYPE);
    // The instance refers to the component by id, so several instances can share one component.
    store.objects[id - 1].child = component;
    store.objects[id - 1].placement = placing.placement;
    store.objects[id - 1].generalPlacement = placing.generalPlacement;
    store.objects[id - 1].matrix = placing.matrix;
    // The parent lists the instance, not the component; AskChild leads from one to the other.
    store.objects[parent - 1].children.push_back(id);
    instance = id;
    return IO_OK;
}
