/*
 * Holds the callbacks that a database walk makes for each component or instance, and the set of
 * ids that one of them searches. The return value of onInstance steers the walk: true goes down to
 * the children, false skips the subtree. One visitor gathers metadata types and never prunes; the
 * others stop at unreachable instances and at instances without children. Results go into
 * containers that outlive the single call, in the order of the visit.
 */
#include "kernel/database/ComponentData.h"
#include "kernel/database/InstanceData.h"
#include "kernel/database/LeafBuilderVisitor.h"
#include "kernel/database/kydDMComponentVisitor.h"
#include "kernel/database/kydDMInstanceVisitor.h"
#include "kernel/database/kydDMMinimumInstanceVisitor.h"
#include "kernel/database/kydDMMinimumLayerVisitor.h"
#include "kernel/database/kydDMVisitor.h"
#include "kernel/database/oxDMDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <algorithm>

namespace kyd {

kydDMInstanceVisitor::~kydDMInstanceVisitor() = default;
kydDMComponentVisitor::~kydDMComponentVisitor() = default;
kydDMVisitor::~kydDMVisitor() = default;
LeafBuilderVisitor::~LeafBuilderVisitor() = default;
kydDMMinimumInstanceVisitor::~kydDMMinimumInstanceVisitor() = default;
kydDMMinimumLayerVisitor::~kydDMMinimumLayerVisitor() = default;

namespace {

// Merges one metadata map into the result. A key met first as an integer, then as a string and
// then as an integer again ends with two types, in that order.
void gatherTypes(std::map<QString, kydDMTypes>& types, const ox::oxVariantMapImpl& map)
{
    for (const auto& [key, value] : map) {
        const int32_t type = value.getType();
        // A key whose values are all UNKNOWN gets no entry.
        if (type == ox::oxVariant::UNKNOWN)
            continue;
        const QString name = QString::fromStdString(key);
        const auto entry = types.find(name);
        if (entry == types.end()) {
            types.emplace(name, kydDMTypes{{type}, name.toUtf8().toStdString()});
        } else if (std::find(entry->second.types.begin(), entry->second.types.end(), type) ==
                   entry->second.types.end()) {
            entry->second.types.push_back(type);
        }
    }
}

} // namespace

void kydDMVisitor::onComponent(oxDMComponentId, const ComponentData& data)
{
    if (data.details && data.details->metadata)
        gatherTypes(mTypes, data.details->metadata->get());
}

bool kydDMVisitor::onInstance(oxDMInstanceId, const InstanceData& data)
{
    if (data.details)
        gatherTypes(mTypes, data.details->metadata);
    return true;
}

bool LeafBuilderVisitor::onInstance(oxDMInstanceId id, const InstanceData& data)
{
    if (data.unreachable) {
        // Below an unreachable child the walk ends, so its parent counts as a leaf. Comparing with
        // the last entry keeps neighbours from repeating it: unreachable children 6 and 7 of
        // parent 5, visited in a row, add 5 once.
        if (mLeaves.empty() || !(mLeaves.back() == data.parentId))
            mLeaves.push_back(data.parentId);
        if (mUnreachables.empty() || !(mUnreachables.back() == id))
            mUnreachables.push_back(id);
        return false;
    }
    if (data.details && !data.details->children.empty())
        return true;
    mLeaves.push_back(id);
    return false;
}

kydDMMinimumInstanceVisitor::kydDMMinimumInstanceVisitor(const oxDMDatabase* database,
                                                         const std::vector<oxDMInstanceId>* input,
                                                         std::vector<oxDMInstanceId>* output)
    : mInput(input), mDatabase(database), mOutput(output)
{
    // Ids past the instance table are never visited: they take no room, so
    // that a stray huge id cannot make the set huge.
    const uint64_t end = mDatabase ? mDatabase->getInstanceDataMap().size() : uint64_t(1) << 32;
    uint32_t highest = 0;
    for (const oxDMInstanceId id : *mInput)
        if (id.id < end)
            highest = std::max(highest, id.id);
    // One bit per id up to the highest one kept: with 130 as the highest, 130 / 64 + 1 gives 3
    // words, and id 130 is bit 2 of word 2. An empty input still gets one zero word.
    mInputBits.assign(size_t(highest / 64) + 1, 0);
    for (const oxDMInstanceId id : *mInput)
        if (id.id < end)
            mInputBits[id.id >> 6] |= uint64_t(1) << (id.id & 63);
}

bool kydDMMinimumInstanceVisitor::onInstance(oxDMInstanceId id, const InstanceData& data)
{
    // Tested before the input set, so an unreachable instance is not kept even when the input
    // names it.
    if (data.unreachable)
        return false;
    if (inInstances(id)) {
        mOutput->push_back(id);
        // Not going down is what keeps descendants out: with 4 and its child 9 both in the input,
        // 4 is kept and 9 is never visited.
        return false;
    }
    return data.details && !data.details->children.empty();
}

bool kydDMMinimumLayerVisitor::onInstance(oxDMInstanceId, const InstanceData& data)
{
    if (data.unreachable)
        return false;
    return data.details && !data.details->children.empty();
}

} // namespace kyd
