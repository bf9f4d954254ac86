/*
 * Passes the first hit of a pick on to the material editor.
 */
#include "viewer/picking/KydSelectMaterialPickListener.h"

#include "viewer/materials/KydMaterialEditorWidget.h"

namespace kyd {

KydSelectMaterialPickListener::KydSelectMaterialPickListener(KydMaterialEditorWidget* editor) : mEditor(editor) {}

void KydSelectMaterialPickListener::onPickingResult(const std::vector<KydPickingResult>& records,
                                                    KydPickingBasicUserData*)
{
    // A miss is reported too, as the null instance; a destroyed editor gets no call.
    if (mEditor)
        mEditor->onObjectPicked(records.empty() ? oxDMInstanceId::null : records.front().instanceId);
}

} // namespace kyd
