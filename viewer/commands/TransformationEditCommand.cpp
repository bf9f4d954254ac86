/*
 * Shifts the last transformation record of a view by a fixed translation, with undo applying the
 * negated one: a delta of (2, 0, 0) is taken back by (-2, 0, 0). The record is found by being
 * last, so undo relies on later additions having been undone first, as an undo stack does.
 */
#include "viewer/commands/TransformationEditCommand.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationManager.h"

#include "kernel/illustrate/IllustrateData.h"

#include <QtCore/QCoreApplication>

namespace kyd {

TranslateLastTransformationCommand::TranslateLastTransformationCommand(oxDMIApplication* application,
                                                                       const IllustrateId& view,
                                                                       const Wm4::Vector3<float>& delta)
    : mApplication(application), mView(view), mDelta(delta)
{
    setText(QCoreApplication::translate("TranslateLastTransformationCommand", "Change transformation distance"));
}

void TranslateLastTransformationCommand::apply(const Wm4::Vector3<float>& delta)
{
    IllustrateData* view = mApplication ? mApplication->editIllustrateData(mView) : nullptr;
    if (!view)
        return;
    view->editLastTransformationTranslate(delta);
    // The records changed, not the index: place the instances again.
    auto* app = dynamic_cast<PluginManager*>(mApplication);
    ViewerApp* controller = app ? app->getViewerApp() : nullptr;
    TransformationManager* manager = controller ? controller->getTransformationManager() : nullptr;
    // Instances are placed again only for the active view; for another view the record alone
    // changes.
    if (manager && mApplication->getActiveIllustrateId() == mView)
        manager->onTransformIndexChanged();
}

} // namespace kyd
