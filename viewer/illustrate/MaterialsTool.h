#pragma once

#include "viewer/illustrate/IllustrateToolInterface.h"

class QWidget;

namespace kyd {

class KydMaterialEditorWidget;

// The materials tool: its panel is the material editor, made hidden with the
// tool and deleted with it.
class KYD_VIEWER_API MaterialsTool : public IllustrateToolInterface {
public:
    MaterialsTool(oxDMIApplication* application, QWidget* parent);
    ~MaterialsTool() override;

    KydMaterialEditorWidget* getMaterialEditor() const { return mEditor; }

private:
    KydMaterialEditorWidget* mEditor;
};

} // namespace kyd
