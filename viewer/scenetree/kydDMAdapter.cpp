/*
 * Answers questions about names, parents, children and leaves by passing them on to the model
 * manager and its database. Each query starts at manager(), which prefers the application given at
 * construction and otherwise asks the controller for its plugin manager. The forms that return a
 * vector wrap the ones that fill the caller's.
 */
#include "viewer/scenetree/kydDMAdapter.h"

#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/database/LeafBuilderVisitor.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"

#include <QtCore/QCoreApplication>

namespace kyd {

kydDMAdapter::kydDMAdapter(ViewerApp* controller) : mController(controller)
{}

kydDMAdapter::kydDMAdapter(const oxDMIApplication* application) : mApplication(application)
{}

const oxDMManager* kydDMAdapter::manager() const
{
    const oxDMIApplication* application = mApplication;
    if (!application && mController)
        application = mController->getPluginManager();
    return application ? application->getDMManager() : nullptr;
}

QString kydDMAdapter::getName(oxDMInstanceId id) const
{
    const QString unnamed =
        QStringLiteral("<i>") + QCoreApplication::translate("kydDMAdapter", "unnamed") + QStringLiteral("</i>");
    const oxDMManager* model = manager();
    if (!model)
        return unnamed;
    QString name;
    model->getDatabase().getInstanceName(id, name, unnamed, nullptr);
    // The database already receives the default name, but a name that comes back empty is replaced
    // too, so the caller never gets an empty string.
    return name.isEmpty() ? unnamed : name;
}

oxDMInstanceId kydDMAdapter::getParent(oxDMInstanceId id) const
{
    const oxDMManager* model = manager();
    return model ? model->getParentInstanceId(id) : oxDMInstanceId::null;
}

void kydDMAdapter::getChildren(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const
{
    const oxDMManager* model = manager();
    if (!model)
        return;
    out.clear();
    model->getChildInstanceIds(id, out, false);
}

std::vector<oxDMInstanceId> kydDMAdapter::getChildren(oxDMInstanceId id) const
{
    std::vector<oxDMInstanceId> children;
    getChildren(id, children);
    return children;
}

std::vector<oxDMInstanceId> kydDMAdapter::getLeafs(oxDMInstanceId id) const
{
    std::vector<oxDMInstanceId> leaves;
    getLeaves(id, leaves);
    return leaves;
}

void kydDMAdapter::getLeaves(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const
{
    // Cleared before the checks, so that an early return leaves an empty list and not the ids of a
    // former call.
    out.clear();
    const oxDMManager* model = manager();
    if (!model || id == oxDMInstanceId::null)
        return;
    std::vector<oxDMInstanceId> unreachables;
    // The visitor is handed both lists; the second is local and is dropped on return, so callers
    // see the first alone.
    LeafBuilderVisitor visitor(out, unreachables);
    model->getDatabase().visitInstances(id, &visitor);
}

} // namespace kyd
