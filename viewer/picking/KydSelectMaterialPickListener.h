#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/KydPickingListener.h"

#include <QtCore/QPointer>

namespace kyd {

class KydMaterialEditorWidget;

// The material editor's probe: hands the instance hit (or none) to the
// editor, which marks that instance's material.
class KYD_VIEWER_API KydSelectMaterialPickListener : public KydPickingListener {
public:
    explicit KydSelectMaterialPickListener(KydMaterialEditorWidget* editor);
    void onPickingResult(const std::vector<KydPickingResult>& records, KydPickingBasicUserData* userData) override;

private:
    // The answer comes a frame later: the editor may be gone by then.
    QPointer<KydMaterialEditorWidget> mEditor;
};

} // namespace kyd
