/*
 * Reads and writes the hidden and ghosted bits of instances, in the application's live words or in
 * the view's own lists. Edits of the live words set or clear bits one by one, then mark the states
 * dirty and emit once for the whole list. saveInternalData takes the live bits into the lists and
 * applyInternalData writes them back over the cleared words. Nothing here tests whether the view
 * is active: the caller picks the live or the internal edit.
 */
#include "kernel/illustrate/IllustrateData.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"

#include <algorithm>
#include <iterator>

namespace kyd {

namespace {

constexpr uint32_t kInstancesPerWord = 16;

// The bit of an instance in its state word.
uint64_t stateBit(IllustrateData::RendererState state, const oxDMInstanceId& id)
{
    const unsigned bit = state == IllustrateData::Ghosted ? 1u : 0u;
    // Instance 18 is the third of word 1 (18 % 16 = 2), so its ghosted bit is 4 * 2 + 1 = 9.
    // Shifts reach 61, which is why the 1 is widened first.
    return uint64_t(1) << (4u * (id.id % kInstancesPerWord) + bit);
}

} // namespace

// Const because the words belong to the application, not to the view; null without an application,
// which callers must test.
std::vector<uint64_t>* IllustrateData::editStateWords() const
{
    return mApplication ? &mApplication->mInstanceStates : nullptr;
}

// Neither marks the states dirty nor emits; the caller does both once after its loop. With two
// words, id 40 falls in word 2 and is skipped.
void IllustrateData::addInstanceToState(RendererState state, const oxDMInstanceId& id)
{
    std::vector<uint64_t>* words = editStateWords();
    if (words && id.id / kInstancesPerWord < words->size())
        (*words)[id.id / kInstancesPerWord] |= stateBit(state, id);
}

void IllustrateData::removeInstanceFromState(RendererState state, const oxDMInstanceId& id)
{
    std::vector<uint64_t>* words = editStateWords();
    if (words && id.id / kInstancesPerWord < words->size())
        (*words)[id.id / kInstancesPerWord] &= ~stateBit(state, id);
}

void IllustrateData::changeInstancesState(RendererState state, const std::vector<oxDMInstanceId>& ids, bool set)
{
    // Any other state value stands for the hidden bit, and tells no one.
    const RendererState bit = state == Ghosted ? Ghosted : Hidden;
    for (const oxDMInstanceId& id : ids) {
        if (set)
            addInstanceToState(bit, id);
        else
            removeInstanceFromState(bit, id);
    }
    // After the bits are written and before the signal, so slots find the states already marked.
    if (mApplication)
        mApplication->markInstanceStatesDirty();
    if (state == Hidden)
        emit hiddenGeometriesChanged();
    else if (state == Ghosted)
        emit ghostedGeometriesChanged();
}

void IllustrateData::addInstancesToState(RendererState state, const std::vector<oxDMInstanceId>& ids)
{
    changeInstancesState(state, ids, true);
}

void IllustrateData::removeInstancesFromState(RendererState state, const std::vector<oxDMInstanceId>& ids)
{
    changeInstancesState(state, ids, false);
}

// Answers from the live words, whatever the view's internal lists hold.
bool IllustrateData::isInstanceHidden(const oxDMInstanceId& id) const
{
    const std::vector<uint64_t>* words = editStateWords();
    return words && id.id / kInstancesPerWord < words->size() &&
           ((*words)[id.id / kInstancesPerWord] & stateBit(Hidden, id)) != 0;
}

bool IllustrateData::isInstanceGhosted(const oxDMInstanceId& id) const
{
    const std::vector<uint64_t>* words = editStateWords();
    return words && id.id / kInstancesPerWord < words->size() &&
           ((*words)[id.id / kInstancesPerWord] & stateBit(Ghosted, id)) != 0;
}

void IllustrateData::retrieveInstanceIdVector(RendererState state, unsigned value,
                                              std::vector<oxDMInstanceId>& out) const
{
    // Cleared before the early return, so without an application or a manager the result is empty,
    // not stale.
    out.clear();
    const std::vector<uint64_t>* words = editStateWords();
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!words || !manager)
        return;
    // With 20 instances in two words, the 12 spare places would otherwise be listed as visible.
    // With a single word, ids 16 to 19 appear in no list.
    const uint64_t count = std::min<uint64_t>(manager->getDatabase().getNbInstances(),
                                              uint64_t(words->size()) * kInstancesPerWord);
    for (uint32_t id = 0; id < count; ++id) {
        const oxDMInstanceId instance(id);
        const bool set = ((*words)[id / kInstancesPerWord] & stateBit(state, instance)) != 0;
        if (set == (value != 0))
            out.push_back(instance);
    }
}

std::vector<oxDMInstanceId> IllustrateData::instancesWhere(RendererState state, unsigned value) const
{
    std::vector<oxDMInstanceId> ids;
    retrieveInstanceIdVector(state, value, ids);
    return ids;
}

std::vector<oxDMInstanceId> IllustrateData::getHiddenInstances() const
{
    return instancesWhere(Hidden, 1);
}

// Tests the hidden bit alone, so ghosted instances that are not hidden are included.
std::vector<oxDMInstanceId> IllustrateData::getVisibleInstances() const
{
    return instancesWhere(Hidden, 0);
}

std::vector<oxDMInstanceId> IllustrateData::getGhostedInstances() const
{
    return instancesWhere(Ghosted, 1);
}

std::vector<oxDMInstanceId> IllustrateData::getUnGhostedInstances() const
{
    return instancesWhere(Ghosted, 0);
}

// The lists come out ascending because ids are scanned in order. Without an application both are
// emptied.
void IllustrateData::saveInternalData()
{
    retrieveInstanceIdVector(Hidden, 1, mInternalHidden);
    retrieveInstanceIdVector(Ghosted, 1, mInternalGhosted);
}

void IllustrateData::changeInternalInstancesState(RendererState state, const std::vector<oxDMInstanceId>& ids,
                                                  bool set)
{
    std::vector<oxDMInstanceId>& list = state == Ghosted ? mInternalGhosted : mInternalHidden;
    std::vector<oxDMInstanceId> sorted = ids;
    // The set algorithms need both ranges sorted, and the setters store a list in the order given.
    // From list {7, 3} and ids {5, 3, 3}, setting gives {3, 5, 7} and clearing gives {7}.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::sort(list.begin(), list.end());
    std::vector<oxDMInstanceId> result;
    if (set)
        std::set_union(list.begin(), list.end(), sorted.begin(), sorted.end(), std::back_inserter(result));
    else
        std::set_difference(list.begin(), list.end(), sorted.begin(), sorted.end(), std::back_inserter(result));
    // set_union keeps repeats that were already in the list: {3, 3} joined with {3} is still {3,
    // 3} before this step.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    list = std::move(result);
}

void IllustrateData::applyInternalData()
{
    // The bits are only added below, so states left by another view would stay on without this
    // clearing.
    if (mApplication)
        mApplication->clearAllInstanceState(
            oxDMIApplication::InstanceState(oxDMIApplication::Hidden | oxDMIApplication::Ghosted));
    for (const oxDMInstanceId& id : mInternalGhosted)
        addInstanceToState(Ghosted, id);
    emit ghostedGeometriesChanged();
    // Written after the ghosted signal: a slot called directly by that signal does not see these
    // bits yet, while hiddenGeometriesChanged goes out with both states in place.
    for (const oxDMInstanceId& id : mInternalHidden)
        addInstanceToState(Hidden, id);
    if (mApplication)
        mApplication->markInstanceStatesDirty();
    emit hiddenGeometriesChanged();
}

} // namespace kyd
