#include "viewer/shell/ViewerApp.h"

#include "viewer/shell/PluginManager.h"

#include <QtWidgets/QUndoStack>

namespace kyd {

ViewerApp::ViewerApp(PluginManager* app) : mApp(app), mUndoStack(std::make_unique<QUndoStack>())
{
    mUndoStack->setUndoLimit(kUndoLimit);
}

ViewerApp::~ViewerApp() = default;

} // namespace kyd
