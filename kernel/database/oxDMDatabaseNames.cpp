#include "kernel/database/oxDMDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <string>

namespace kyd {

void oxDMDatabase::getInstanceNameImplementation(oxDMInstanceId id, std::string& name,
                                                 const InstanceNamingPolicy& policy, const InstanceData* instance,
                                                 const ComponentData* component) const
{
    if (!instance) {
        if (!isValidInstance(id.id))
            return;
        instance = &mInstanceDataMap[id.id];
    }
    if (!instance->details)
        return;
    switch (policy.type) {
    case InstanceNamingPolicy::COMPONENT_AND_INSTANCE_NAME:
    case InstanceNamingPolicy::COMPONENT_NAME:
    case InstanceNamingPolicy::COMPONENT_METADATA:
    case InstanceNamingPolicy::COMPONENT_ID:
        if (!component) {
            if (!isValidComponent(instance->componentId.id))
                return;
            component = &mComponentDataMap[instance->componentId.id];
        }
        if (!component->details)
            return;
        break;
    default:
        break;
    }
    switch (policy.type) {
    case InstanceNamingPolicy::INSTANCE_NAME:
        name = instance->details->name;
        break;
    case InstanceNamingPolicy::COMPONENT_AND_INSTANCE_NAME:
        name = component->details->name + " (" + instance->details->name + ")";
        break;
    case InstanceNamingPolicy::COMPONENT_NAME:
        name = component->details->name;
        break;
    case InstanceNamingPolicy::INSTANCE_METADATA: {
        const auto entry = instance->details->metadata.find(policy.pattern);
        if (entry != instance->details->metadata.end())
            name = entry->second.toString();
        break;
    }
    case InstanceNamingPolicy::COMPONENT_METADATA:
        if (const ox::oxSemanticMetaData* metadata = component->details->metadata.get()) {
            const auto entry = metadata->get().find(policy.pattern);
            if (entry != metadata->get().end())
                name = entry->second.toString();
        }
        break;
    case InstanceNamingPolicy::COMPONENT_ID:
        name = std::to_string(instance->componentId.id);
        break;
    case InstanceNamingPolicy::INSTANCE_ID:
        name = std::to_string(id.id);
        break;
    }
}

void oxDMDatabase::getInstanceName(const oxDMInstanceId& id, QString& name, const QString& defaultText,
                                   const InstanceNamingPolicy* policy) const
{
    std::string text;
    getInstanceNameImplementation(id, text, policy ? *policy : mDefaultInstanceNamingPolicy, nullptr, nullptr);
    name = text.empty() ? defaultText : QString::fromStdString(text);
}

void oxDMDatabase::getInstanceName(const oxDMInstanceId& id, const InstanceData& data, QString& name,
                                   const QString& defaultText, const InstanceNamingPolicy* policy) const
{
    std::string text;
    getInstanceNameImplementation(id, text, policy ? *policy : mDefaultInstanceNamingPolicy, &data, nullptr);
    name = text.empty() ? defaultText : QString::fromStdString(text);
}

bool oxDMDatabase::getMetadataValue(oxDMInstanceId id, const std::string& key, ox::oxVariant& value) const
{
    if (!isValidInstance(id.id))
        return false;
    const InstanceData& instance = mInstanceDataMap[id.id];
    const auto own = instance.details->metadata.find(key);
    if (own != instance.details->metadata.end()) {
        value = own->second;
        return true;
    }
    if (!isValidComponent(instance.componentId.id))
        return false;
    const ox::oxSemanticMetaData* metadata = mComponentDataMap[instance.componentId.id].details->metadata.get();
    if (!metadata)
        return false;
    const auto shared = metadata->get().find(key);
    if (shared == metadata->get().end())
        return false;
    value = shared->second;
    return true;
}

void oxDMDatabase::getInstanceMetaData(oxDMInstanceId id, ox::oxVariantMapImpl& componentMetadata,
                                       ox::oxVariantMapImpl& instanceMetadata, std::string* name,
                                       bool* unreachable, oxDMComponentId* component) const
{
    componentMetadata.clear();
    instanceMetadata.clear();
    if (unreachable)
        *unreachable = false;
    oxDMComponentId componentId;
    if (isValidInstance(id.id)) {
        const InstanceData& instance = mInstanceDataMap[id.id];
        instanceMetadata = instance.details->metadata;
        if (unreachable)
            *unreachable = instance.unreachable;
        componentId = instance.componentId;
    }
    if (component)
        *component = componentId;
    if (isValidComponent(componentId.id))
        if (const ox::oxSemanticMetaData* metadata = mComponentDataMap[componentId.id].details->metadata.get())
            componentMetadata = metadata->get();
    if (name) {
        *name = "n/a";
        std::string text;
        getInstanceNameImplementation(id, text, mDefaultInstanceNamingPolicy, nullptr, nullptr);
        if (!text.empty())
            *name = text;
    }
}

} // namespace kyd
