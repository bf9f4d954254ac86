/*
 * Keeps the component side of the model database in a table indexed by component id, with a used
 * mark per slot. Creating a component draws the next id, grows the table and fills the slot;
 * releasing one empties the slot but leaves it in place, so other ids keep their meaning.
 * Instances name their component and the component lists its instances, and changeComponents
 * updates both sides together. The queries check the id first and answer an unknown one with
 * false, null, 0 or an empty list.
 */
#include "kernel/database/oxDMDatabase.h"

#include "kernel/database/detail/oxDMLog.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace kyd {

using detail::logDatabase;

namespace {

// "Original Name", then "Name", then the default text with the id.
std::string componentNameFrom(const ox::oxSemanticMetaData* metadata, uint32_t id)
{
    // An empty text does not count as a name: with "Original Name" empty and "Name" set to "Bolt"
    // the result is "Bolt". Values that are not strings are taken in their text form.
    if (metadata) {
        for (const char* key : {"Original Name", "Name"}) {
            const auto entry = metadata->get().find(key);
            if (entry == metadata->get().end())
                continue;
            std::string text =
                entry->second.getType() == ox::oxVariant::STRING ? entry->second.getString() : entry->second.toString();
            if (!text.empty())
                return text;
        }
    }
    // Untranslated, component 12 becomes "3DTrelk default 12".
    return QCoreApplication::translate("oxDMDatabase", "3DTrelk default %1")
        .arg(id, 0, 10, QLatin1Char(' '))
        .toUtf8()
        .toStdString();
}

// Gives the functions that return a reference something lasting to refer to when there is no list.
const std::vector<oxDMInstanceId>& emptyIds()
{
    static const std::vector<oxDMInstanceId> none;
    return none;
}

} // namespace

oxDMDatabase::oxDMDatabase() = default;

oxDMDatabase::~oxDMDatabase() = default;

void oxDMDatabase::clearDatabase()
{
    ++mInstanceRevision;
    mComponentDataMap.clear();
    mInstanceDataMap.clear();
    mRootInstanceIds.clear();
    mCurrentComponentId = 0;
    mCurrentInstanceId = 0;
    mNbComponents = 0;
    // Counts slot 0, which stands for no instance, so an empty database has 1.
    mNbInstances = 1;
}

oxDMComponentId oxDMDatabase::generateComponentId()
{
    // Incremented first, so the first id is 1 and 0 stays free to mean none.
    return oxDMComponentId(++mCurrentComponentId);
}

oxDMInstanceId oxDMDatabase::generateInstanceId()
{
    ++mCurrentInstanceId;
    // Widened before the addition: after id 4294967295 the count is 4294967296, where 32 bits
    // would give 0.
    mNbInstances = uint64_t(mCurrentInstanceId) + 1;
    return oxDMInstanceId(mCurrentInstanceId);
}

uint32_t oxDMDatabase::getMaxComponentId() const
{
    // The test reads the old value and the body the lowered one: a table of 4 slots is searched at
    // 3, 2, 1. Slot 0 is skipped, and an empty table ends the loop at once.
    for (uint64_t id = mComponentDataMap.size(); id-- > 1;)
        if (mComponentDataMap[id].used)
            return uint32_t(id);
    return 0;
}

// Frees the name, the metadata reference and the instance lists with the details. The caller must
// have moved the instances away first if they are to live on, and must pass a component in use,
// since the count drops each time.
void oxDMDatabase::releaseComponent(ComponentData& component)
{
    component.details.reset();
    component.used = false;
    --mNbComponents;
}

oxDMComponentId oxDMDatabase::createComponent(ox::oxSemanticMetaData* metadata, bool unreachable)
{
    // Past the last 32-bit id the counter would wrap and hand out ids again.
    if (mCurrentComponentId == std::numeric_limits<uint32_t>::max()) {
        logDatabase("oxDMDatabase::createComponent, no component id is left");
        return oxDMComponentId::null;
    }
    const oxDMComponentId id = generateComponentId();
    // The id is already drawn at this point, so a failure here does not give it back and the next
    // call tries the following one.
    if (!mComponentDataMap.makeAddressable(id.id)) {
        logDatabase("oxDMDatabase::createComponent, the component table cannot grow to hold component %1", id.id);
        return oxDMComponentId::null;
    }
    ComponentData& component = mComponentDataMap[id.id];
    // Comes first because the lines below write through details.
    component.instanciateData();
    component.details->metadata = metadata;
    component.details->name = componentNameFrom(metadata, id.id);
    component.unreachable = unreachable;
    ++mNbComponents;
    return id;
}

// With one side missing, the other object itself is returned, shared and not copied. With both
// present the target is changed in place, so whoever else holds that object sees the merged
// entries too.
ox::oxPointer<ox::oxSemanticMetaData> oxDMDatabase::mergeMetadatas(ox::oxPointer<ox::oxSemanticMetaData>& target,
                                                                  ox::oxPointer<ox::oxSemanticMetaData>& source)
{
    if (!target)
        return source;
    if (!source)
        return target;
    // addAndDestroy uses up its argument; the copy keeps the source's own map whole.
    ox::oxVariantMapImpl copy = source->get();
    target->addAndDestroy(copy);
    return target;
}

bool oxDMDatabase::updateComponent(oxDMComponentId id, ox::oxSemanticMetaData* metadata, bool unreachable)
{
    // Raised before the check, so a refused update counts as a change as well.
    ++mInstanceRevision;
    if (!isValidComponent(id.id))
        return false;
    ComponentData& component = mComponentDataMap[id.id];
    ox::oxPointer<ox::oxSemanticMetaData> source(metadata);
    component.details->metadata = mergeMetadatas(component.details->metadata, source);
    // Named again from the merged metadata, since the merge may bring in a name or change the one
    // in use.
    component.details->name = componentNameFrom(component.details->metadata.get(), id.id);
    component.unreachable = unreachable;
    return true;
}

bool oxDMDatabase::setComponentHidden(oxDMComponentId id, bool hidden)
{
    if (!isValidComponent(id.id))
        return false;
    mComponentDataMap[id.id].hidden = hidden;
    return true;
}

// Hands all instances of one component to another and releases the first. With 8 and 9 under
// component 3, and 2 under component 5, a change from 3 to 5 leaves 5 with 2, 8, 9 and slot 3
// unused.
bool oxDMDatabase::changeComponents(oxDMComponentId from, oxDMComponentId to)
{
    ++mInstanceRevision;
    // Moving a component onto itself would free the component its instances
    // then name.
    if (!isValidComponent(from.id) || !isValidComponent(to.id) || from == to)
        return false;
    ComponentDataImpl& source = *mComponentDataMap[from.id].details;
    ComponentDataImpl& target = *mComponentDataMap[to.id].details;
    // Everything is checked before anything moves: a refused change leaves
    // both components as they were.
    for (const oxDMInstanceId instance : source.instanceIds) {
        if (!isValidInstance(instance.id))
            return false;
        const InstanceData& record = mInstanceDataMap[instance.id];
        // An instance can move if it has no children and its record names the component that lists
        // it.
        if (!record.details->children.empty() || !(record.componentId == from))
            return false;
    }
    // Room is made for both lists up front: if memory runs out, the exception comes before the
    // first record is changed.
    target.instanceIds.reserve(target.instanceIds.size() + source.instanceIds.size());
    target.instances.reserve(target.instances.size() + source.instanceIds.size());
    for (const oxDMInstanceId instance : source.instanceIds) {
        InstanceData& record = mInstanceDataMap[instance.id];
        record.componentId = to;
        target.instanceIds.push_back(instance);
        target.instances.push_back(&record);
    }
    // Has to be last, because source refers to the details that this frees.
    releaseComponent(mComponentDataMap[from.id]);
    return true;
}

bool oxDMDatabase::getComponentName(oxDMComponentId id, QString& name) const
{
    if (!isValidComponent(id.id)) {
        // On failure the caller's text is emptied, whereas getComponentMetaData leaves its output
        // untouched.
        name.clear();
        logDatabase("oxDMDatabase::getComponentName, component %1 not found", id.id);
        return false;
    }
    name = QString::fromStdString(mComponentDataMap[id.id].details->name);
    return true;
}

bool oxDMDatabase::getComponentMetaData(oxDMComponentId id, ox::oxVariantMapImpl& metadata) const
{
    if (!isValidComponent(id.id)) {
        logDatabase("oxDMDatabase::getComponentMetaData, component %1 not found", id.id);
        return false;
    }
    const ComponentDataImpl& component = *mComponentDataMap[id.id].details;
    // A component without metadata gives false too, but with no log record, as the component does
    // exist.
    if (!component.metadata)
        return false;
    metadata = component.metadata->get();
    return true;
}

const std::vector<oxDMInstanceId>& oxDMDatabase::getComponentInstanceIds(oxDMComponentId id, bool warn) const
{
    // The warn flag covers released or unused slots inside the table. Id 0 and ids past its end
    // are logged whatever the flag says.
    if (id.id != 0 && id.id < mComponentDataMap.size()) {
        // This refers to the component's own list, so it must not be used after the component is
        // released or the database cleared; the overload below copies instead.
        if (mComponentDataMap[id.id].used)
            return mComponentDataMap[id.id].details->instanceIds;
        if (!warn)
            return emptyIds();
    }
    logDatabase("oxDMDatabase::getComponentInstanceIds, component %1 not found", id.id);
    return emptyIds();
}

void oxDMDatabase::getComponentInstanceIds(oxDMComponentId id, std::vector<oxDMInstanceId>& ids) const
{
    ids = getComponentInstanceIds(id, true);
}

uint32_t oxDMDatabase::getComponentInstanceCount(oxDMComponentId id) const
{
    return isValidComponent(id.id) ? uint32_t(mComponentDataMap[id.id].details->instanceIds.size()) : 0;
}

oxDMInstanceId oxDMDatabase::getComponentFirstInstanceId(oxDMComponentId id) const
{
    if (!isValidComponent(id.id))
        return oxDMInstanceId::null;
    const std::vector<oxDMInstanceId>& ids = mComponentDataMap[id.id].details->instanceIds;
    // A component may exist with no instance, as right after createComponent. That case is logged
    // here, while an invalid id returns null without a record from this function.
    if (ids.empty()) {
        logDatabase("oxDMDatabase::getComponentFirstInstanceId, component %1 has no instance", id.id);
        return oxDMInstanceId::null;
    }
    return ids.front();
}

bool oxDMDatabase::isComponentVisible(oxDMComponentId id) const
{
    // Depends on the unreachable mark alone; the flag set by setComponentHidden is not consulted.
    return isValidComponent(id.id) && !mComponentDataMap[id.id].unreachable;
}

} // namespace kyd
