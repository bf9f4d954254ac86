#include "viewer/commands/VisibilityCommands.h"

#include "viewer/scenetree/kydDMAdapter.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace kyd {

namespace {

std::vector<oxDMInstanceId> leavesOf(const oxDMIApplication* application, const std::vector<oxDMInstanceId>& ids)
{
    if (!application->getDMManager())
        return ids;
    // A group whose children are all unreachable stands for them as one leaf.
    const kydDMAdapter adapter(application);
    std::vector<oxDMInstanceId> leaves;
    std::vector<oxDMInstanceId> below;
    for (const oxDMInstanceId& id : ids) {
        adapter.getLeaves(id, below);
        leaves.insert(leaves.end(), below.begin(), below.end());
    }
    return leaves;
}

void markStatesDirty(const oxDMIApplication* application)
{
    const oxDMRenderer* renderer = application->getDMRenderer();
    if (ox::oxNode* root = renderer ? renderer->getModelRoot() : nullptr)
        root->setDirty(0x1000000, true, false);
}

// The active view edits the live words, another one its saved lists.
void changeState(oxDMIApplication* application, const IllustrateId& id, IllustrateData::RendererState state,
                 const std::vector<oxDMInstanceId>& ids, bool set)
{
    IllustrateData* view = application->editIllustrateData(id);
    if (!view)
        return;
    if (id != application->getActiveIllustrateId()) {
        view->changeInternalInstancesState(state, ids, set);
        return;
    }
    if (set)
        view->addInstancesToState(state, ids);
    else
        view->removeInstancesFromState(state, ids);
    markStatesDirty(application);
}

} // namespace

ShowHideCommand::ShowHideCommand(oxDMIApplication* application, const std::vector<oxDMInstanceId>& ids, bool hide)
    : mApplication(application), mView(application->getActiveIllustrateId()), mHide(hide)
{
    setText(QCoreApplication::translate("ShowHideCommand", "Show/Hide command"));
    if (const IllustrateData* view = application->getIllustrateData(mView))
        mPrevious = hide ? view->getVisibleInstances() : view->getHiddenInstances();
    mTargets = leavesOf(application, ids);
}

void ShowHideCommand::apply(const std::vector<oxDMInstanceId>& ids, bool hide)
{
    changeState(mApplication, mView, IllustrateData::Hidden, ids, hide);
}

GhostCommand::GhostCommand(oxDMIApplication* application, const std::vector<oxDMInstanceId>& ids, bool ghost)
    : mApplication(application), mView(application->getActiveIllustrateId()), mGhost(ghost)
{
    setText(QCoreApplication::translate("GhostCommand", "Ghost/Unghost command"));
    if (const IllustrateData* view = application->getIllustrateData(mView))
        mPrevious = ghost ? view->getUnGhostedInstances() : view->getGhostedInstances();
    mTargets = leavesOf(application, ids);
}

void GhostCommand::apply(const std::vector<oxDMInstanceId>& ids, bool ghost)
{
    if (!mApplication->getIllustrateData(mView))
        return;
    std::vector<oxDMInstanceId> collected;
    if (const oxDMManager* manager = mApplication->getDMManager()) {
        std::vector<ox::oxSpatial*> nodes;
        for (const oxDMInstanceId& id : ids) {
            ox::oxSpatial* spatial = manager->getInstanceSpatial(id);
            if (!spatial)
                continue;
            nodes.clear();
            ox::oxMeshUtils::GetNodeFunctor<ox::oxSpatial> collect(nodes, false, true);
            ox::oxSceneGraphVisitor(collect).apply(spatial);
            for (const ox::oxSpatial* node : nodes) {
                const auto* metadata =
                    ox::oxStaticCast<const RendererMetaData>(node->findMetadata(RendererMetaData::MetadataTypeId));
                if (metadata)
                    collected.push_back(metadata->getInstanceId());
            }
        }
    }
    std::sort(collected.begin(), collected.end());
    collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
    changeState(mApplication, mView, IllustrateData::Ghosted, collected, ghost);
}

} // namespace kyd
