/*
 * Hides, shows, ghosts and unghosts instances of the view that was active when the command was
 * built. Each constructor records the instances that were in the opposite state and resolves the
 * given ids to leaves; apply() then sets or clears one renderer state through changeState(). That
 * helper decides between the live state of the active view and the saved lists of any other.
 * Ghosting also has to cooperate with the temporary preview of the key watcher, both when
 * recording and when applying.
 */
#include "viewer/commands/VisibilityCommands.h"

#include "viewer/scenetree/kydDMAdapter.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/widgets/KeyPressWatcher.h"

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
#include <iterator>

namespace kyd {

namespace {

// Without a model manager the ids are returned unchanged. The results are joined as they come,
// with no sorting or removal of repeats.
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

// Null when the application is not a PluginManager, for which callers must check.
KeyPressWatcher* watcherOf(oxDMIApplication* application)
{
    auto* viewer = dynamic_cast<PluginManager*>(application);
    return viewer ? viewer->getKeyPressWatcher() : nullptr;
}

// Needed after a state change in the active view, so that the model's nodes take it up; without a
// renderer or model root there is nothing to mark.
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
    // Another view is not on screen, so its lists are edited and the scene graph is not marked
    // dirty.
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
    // Hiding records what is visible and showing records what is hidden, in both cases the
    // instances whose state the command could change. A missing view leaves the list empty.
    if (const IllustrateData* view = application->getIllustrateData(mView))
        mPrevious = hide ? view->getVisibleInstances() : view->getHiddenInstances();
    mTargets = leavesOf(application, ids);
}

// There is only a Hidden state: showing means clearing it.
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
    // While Tab is held every instance shows ghosted: undoing must come back
    // to what the user had, not to the preview.
    if (const KeyPressWatcher* keys = watcherOf(application);
        keys && keys->isGhostPreview() && mView == application->getActiveIllustrateId()) {
        const std::vector<oxDMInstanceId> preview = keys->getPreviewGhosted();
        std::vector<oxDMInstanceId> previous;
        // The set algorithms need ascending ranges. When ghosting, the preview has emptied the
        // unghosted list, so its instances are added back: {} and preview {4, 7} give {4, 7}. When
        // unghosting, they are taken off the ghosted list: {2, 4, 7} without {4, 7} leaves {2}.
        std::sort(mPrevious.begin(), mPrevious.end());
        if (ghost)
            std::set_union(mPrevious.begin(), mPrevious.end(), preview.begin(), preview.end(),
                           std::back_inserter(previous));
        else
            std::set_difference(mPrevious.begin(), mPrevious.end(), preview.begin(), preview.end(),
                                std::back_inserter(previous));
        mPrevious = std::move(previous);
    }
    mTargets = leavesOf(application, ids);
}

// Expands each id to the instances named by the renderer metadata in its scene subgraph, then
// changes their Ghosted state together. Ids without a spatial add nothing, and without a model
// manager the collected list stays empty.
void GhostCommand::apply(const std::vector<oxDMInstanceId>& ids, bool ghost)
{
    // Checked first to spare the walk through the scene when the view is gone.
    if (!mApplication->getIllustrateData(mView))
        return;
    std::vector<oxDMInstanceId> collected;
    if (const oxDMManager* manager = mApplication->getDMManager()) {
        std::vector<ox::oxSpatial*> nodes;
        for (const oxDMInstanceId& id : ids) {
            ox::oxSpatial* spatial = manager->getInstanceSpatial(id);
            if (!spatial)
                continue;
            // The vector is reused for each id; without clearing it, nodes of earlier ids would be
            // processed again.
            nodes.clear();
            ox::oxMeshUtils::GetNodeFunctor<ox::oxSpatial> collect(nodes, false, true);
            ox::oxSceneGraphVisitor(collect).apply(spatial);
            for (const ox::oxSpatial* node : nodes) {
                const auto* metadata =
                    ox::oxStaticCast<const RendererMetaData>(node->findMetadata(RendererMetaData::MetadataTypeId));
                // Nodes without this metadata stand for no instance and are skipped.
                if (metadata)
                    collected.push_back(metadata->getInstanceId());
            }
        }
    }
    // Several nodes can name the same instance. std::unique() drops only neighbouring repeats, so
    // sorting comes first: {5, 3, 5} becomes {3, 5, 5} and then {3, 5}.
    std::sort(collected.begin(), collected.end());
    collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
    changeState(mApplication, mView, IllustrateData::Ghosted, collected, ghost);
    // Held Tab ghosts everything for a moment: this change must outlast it.
    if (mView == mApplication->getActiveIllustrateId())
        if (KeyPressWatcher* keys = watcherOf(mApplication))
            keys->onInstancesGhosted(collected, ghost);
}

} // namespace kyd
