/*
 * Keeps the per-instance records in step with changes of visibility, ghosting and material. A
 * change reaches the affected records first, and then their ancestors take a new summary from
 * their children, so a group is computed from records that are already up to date. The rows are
 * redrawn through refreshRows once at the end, and early exits skip that when the lists or the
 * material turn out to be the same. Without a model no record is touched.
 */
#include "viewer/scenetree/SceneGraphTreeWidget.h"

#include "viewer/scenetree/detail/AncestorCollector.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"

#include <deque>

namespace kyd {

void SceneGraphTreeWidget::applyHiddenInstances(const std::vector<oxDMInstanceId>& hidden,
                                                std::vector<oxDMInstanceId>& stored)
{
    applyStateList(hidden, stored, StateField::Visibility);
}

void SceneGraphTreeWidget::applyGhostedInstances(const std::vector<oxDMInstanceId>& ghosted,
                                                 std::vector<oxDMInstanceId>& stored)
{
    applyStateList(ghosted, stored, StateField::Ghost);
}

// Both lists must be sorted ascending, since one merge pass finds the differences. Ids found just
// in list get state 1, ids found just in stored get 0, and ids in both are left alone: with list
// {3, 7} and stored {3, 5}, 5 is cleared and 7 is set.
void SceneGraphTreeWidget::applyStateList(const std::vector<oxDMInstanceId>& list, std::vector<oxDMInstanceId>& stored,
                                          StateField field)
{
    const oxDMManager* model = manager();
    if (!model)
        return;
    auto parentOf = [model](oxDMInstanceId id) { return model->getParentInstanceId(id); };
    detail::AncestorCollector<decltype(parentOf)> ancestors(parentOf);
    std::deque<std::pair<oxDMInstanceId, uint32_t>> work;
    auto note = [&](oxDMInstanceId id, uint32_t state) {
        work.emplace_back(id, state);
        ancestors.add(id, record(id).depth);
    };
    size_t i = 0;
    size_t j = 0;
    while (i < list.size() || j < stored.size()) {
        if (j == stored.size() || (i < list.size() && list[i] < stored[j])) {
            note(list[i++], 1);
        } else if (i == list.size() || stored[j] < list[i]) {
            note(stored[j++], 0);
        } else {
            ++i;
            ++j;
        }
    }
    if (work.empty())
        return;
    stored = list;

    auto stateOf = [field](const TreeItemRecord& r) {
        return field == StateField::Visibility ? r.visibility() : r.ghost();
    };
    std::vector<oxDMInstanceId> children;
    // A record that already has the state ends the descent there, so its subtree is not walked
    // again. Children go to the front in reverse, which finishes one subtree in child order before
    // the next noted id.
    while (!work.empty()) {
        const auto [id, state] = work.front();
        work.pop_front();
        TreeItemRecord* r = editRecord(id);
        if (!r || !r->isBuilt() || stateOf(*r) == state)
            continue;
        if (field == StateField::Visibility)
            r->setVisibility(state);
        else
            r->setGhost(state);
        reachableChildren(id, children);
        for (size_t c = children.size(); c-- > 0;)
            work.emplace_front(children[c], state);
    }
    // An ancestor reads its children's records, so children have to come before their parents
    // here. One without reachable children keeps the state it has.
    for (const auto& [ancestor, depth] : ancestors.sorted()) {
        (void)depth;
        TreeItemRecord* r = editRecord(ancestor);
        if (!r)
            continue;
        reachableChildren(ancestor, children);
        if (children.empty())
            continue;
        TreeStateRollUp rollUp;
        for (const oxDMInstanceId child : children)
            rollUp.add(stateOf(record(child)));
        if (field == StateField::Visibility)
            r->setVisibility(rollUp.result());
        else
            r->setGhost(rollUp.result());
    }
    refreshRows();
}

void SceneGraphTreeWidget::onInstanceMaterialChanged(oxDMInstanceId instance, MaterialId)
{
    const oxDMManager* model = manager();
    if (!model)
        return;
    oxDMInstanceId id = instance;
    // An unreachable instance is skipped by the row walk, so its nearest reachable ancestor takes
    // the change. The budget bounds the climb by the table size, so a parent chain that loops
    // cannot hang the panel.
    for (uint64_t budget = mRecords.size() + 1; id != oxDMInstanceId::null && !model->isReachableInstance(id);
         --budget) {
        if (budget == 0)
            return;
        id = model->getParentInstanceId(id);
    }
    TreeItemRecord* r = editRecord(id);
    if (id == oxDMInstanceId::null || !r)
        return;
    const MaterialId material = leafMaterial(id);
    if (material.id == r->material)
        return;
    r->material = material.id;
    oxDMInstanceId ancestor = model->getParentInstanceId(id);
    for (uint64_t budget = mRecords.size(); ancestor != oxDMInstanceId::null && budget > 0; --budget) {
        rollUpFromChildren(ancestor, false, true);
        ancestor = model->getParentInstanceId(ancestor);
    }
    refreshRows();
}

void SceneGraphTreeWidget::onMaterialDeleted(MaterialId material)
{
    const oxDMManager* model = manager();
    if (!model)
        return;
    // A record showing 0 is followed as well as one showing the deleted material. A branch whose
    // top record shows anything else is skipped whole.
    auto affected = [&](oxDMInstanceId id) {
        const uint32_t shown = record(id).material;
        return shown == 0 || shown == material.id;
    };
    std::deque<oxDMInstanceId> work;
    for (const oxDMInstanceId root : mRoots)
        if (affected(root))
            work.push_back(root);
    auto parentOf = [model](oxDMInstanceId id) { return model->getParentInstanceId(id); };
    detail::AncestorCollector<decltype(parentOf)> ancestors(parentOf);
    bool changed = false;
    std::vector<oxDMInstanceId> children;
    while (!work.empty()) {
        const oxDMInstanceId id = work.front();
        work.pop_front();
        reachableChildren(id, children);
        if (!children.empty()) {
            for (size_t c = children.size(); c-- > 0;)
                if (affected(children[c]))
                    work.push_front(children[c]);
            continue;
        }
        // Records without reachable children read their material anew; the groups above them are
        // rolled up after the walk, when the leaves are settled.
        if (TreeItemRecord* r = editRecord(id)) {
            r->material = leafMaterial(id).id;
            ancestors.add(id, r->depth);
            changed = true;
        }
    }
    for (const auto& entry : ancestors.sorted())
        rollUpFromChildren(entry.first, false, true);
    if (changed)
        refreshRows();
}

} // namespace kyd
