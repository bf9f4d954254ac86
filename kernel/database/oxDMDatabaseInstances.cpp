#include "kernel/database/oxDMDatabase.h"

#include "kernel/database/detail/oxDMLog.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace kyd {

using detail::logDatabase;

namespace {

// Erases the first occurrence; false when there is none.
bool eraseFirst(std::vector<oxDMInstanceId>& ids, oxDMInstanceId id)
{
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end())
        return false;
    ids.erase(at);
    return true;
}

// Position of an instance in its component's lists, searched from both ends
// at once: removing a sub-tree meets instances in the order they were made,
// removing a component takes the last made first, so either way the hit is
// near an end.
std::ptrdiff_t findInComponent(const ComponentDataImpl& component, oxDMInstanceId id)
{
    const std::vector<oxDMInstanceId>& ids = component.instanceIds;
    std::ptrdiff_t front = 0, back = std::ptrdiff_t(ids.size()) - 1;
    for (; front <= back; ++front, --back) {
        if (ids[size_t(front)] == id)
            return front;
        if (ids[size_t(back)] == id)
            return back;
    }
    return -1;
}

void eraseFromComponent(ComponentDataImpl& component, std::ptrdiff_t position)
{
    component.instanceIds.erase(component.instanceIds.begin() + position);
    component.instances.erase(component.instances.begin() + position);
}

} // namespace

oxDMInstanceId oxDMDatabase::createInstance(oxDMComponentId componentId, const std::string& name,
                                            ox::oxVariantMapImpl& metadata)
{
    ++mInstanceRevision;
    // Past the last 32-bit id the counter would wrap and hand out ids again.
    if (mCurrentInstanceId == std::numeric_limits<uint32_t>::max()) {
        logDatabase("oxDMDatabase::createInstance, no instance id is left");
        return oxDMInstanceId::null;
    }
    const oxDMInstanceId id = generateInstanceId();
    if (!isValidComponent(componentId.id)) {
        logDatabase("oxDMDatabase::createInstance, component %1 could not be found", componentId.id);
        return oxDMInstanceId::null;
    }
    if (!mInstanceDataMap.makeAddressable(id.id)) {
        logDatabase("oxDMDatabase::createInstance, the instance table cannot grow to hold instance %1", id.id);
        return oxDMInstanceId::null;
    }
    InstanceData& record = mInstanceDataMap[id.id];
    if (record.used) {
        logDatabase("oxDMDatabase::createInstance, instance %1 already in use", id.id);
        return oxDMInstanceId::null;
    }
    record.instanciateData();
    ComponentData& component = mComponentDataMap[componentId.id];
    component.details->instanceIds.push_back(id);
    component.details->instances.push_back(&record);
    record.componentId = componentId;
    record.parentId = oxDMInstanceId::null;
    record.unreachable = component.unreachable;
    record.details->name = name;
    record.details->metadata.swap(metadata);
    return id;
}

bool oxDMDatabase::AddChildInstanceToParent(InstanceTable& table, oxDMInstanceId child, oxDMInstanceId parent,
                                            bool& isRoot)
{
    if (!isUsedSlot(table, parent.id)) {
        isRoot = true;
        return true;
    }
    isRoot = false;
    if (!isUsedSlot(table, child.id)) {
        logDatabase("oxDMDatabase::addChildInstanceToParent, instance could not be found");
        return false;
    }
    InstanceData& record = table[child.id];
    // A child listed by two parents would let a later attachment close a
    // cycle that no climb from the new parent sees.
    if (!(record.parentId == oxDMInstanceId::null)) {
        logDatabase("oxDMDatabase::addChildInstanceToParent, instance %1 already has a parent", child.id);
        return false;
    }
    // Only an instance with children can be an ancestor of the parent; the
    // climb is bounded so that a damaged imported table cannot hold it.
    bool cycle = child == parent;
    if (!cycle && !record.details->children.empty()) {
        uint32_t at = parent.id;
        for (uint64_t steps = 0; steps < table.size() && isUsedSlot(table, at); ++steps) {
            if (at == child.id) {
                cycle = true;
                break;
            }
            at = table[at].parentId.id;
        }
    }
    if (cycle) {
        logDatabase("oxDMDatabase::addChildInstanceToParent, instance %1 cannot be placed below itself", child.id);
        return false;
    }
    record.parentId = parent;
    table[parent.id].details->children.push_back(child);
    return true;
}

bool oxDMDatabase::addChildInstanceToParent(oxDMInstanceId child, oxDMInstanceId parent)
{
    ++mInstanceRevision;
    bool isRoot = false;
    if (!AddChildInstanceToParent(mInstanceDataMap, child, parent, isRoot))
        return false;
    if (isRoot) {
        // The static form leaves the child unchecked when it makes a root.
        if (!isValidInstance(child.id)) {
            logDatabase("oxDMDatabase::addChildInstanceToParent, instance could not be found");
            return false;
        }
        if (!(mInstanceDataMap[child.id].parentId == oxDMInstanceId::null)) {
            logDatabase("oxDMDatabase::addChildInstanceToParent, instance %1 already has a parent", child.id);
            return false;
        }
        mRootInstanceIds.push_back(child);
    }
    return true;
}

bool oxDMDatabase::removeInstance(oxDMInstanceId id, std::vector<oxDMInstanceId>& removed)
{
    ++mInstanceRevision;
    bool result = false;
    // The instances leave their components' lists after the walk, one pass
    // per component: removing a sub-tree of n instances of one component one
    // by one would move the rest of its lists n times.
    std::unordered_map<uint32_t, std::vector<uint32_t>> leaving;
    std::vector<oxDMInstanceId> stack{id};
    while (!stack.empty()) {
        const oxDMInstanceId x = stack.back();
        stack.pop_back();
        // A slot freed earlier in this walk fails here, so even a damaged
        // table whose children lists loop cannot keep the walk going.
        if (!isValidInstance(x.id))
            continue;
        InstanceData& record = mInstanceDataMap[x.id];
        removed.push_back(x);
        result = true;
        stack.insert(stack.end(), record.details->children.begin(), record.details->children.end());
        if (isValidInstance(record.parentId.id))
            eraseFirst(mInstanceDataMap[record.parentId.id].details->children, x);
        else
            eraseFirst(mRootInstanceIds, x);
        if (isValidComponent(record.componentId.id))
            leaving[record.componentId.id].push_back(x.id);
        else
            logDatabase("oxDMDatabase::removeInstance Cannot find component %1", record.componentId.id);
        record.details.reset();
        record.used = false;
    }
    for (auto& [componentId, ids] : leaving) {
        ComponentData& component = mComponentDataMap[componentId];
        ComponentDataImpl& details = *component.details;
        std::sort(ids.begin(), ids.end());
        size_t kept = 0;
        for (size_t k = 0; k < details.instanceIds.size(); ++k) {
            if (std::binary_search(ids.begin(), ids.end(), details.instanceIds[k].id))
                continue;
            details.instanceIds[kept] = details.instanceIds[k];
            details.instances[kept] = details.instances[k];
            ++kept;
        }
        const size_t erased = details.instanceIds.size() - kept;
        for (size_t missing = ids.size() > erased ? ids.size() - erased : 0; missing > 0; --missing)
            logDatabase("oxDMDatabase::removeInstance Cannot find instance in component instances");
        details.instanceIds.resize(kept);
        details.instances.resize(kept);
        if (kept == 0)
            releaseComponent(component);
    }
    return result;
}

bool oxDMDatabase::removeComponent(oxDMComponentId id, std::vector<oxDMInstanceId>& removedInstances,
                                   std::vector<oxDMComponentId>& removedComponents)
{
    ++mInstanceRevision;
    if (!isValidComponent(id.id))
        return false;
    removedInstances.clear();
    std::vector<oxDMInstanceId> work = mComponentDataMap[id.id].details->instanceIds;
    while (!work.empty()) {
        const oxDMInstanceId b = work.back();
        work.pop_back();
        // An instance of the component that lies below another of its
        // instances comes twice: from the component's list and as a child.
        // It went the first time; failing here would stop half-way.
        if (!isValidInstance(b.id))
            continue;
        InstanceData& record = mInstanceDataMap[b.id];
        const oxDMComponentId e = record.componentId;
        if (!isValidComponent(e.id))
            return false;
        ComponentData& component = mComponentDataMap[e.id];
        const std::ptrdiff_t position = findInComponent(*component.details, b);
        if (position < 0)
            return false;
        if (isValidInstance(record.parentId.id))
            eraseFirst(mInstanceDataMap[record.parentId.id].details->children, b);
        else
            eraseFirst(mRootInstanceIds, b);
        removedInstances.push_back(b);
        eraseFromComponent(*component.details, position);
        if (component.details->instanceIds.empty()) {
            removedComponents.push_back(e);
            releaseComponent(component);
        }
        work.insert(work.end(), record.details->children.begin(), record.details->children.end());
        record.details.reset();
        record.used = false;
        record.componentId = oxDMComponentId::null;
        record.parentId = oxDMInstanceId::null;
    }
    return true;
}

oxDMComponentId oxDMDatabase::getComponentId(oxDMInstanceId id) const
{
    return isValidInstance(id.id) ? mInstanceDataMap[id.id].componentId : oxDMComponentId::null;
}

oxDMInstanceId oxDMDatabase::getParentInstanceId(oxDMInstanceId id) const
{
    if (!isValidInstance(id.id)) {
        logDatabase("oxDMDatabase::getParentInstanceId, instance could not be found");
        return oxDMInstanceId::null;
    }
    return mInstanceDataMap[id.id].parentId;
}

bool oxDMDatabase::isReachableInstance(oxDMInstanceId id) const
{
    return isValidInstance(id.id) && !mInstanceDataMap[id.id].unreachable;
}

void oxDMDatabase::setReachableInstance(oxDMInstanceId id, bool reachable)
{
    ++mInstanceRevision;
    if (!isValidInstance(id.id))
        return;
    InstanceData& record = mInstanceDataMap[id.id];
    if (!isValidComponent(record.componentId.id))
        return;
    record.unreachable = !reachable;
    mComponentDataMap[record.componentId.id].unreachable = !reachable;
}

} // namespace kyd
