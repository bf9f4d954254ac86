#include "kernel/search/AttributesDictionary.h"

#include "kernel/database/ComponentDataImpl.h"
#include "kernel/database/InstanceDataImpl.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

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
    const oxDMDatabase& database = mManager->getDatabase();
    for (const auto& chunk : database.getComponentDataMap().chunks())
        for (const ComponentData& component : *chunk)
            if (component.used && component.details && component.details->metadata)
                addEntries(component.details->metadata->get(), mComponentAttributes);
    for (const auto& chunk : database.getInstanceDataMap().chunks())
        for (const InstanceData& instance : *chunk)
            if (instance.used && instance.details)
                addEntries(instance.details->metadata, mInstanceAttributes);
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
