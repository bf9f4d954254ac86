/*
 * Stores the application and panel for the concrete tools, hides the panel at construction and
 * leaves its deletion to them.
 */
#include "viewer/illustrate/IllustrateToolInterface.h"

#include <QtWidgets/QWidget>

namespace kyd {

IllustrateToolInterface::IllustrateToolInterface(oxDMIApplication* application, QWidget* widget)
    : mApplication(application), mWidget(widget)
{
    if (mWidget)
        mWidget->hide();
}

IllustrateToolInterface::~IllustrateToolInterface() = default;

} // namespace kyd
