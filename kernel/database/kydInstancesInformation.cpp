/*
 * Sorts placements by dependency. addInstance groups them by shared sub-scene and counts how many
 * each parent node still expects. buildInstanciationList then finds, inside each sub-scene, the
 * nodes that expect placements, and emits a sub-scene once none of them is left waiting. Each
 * emitted placement lowers its parent's count, which may make further sub-scenes ready, until the
 * entries run out or a cycle is found.
 */
#include "kernel/database/kydInstancesInformation.h"

#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"

#include <algorithm>

namespace kyd {

kydInstancesInformation::kydInstancesInformation() = default;

kydInstancesInformation::~kydInstancesInformation() = default;

void kydInstancesInformation::addInstance(ox::oxNode* parent, ox::oxSpatial* spatial,
                                          const ox::oxGenericTransformation<float>& transformation,
                                          const std::string& name, const ox::oxVariantMapImpl& metadata)
{
    // The parents and placements lists grow together: index k in both is the same placement.
    Entry& entry = mEntries[spatial];
    entry.parents.push_back(parent);
    entry.placements.push_back({transformation, name, metadata});
    ++mCounts[parent];
}

// Called when a node has received its last placement, so that sub-scenes containing it stop
// waiting for it.
void kydInstancesInformation::removeChildInstances(ox::oxNode* node)
{
    for (auto& [spatial, entry] : mEntries) {
        const auto at = std::find(entry.pending.begin(), entry.pending.end(), node);
        if (at != entry.pending.end())
            entry.pending.erase(at);
    }
}

void kydInstancesInformation::buildInstanciationList(std::vector<DMInstanciation>& out)
{
    out.clear();
    size_t total = 0;
    std::vector<ox::oxSpatial*> stack;
    for (auto& [shared, entry] : mEntries) {
        total += entry.parents.size();
        // Depth first with a stack of its own: loaded sub-scenes nest deeply.
        stack.assign(1, shared);
        while (!stack.empty()) {
            ox::oxSpatial* spatial = stack.back();
            stack.pop_back();
            ox::oxNode* node = ox::oxStaticCast<ox::oxNode>(spatial);
            if (!node)
                continue;
            // A count exists just for nodes that are the parent of some placement; other nodes
            // hold nothing up.
            if (mCounts.count(node) != 0)
                entry.pending.push_back(node);
            // Pushed last to first, so that the first child is popped first.
            for (int i = node->getNbChildren(); i-- > 0;)
                if (ox::oxSpatial* child = node->getChild(i))
                    stack.push_back(child);
        }
    }
    out.reserve(total);

    // Example: A is placed into node n inside B, and B into root r. B starts with n pending, so A
    // goes out first; the count of n falls from 1 to 0, n leaves B's pending list, and B follows,
    // in this round or the next depending on the map order.
    while (!mEntries.empty()) {
        bool emitted = false;
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            if (!it->second.pending.empty()) {
                ++it;
                continue;
            }
            ox::oxSpatial* shared = it->first;
            Entry entry = std::move(it->second);
            // Taken out of the map before its placements are handled, so removeChildInstances sees
            // just the waiting entries. That call erases no map entry, which keeps the iterator
            // valid.
            it = mEntries.erase(it);
            for (size_t k = 0; k < entry.parents.size(); ++k) {
                ox::oxNode* parent = entry.parents[k];
                const auto count = mCounts.find(parent);
                // At 0 the parent is complete. With three placements into it, the first two leave
                // it pending and the third frees it.
                if (count != mCounts.end() && --count->second == 0) {
                    mCounts.erase(count);
                    removeChildInstances(parent);
                }
                Placement& placement = entry.placements[k];
                out.push_back({parent, shared, placement.transformation, std::move(placement.name),
                               std::move(placement.metadata)});
            }
            emitted = true;
        }
        // A sub-scene that contains, directly or through others, a node where
        // it is itself placed never becomes ready: stop instead of looping.
        if (!emitted) {
            size_t dropped = 0;
            for (const auto& [shared, entry] : mEntries)
                dropped += entry.parents.size();
            if (ox::oxLog::msInstance)
                ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
                    << "kydInstancesInformation::buildInstanciationList, " << uint64_t(dropped)
                    << " placements wait on each other in a cycle and are dropped";
            // Emptying the map also ends the outer loop; the placements already emitted stay in
            // the list.
            mEntries.clear();
            mCounts.clear();
        }
    }
}

} // namespace kyd
