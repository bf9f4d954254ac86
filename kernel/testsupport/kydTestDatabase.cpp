/*
 * Cross-checks the tables of an oxDMDatabase and builds small instance trees to run the check on.
 * The checker walks the component slots, then the instance slots, then the root list, and writes
 * what it finds to one shared stream. A fault does not end the check, so one run reports faults
 * from several tables at once. Each link is tested from both of its ends, because either table can
 * be wrong while the other still looks right.
 */
#include "kernel/testsupport/kydTestDatabase.h"

#include "kernel/database/oxDMDatabase.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace kyd::test {

// Keeps the order and any duplicates of the list, so the result can be compared directly with a
// list of ids from the database.
std::vector<oxDMInstanceId> instanceIds(std::initializer_list<uint32_t> values)
{
    std::vector<oxDMInstanceId> out;
    for (uint32_t value : values)
        out.emplace_back(value);
    return out;
}

std::string checkDatabaseInvariants(const oxDMDatabase& database)
{
    std::ostringstream faults;
    const auto& instances = database.getInstanceDataMap();
    const auto& components = database.getComponentDataMap();
    uint64_t liveComponents = 0;
    uint32_t highestInstance = 0;

    // Slots above the current ids are never used (ids only grow), so the
    // walks stop there and stay cheap enough to run after every step.
    const uint64_t componentEnd = std::min<uint64_t>(components.size(), database.getCurrentComponentId().id + 1);
    // The current id is itself a slot to check, hence the + 1: with current id 3 and a table of 8
    // slots the walk covers 1 to 3. The table size caps the walk when the table is the shorter of
    // the two.
    const uint64_t instanceEnd = std::min<uint64_t>(instances.size(), database.getCurrentInstanceId().id + 1);
    for (uint64_t c = 1; c < componentEnd; ++c) {
        const ComponentData& component = components[c];
        if (component.used != (component.details != nullptr))
            faults << "component " << c << ": used and details disagree\n";
        // A slot whose flag and details disagree was reported just above; it is passed over here
        // because the checks below read through details.
        if (!component.used || !component.details)
            continue;
        ++liveComponents;
        const ComponentDataImpl& details = *component.details;
        // The loop below reads both lists with one index, so a difference in length ends the
        // checks of this component. It has already been counted as live by then.
        if (details.instanceIds.size() != details.instances.size()) {
            faults << "component " << c << ": lists of different lengths\n";
            continue;
        }
        for (size_t k = 0; k < details.instanceIds.size(); ++k) {
            const uint32_t id = details.instanceIds[k].id;
            // Must come before the reads of instances[id] below, since a listed id may lie outside
            // the table.
            if (!isUsedSlot(instances, id)) {
                faults << "component " << c << " lists the dead instance " << id << "\n";
                continue;
            }
            if (instances[id].componentId.id != c)
                faults << "component " << c << " lists instance " << id << " of component "
                       << instances[id].componentId.id << "\n";
            // Compares addresses, not contents: a pointer kept from before the table moved its
            // storage fails here even when the id beside it is right.
            if (details.instances[k] != &instances[id])
                faults << "component " << c << ": the address at " << k << " is not instance " << id << "'s\n";
        }
    }
    if (liveComponents != database.getNbComponents())
        faults << "nbComponents " << database.getNbComponents() << " but " << liveComponents << " live\n";

    for (uint64_t n = 1; n < instanceEnd; ++n) {
        const InstanceData& record = instances[n];
        if (record.used != (record.details != nullptr))
            faults << "instance " << n << ": used and details disagree\n";
        if (!record.used || !record.details)
            continue;
        highestInstance = uint32_t(n);
        const oxDMInstanceId id(static_cast<uint32_t>(n));
        if (!isUsedSlot(components, record.componentId.id)) {
            faults << "instance " << n << " names the dead component " << record.componentId.id << "\n";
        } else {
            const auto& listed = components[record.componentId.id].details->instanceIds;
            // Counting catches both faults at once: 0 means the component forgot the instance, 2
            // or more that it was added twice.
            if (std::count(listed.begin(), listed.end(), id) != 1)
                faults << "instance " << n << " is not listed once by its component\n";
        }
        if (record.parentId.id != 0) {
            if (!isUsedSlot(instances, record.parentId.id)) {
                faults << "instance " << n << " has the dead parent " << record.parentId.id << "\n";
            } else {
                const auto& siblings = instances[record.parentId.id].details->children;
                if (std::count(siblings.begin(), siblings.end(), id) != 1)
                    faults << "instance " << n << " is not listed once by its parent\n";
            }
        }
        // The opposite direction of the parent check above: a child that was moved to another
        // parent but left in this list shows up only here.
        for (const oxDMInstanceId child : record.details->children)
            if (!isUsedSlot(instances, child.id) || !(instances[child.id].parentId == id))
                faults << "instance " << n << " lists " << child.id << ", which is not its child\n";
        // A chain longer than the table has slots loops.
        uint32_t at = record.parentId.id;
        // A chain without a loop cannot take more steps than there are slots. If instances 1 and 2
        // name each other as parent in a table of 3 slots, the walk goes round until step 4, which
        // is above 3, and is reported instead of running forever.
        uint64_t steps = 0;
        while (isUsedSlot(instances, at) && steps <= instances.size()) {
            at = instances[at].parentId.id;
            ++steps;
        }
        if (steps > instances.size())
            faults << "instance " << n << ": its parent chain loops\n";
    }
    std::set<uint32_t> roots;
    for (const oxDMInstanceId root : database.getRootInstanceIds()) {
        if (!isUsedSlot(instances, root.id) || instances[root.id].parentId.id != 0)
            faults << "root " << root.id << " is dead or has a parent\n";
        if (!roots.insert(root.id).second)
            faults << "root " << root.id << " is listed twice\n";
    }
    if (highestInstance > database.getCurrentInstanceId().id)
        faults << "instance " << highestInstance << " is above the current id\n";
    // The count takes in slot 0 as well: with ids 1 to 3 handed out it must be 4. Both sides are
    // widened to 64 bits so that the + 1 cannot wrap.
    if (uint64_t(database.getNbInstances()) != uint64_t(database.getCurrentInstanceId().id) + 1)
        faults << "nbInstances is not the current id + 1\n";
    return faults.str();
}

// Each call creates a component of its own, so instances made here do not share one. When the
// parent is refused the result is the null id, and the component and instance created before that
// are not removed here.
oxDMInstanceId addInstance(oxDMDatabase& database, oxDMInstanceId parent, const std::string& name)
{
    ox::oxVariantMapImpl metadata;
    const oxDMComponentId component = database.createComponent(nullptr, false);
    const oxDMInstanceId id = database.createInstance(component, name, metadata);
    if (!database.addChildInstanceToParent(id, parent))
        return oxDMInstanceId::null;
    return id;
}

} // namespace kyd::test
