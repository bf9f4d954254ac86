/*
 * Copies and activates instance slots and tests for leaves. A copy duplicates the list of child
 * ids, not the child records, so both slots name the same children.
 */
#include "kernel/database/InstanceData.h"

namespace kyd {

InstanceData::InstanceData(const InstanceData& other)
{
    *this = other;
}

InstanceData& InstanceData::operator=(const InstanceData& other)
{
    if (this == &other)
        return *this;
    componentId = other.componentId;
    parentId = other.parentId;
    unreachable = other.unreachable;
    used = other.used;
    if (other.used && other.details) {
        if (details)
            *details = *other.details;
        else
            details = std::make_unique<InstanceDataImpl>(*other.details);
    } else {
        details.reset();
    }
    return *this;
}

InstanceData::~InstanceData() = default;

void InstanceData::instanciateData()
{
    used = true;
    details = std::make_unique<InstanceDataImpl>();
}

bool InstanceData::isLeaf(const DMUChunkVector<InstanceData>* table) const
{
    if (unreachable)
        return false;
    // With no details or no table no child can be looked up, so a reachable instance counts as a
    // leaf.
    if (!details || !table)
        return true;
    // Id 0, ids past the table and unused slots are skipped: children {0, 7} with 7 unreachable
    // still make a leaf.
    for (const oxDMInstanceId child : details->children)
        if (isUsedSlot(*table, child.id) && !(*table)[child.id].unreachable)
            return false;
    return true;
}

} // namespace kyd
