#include "kernel/database/oxDMDatabase.h"

#include "kernel/database/detail/oxDMLog.h"

#include <algorithm>

namespace kyd {

using detail::logDatabase;

namespace {

// Grows target to address as many slots as source; false when it cannot.
template <class T>
bool growLike(DMUChunkVector<T>& target, const DMUChunkVector<T>& source)
{
    return source.size() == 0 || target.makeAddressable(source.size() - 1);
}

} // namespace

void oxDMDatabase::getDatabaseComponents(ComponentTable& components, InstanceTable& instances) const
{
    if (!growLike(components, mComponentDataMap) || !growLike(instances, mInstanceDataMap))
        logDatabase("oxDMDatabase::getDatabaseComponents, the output tables cannot grow: only the slots they hold "
                    "are copied");
    const uint64_t componentCount = std::min(components.size(), mComponentDataMap.size());
    for (uint64_t i = 1; i < componentCount; ++i) {
        components[i] = mComponentDataMap[i];
        // The copies' pointers would point into this database's table.
        if (components[i].details)
            components[i].details->instances.clear();
    }
    const uint64_t instanceCount = std::min(instances.size(), mInstanceDataMap.size());
    for (uint64_t i = 1; i < instanceCount; ++i)
        instances[i] = mInstanceDataMap[i];
}

bool oxDMDatabase::importDB(ComponentTable& components, InstanceTable& instances)
{
    ++mInstanceRevision;
    // Both tables must fit before anything is taken over.
    if (!growLike(mComponentDataMap, components) || !growLike(mInstanceDataMap, instances)) {
        logDatabase("oxDMDatabase::importDB, the tables cannot grow to hold the imported ones");
        return false;
    }
    for (uint64_t i = 1; i < components.size(); ++i) {
        ComponentData& source = components[i];
        if (!source.used)
            continue;
        ComponentData& own = mComponentDataMap[i];
        if (!own.used)
            ++mNbComponents;
        // The source table is emptied next: its records are moved, not copied.
        own.details = std::move(source.details);
        own.unreachable = source.unreachable;
        own.used = true;
        mCurrentComponentId = std::max(mCurrentComponentId, uint32_t(i));
    }
    components.clear();
    for (uint64_t j = 1; j < instances.size(); ++j) {
        InstanceData& source = instances[j];
        if (!source.used)
            continue;
        InstanceData& own = mInstanceDataMap[j];
        own.componentId = source.componentId;
        own.parentId = source.parentId;
        own.details = std::move(source.details);
        own.unreachable = source.unreachable;
        own.used = true;
        mCurrentInstanceId = std::max(mCurrentInstanceId, uint32_t(j));
        mNbInstances = uint64_t(mCurrentInstanceId) + 1;
        if (own.parentId == oxDMInstanceId::null)
            mRootInstanceIds.push_back(oxDMInstanceId(uint32_t(j)));
    }
    instances.clear();
    RestoreIterators(mComponentDataMap, mInstanceDataMap);
    return true;
}

bool oxDMDatabase::LinkInstancesToComponents(InstanceTable& instances, ComponentTable& components)
{
    for (uint64_t n = 1; n < instances.size(); ++n) {
        InstanceData& record = instances[n];
        if (!record.used)
            continue;
        if (!isUsedSlot(components, record.componentId.id)) {
            logDatabase("oxDMDatabase::readInstance failed, could not find %1 component id", record.componentId.id);
            return false;
        }
        ComponentDataImpl& component = *components[record.componentId.id].details;
        component.instanceIds.push_back(oxDMInstanceId(uint32_t(n)));
        component.instances.push_back(&record);
    }
    return true;
}

void oxDMDatabase::RestoreIterators(ComponentTable& components, InstanceTable& instances)
{
    for (uint64_t i = 1; i < components.size(); ++i) {
        ComponentDataImpl* component = components[i].details.get();
        if (!component)
            continue;
        // An id without a live record is dropped from both lists: removals
        // find an instance in instanceIds and erase the same position from
        // instances, so the two must stay parallel.
        std::erase_if(component->instanceIds, [&](oxDMInstanceId id) { return !isUsedSlot(instances, id.id); });
        component->instances.clear();
        component->instances.reserve(component->instanceIds.size());
        for (const oxDMInstanceId id : component->instanceIds)
            component->instances.push_back(&instances[id.id]);
    }
}

} // namespace kyd
