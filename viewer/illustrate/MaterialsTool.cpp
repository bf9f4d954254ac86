/*
 * Hands a new material editor to the base as the tool's widget and keeps a second, typed pointer
 * to that same object.
 */
#include "viewer/illustrate/MaterialsTool.h"

#include "viewer/materials/KydMaterialEditorWidget.h"

namespace kyd {

MaterialsTool::MaterialsTool(oxDMIApplication* application, QWidget* parent)
    : IllustrateToolInterface(application, new KydMaterialEditorWidget(application, parent))
{
    mEditor = static_cast<KydMaterialEditorWidget*>(mWidget);
    mEditor->hide();
}

MaterialsTool::~MaterialsTool()
{
    delete mWidget;
    mWidget = nullptr;
    mEditor = nullptr;
}

} // namespace kyd
