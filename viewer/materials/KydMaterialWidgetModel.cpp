/*
 * Stores the flag before emitting modified(), whose listeners read it back.
 */
#include "viewer/materials/KydMaterialWidgetModel.h"

namespace kyd {

void KydMaterialWidgetModel::setSelected(bool selected)
{
    if (selected == mSelected)
        return;
    mSelected = selected;
    emit modified();
}

} // namespace kyd
