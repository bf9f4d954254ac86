#include "kernel/database/oxDMDatabase.h"

#include "kernel/database/detail/oxDMLog.h"
#include "kernel/database/kydDMComponentVisitor.h"
#include "kernel/database/kydDMInstanceVisitor.h"
#include "kernel/database/kydDMMinimumInstanceVisitor.h"

#include <algorithm>

namespace kyd {

using detail::logDatabase;

namespace {

const std::vector<oxDMInstanceId>& emptyChildren()
{
    static const std::vector<oxDMInstanceId> none;
    return none;
}

} // namespace

void oxDMDatabase::visitFrom(const std::vector<oxDMInstanceId>& starts, kydDMInstanceVisitor* visitor) const
{
    // An explicit stack: a chain of 100,000 nested instances must not
    // exhaust the thread's stack. Children go on in reverse, so that the
    // first child comes off first and the order stays pre-order.
    std::vector<oxDMInstanceId> stack(starts.rbegin(), starts.rend());
    // Bounded like every walk: a damaged imported table whose children lists
    // loop still ends.
    uint64_t budget = mInstanceDataMap.size();
    while (!stack.empty() && budget > 0) {
        const oxDMInstanceId x = stack.back();
        stack.pop_back();
        if (!isValidInstance(x.id))
            continue;
        --budget;
        const InstanceData& record = mInstanceDataMap[x.id];
        if (visitor->onInstance(x, record) && record.details)
            stack.insert(stack.end(), record.details->children.rbegin(), record.details->children.rend());
    }
}

void oxDMDatabase::visitInstances(oxDMInstanceId id, kydDMInstanceVisitor* visitor) const
{
    if (visitor)
        visitFrom({id}, visitor);
}

void oxDMDatabase::visitInstances(kydDMInstanceVisitor* visitor) const
{
    if (visitor)
        visitFrom(mRootInstanceIds, visitor);
}

void oxDMDatabase::visitComponents(kydDMComponentVisitor* visitor) const
{
    if (!visitor)
        return;
    for (uint64_t i = 1; i < mComponentDataMap.size(); ++i)
        if (mComponentDataMap[i].used)
            visitor->onComponent(oxDMComponentId(uint32_t(i)), mComponentDataMap[i]);
    visitor->onVisitDone();
}

const std::vector<oxDMInstanceId>& oxDMDatabase::getChildInstanceIds(oxDMInstanceId id) const
{
    if (id == oxDMInstanceId::null)
        return mRootInstanceIds;
    if (isValidInstance(id.id))
        return mInstanceDataMap[id.id].details->children;
    logDatabase("oxDMDatabase::getChildInstanceIds, instance %1 could not be found", id.id);
    return emptyChildren();
}

void oxDMDatabase::getChildInstanceIds(oxDMInstanceId id, std::vector<oxDMInstanceId>& children,
                                       bool withUnreachable) const
{
    children.clear();
    if (id == oxDMInstanceId::null) {
        children = mRootInstanceIds;
        return;
    }
    if (!isValidInstance(id.id)) {
        logDatabase("oxDMDatabase::getChildInstanceIds, instance %1 could not be found", id.id);
        return;
    }
    for (const oxDMInstanceId child : mInstanceDataMap[id.id].details->children)
        if (withUnreachable || (isValidInstance(child.id) && !mInstanceDataMap[child.id].unreachable))
            children.push_back(child);
}

void oxDMDatabase::getLeavesInstanceIds(oxDMInstanceId id, std::vector<oxDMInstanceId>& leaves) const
{
    leaves.clear();
    if (id == oxDMInstanceId::null)
        return;
    if (!isValidInstance(id.id)) {
        logDatabase("oxDMDatabase::getChildInstanceIds, instance %1 could not be found", id.id);
        return;
    }
    const std::vector<oxDMInstanceId>& top = mInstanceDataMap[id.id].details->children;
    if (top.empty()) {
        leaves.push_back(id);
        return;
    }
    std::vector<oxDMInstanceId> stack(top);
    uint64_t budget = mInstanceDataMap.size();
    while (!stack.empty() && budget-- > 0) {
        const oxDMInstanceId e = stack.back();
        stack.pop_back();
        const std::vector<oxDMInstanceId>& children = getChildInstanceIds(e);
        if (children.empty())
            leaves.push_back(e);
        else
            stack.insert(stack.end(), children.begin(), children.end());
    }
}

void oxDMDatabase::getAllLeafsInstanceIds(std::vector<oxDMInstanceId>& leaves) const
{
    leaves.clear();
    leaves.reserve(size_t(mInstanceDataMap.size()));
    for (uint64_t n = 1; n < mInstanceDataMap.size(); ++n) {
        const InstanceData& record = mInstanceDataMap[n];
        if (!record.used)
            continue;
        if (record.unreachable)
            leaves.push_back(record.parentId);
        else if (record.details->children.empty())
            leaves.push_back(oxDMInstanceId(uint32_t(n)));
    }
    std::sort(leaves.begin(), leaves.end());
    leaves.erase(std::unique(leaves.begin(), leaves.end()), leaves.end());
}

void oxDMDatabase::getAllInstanceIds(std::vector<oxDMInstanceId>& ids, bool withUnreachable, bool leavesOnly) const
{
    for (uint64_t n = 1; n < mInstanceDataMap.size(); ++n) {
        const InstanceData& record = mInstanceDataMap[n];
        if (record.used && (!leavesOnly || record.isLeaf(&mInstanceDataMap)) && (withUnreachable || !record.unreachable))
            ids.push_back(oxDMInstanceId(uint32_t(n)));
    }
}

void oxDMDatabase::getInstanceGenealogy(oxDMInstanceId id, std::vector<oxDMInstanceId>& ancestors) const
{
    ancestors.clear();
    if (!isValidInstance(id.id))
        return;
    // At most as many steps as the table has slots: a damaged imported
    // table whose parents loop cannot hold the climb.
    uint32_t at = mInstanceDataMap[id.id].parentId.id;
    for (uint64_t steps = 0; steps < mInstanceDataMap.size() && isValidInstance(at); ++steps) {
        ancestors.push_back(oxDMInstanceId(at));
        at = mInstanceDataMap[at].parentId.id;
    }
}

void oxDMDatabase::getVisibleInstances(const std::vector<oxDMInstanceId>& in, std::vector<oxDMInstanceId>& out) const
{
    out.clear();
    out.reserve(in.size());
    for (const oxDMInstanceId id : in) {
        if (!isValidInstance(id.id))
            continue;
        const InstanceData& record = mInstanceDataMap[id.id];
        if (!record.unreachable) {
            out.push_back(id);
            continue;
        }
        uint32_t at = record.parentId.id;
        for (uint64_t steps = 0; steps < mInstanceDataMap.size() && isValidInstance(at); ++steps) {
            const InstanceData& ancestor = mInstanceDataMap[at];
            if (!ancestor.unreachable) {
                out.push_back(oxDMInstanceId(at));
                break;
            }
            at = ancestor.parentId.id;
        }
    }
}

void oxDMDatabase::getMinimumInstanceIds(const std::vector<oxDMInstanceId>& in, std::vector<oxDMInstanceId>& out) const
{
    out.clear();
    if (in.empty())
        return;
    kydDMMinimumInstanceVisitor visitor(this, &in, &out);
    visitInstances(&visitor);
}

} // namespace kyd
