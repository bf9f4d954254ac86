/*
 * Attaches a RendererMetaData to each visited node that has none, taking the instance id from the
 * node's name. A level-of-detail node also hands its object to its direct children, so a level
 * visited afterwards already has metadata and is left alone.
 */
#include "kernel/selection/AddRendererMetadataVisitor.h"

#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/nodes/oxLODNode.h"

#include <charconv>
#include <cstdint>

namespace kyd {

oxDMInstanceId AddRendererMetadataVisitor::InstanceIdFromName(std::string_view name)
{
    // Names come from model files: a sign, blanks, a trailing word or a
    // number past 32 bits must not turn into some other instance's id.
    constexpr std::string_view prefix = "#kyd::i#";
    // The <= turns away a bare prefix too, so digits is never empty and front() is valid.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return oxDMInstanceId();
    const std::string_view digits = name.substr(prefix.size());
    if (digits.front() < '0' || digits.front() > '9')
        return oxDMInstanceId();
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing stops at the first non-digit: "12a" leaves end before the last character, and
    // 4294967296 sets the error.
    if (error != std::errc() || end != digits.data() + digits.size())
        return oxDMInstanceId();
    return oxDMInstanceId(value);
}

void AddRendererMetadataVisitor::onObject(ox::oxSpatial* spatial)
{
    if (!spatial || spatial->findMetadata(RendererMetaData::MetadataTypeId))
        return;
    auto* metadata = new RendererMetaData;
    metadata->setInstanceId(InstanceIdFromName(spatial->GetName()));
    spatial->setMetadata(metadata);
    if (!spatial->IsDerived(ox::oxLODNode::TYPE))
        return;
    auto* lod = static_cast<ox::oxLODNode*>(spatial);
    for (int i = 0; i < lod->getNbChildren(); ++i)
        if (ox::oxSpatial* level = lod->getChild(i))
            level->setMetadata(metadata);
}

} // namespace kyd
