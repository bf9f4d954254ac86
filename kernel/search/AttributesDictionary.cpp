#include "kernel/search/AttributesDictionary.h"

#include "kernel/database/ComponentDataImpl.h"
#include "kernel/database/InstanceDataImpl.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <algorithm>

namespace kyd {

namespace {

void addEntries(const ox::oxVariantMapImpl& metadata, AttributesDictionary::Attributes& out)
{
    for (const auto& [key, value] : metadata)
        out[QString::fromUtf8(key.data(), int(key.size()))].insert(value.getType());
}

void namesOf(const AttributesDictionary::Attributes& attributes, QStringList& names)
{
    names.clear();
    names.reserve(int(attributes.size()));
    for (const auto& entry : attributes)
        names.append(entry.first);
}

} // namespace

AttributesDictionary::AttributesDictionary(const oxDMManager* manager) : mManager(manager)
{}

AttributesDictionary::~AttributesDictionary()
{
    clearDictionary();
}

void AttributesDictionary::initializeAttributesDictionary()
{
    {
        const QSignalBlocker blocker(this);
        clearDictionary();
    }
    // Ids are handed out in order, so no record lies past the last one given:
    // the rest of the tables' chunks, a quarter of a million records each,
    // are pages never written, and reading them through made a fixed cost of
    // tens of milliseconds for every load, however small.
    const oxDMDatabase& database = mManager->getDatabase();
    const auto& components = database.getComponentDataMap();
    const uint64_t lastComponent = std::min<uint64_t>(database.getCurrentComponentId().id, components.size());
    for (uint64_t id = 1; id <= lastComponent && id < components.size(); ++id) {
        const ComponentData& component = components[id];
        if (component.used && component.details && component.details->metadata)
            addEntries(component.details->metadata->get(), mComponentAttributes);
    }
    const auto& instances = database.getInstanceDataMap();
    const uint64_t lastInstance = std::min<uint64_t>(database.getCurrentInstanceId().id, instances.size());
    for (uint64_t id = 1; id <= lastInstance && id < instances.size(); ++id) {
        const InstanceData& instance = instances[id];
        if (instance.used && instance.details)
            addEntries(instance.details->metadata, mInstanceAttributes);
    }
    emit attributeDictionaryChanged();
}

void AttributesDictionary::clearDictionary()
{
    mComponentAttributes.clear();
    mInstanceAttributes.clear();
    emit attributeDictionaryChanged();
}

void AttributesDictionary::getComponentAttributeNames(QStringList& names) const
{
    namesOf(mComponentAttributes, names);
}

void AttributesDictionary::getInstanceAttributeNames(QStringList& names) const
{
    namesOf(mInstanceAttributes, names);
}

} // namespace kyd
