/*
 * Keeps waiting changes in a list for their order and finds them through a map from id to list
 * position. Both must change together, since each map entry points at a living list node.
 */
#include "webclient/couch/detail/oxPendingChangeQueue.h"

#include "system/oxAssert.h"

namespace ox::couch {

void PendingChangeQueue::appendChange(const CdbChange& change)
{
    const auto at = mById.find(change.id);
    if (at == mById.end()) {
        mOrder.push_back(change);
        mById.emplace(change.id, std::prev(mOrder.end()));
        return;
    }
    // Splicing moves the node without invalidating its iterator, so the map entry stays right.
    mOrder.splice(mOrder.end(), mOrder, at->second);
    at->second->rev = change.rev;
    at->second->seq = change.seq;
    at->second->deleted = change.deleted;
}

CdbChange PendingChangeQueue::takeFront()
{
    OX_ASSERT(!mOrder.empty());
    CdbChange front = std::move(mOrder.front());
    // Uses the moved-out copy's id, because the list node's own string has been moved from.
    mById.erase(front.id);
    mOrder.pop_front();
    return front;
}

void PendingChangeQueue::putBackFront(const std::vector<CdbChange>& changes)
{
    // Walks backwards because each push goes to the front: B, then A, leaves A before B.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        if (mById.count(it->id))
            continue;
        mOrder.push_front(*it);
        mById.emplace(it->id, mOrder.begin());
    }
}

void PendingChangeQueue::clear()
{
    mById.clear();
    mOrder.clear();
}

std::vector<std::string> PendingChangeQueue::ids() const
{
    std::vector<std::string> out;
    out.reserve(mOrder.size());
    for (const CdbChange& change : mOrder)
        out.push_back(change.id);
    return out;
}

const CdbChange* PendingChangeQueue::find(const std::string& id) const
{
    const auto at = mById.find(id);
    return at == mById.end() ? nullptr : &*at->second;
}

} // namespace ox::couch
