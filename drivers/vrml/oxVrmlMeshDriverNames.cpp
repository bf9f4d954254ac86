/*
 * Makes the names of a scene's spatials and materials unique, with a table that maps each base
 * name to its taken suffixes. renameSpatialsAndMaterials goes through two passes that share this
 * table. The walk in renameItemRecurse lets first holders keep their names and RenameObjects then
 * numbers the rest, so that a new suffix cannot collide with one standing later in the tree. For
 * "Part", "Part", "Part_|0" the walk keeps the first and the third, and the second becomes
 * "Part_|1". GetUniqueName and GetUniqueNameSet offer the same two steps for plain strings, to be
 * called in that order.
 */
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxHugePages.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <locale.h>
#include <stdlib.h>

namespace ox {

namespace {

// The base and, when the name ends in "_|" and a number, that number.
bool splitName(const std::string& name, std::string& base, int64_t& suffix)
{
    base = name;
    const size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore + 1 >= name.size() || name[underscore + 1] != '|')
        return false;
    const char* text = name.c_str() + underscore + 2;
    char* end = nullptr;
    const auto* holder = oxStringUtils::GetCLocale();
    // Base 0 honours the C prefixes: "Part_|0x10" carries suffix 16 and "Part_|010" suffix 8.
    const long long value = holder && holder->handle ? strtoll_l(text, &end, 0, holder->handle)
                                                     : strtoll(text, &end, 0);
    // Text after the number makes the whole name a base: "Part_|3b" stays unsplit and suffix is
    // not written.
    if (*end != '\0')
        return false;
    base = name.substr(0, underscore);
    suffix = value;
    return true;
}

// Keeps nextFreeSuffix out of usedSuffixes, so that it can be handed out without a search. From an
// empty entry, taking 2 stores it in the set; taking 0 moves the counter to 1; taking 1 moves it
// to 2, finds 2 in the set, erases it and stops at 3.
void useSuffix(oxVrmlMeshDriver::tItemSuffix& entry, int64_t suffix)
{
    if (suffix != entry.nextFreeSuffix) {
        // A negative suffix stays in the set, since the counter starts at 0 and only rises.
        if (!entry.isUsed(suffix))
            entry.usedSuffixes.insert(suffix);
        return;
    }
    ++entry.nextFreeSuffix;
    for (auto next = entry.usedSuffixes.find(entry.nextFreeSuffix); next != entry.usedSuffixes.end();
         next = entry.usedSuffixes.find(entry.nextFreeSuffix)) {
        entry.usedSuffixes.erase(next);
        ++entry.nextFreeSuffix;
    }
}

} // namespace

void oxVrmlMeshDriver::BuildCorrectId(std::string& id)
{
    // strchr also finds the terminating NUL, so an empty id would otherwise become "_".
    if (id.empty())
        return;
    static const char kLeading[] = "0123456789 \"#',.[\\]{}";
    static const char kReplaced[] = " \"#',.[\\]{}";
    // Digits are barred from the front only: "3 box" becomes "_3 box" here and "_3_box" after the
    // loop.
    if (std::strchr(kLeading, id[0]))
        id.insert(id.begin(), '_');
    for (const char* c = kReplaced; *c; ++c)
        for (char& ch : id)
            if (ch == *c)
                ch = '_';
}

bool oxVrmlMeshDriver::GetUniqueName(const std::string& name, tUsedNames& used, std::vector<char>&,
                                     std::string& out)
{
    std::string base;
    int64_t suffix = 0;
    const bool hasSuffix = splitName(name, base, suffix);
    // The entry is made even when the answer will be false, because GetUniqueNameSet returns an
    // empty string for a base without one.
    tItemSuffix& entry = used[base];
    if (!hasSuffix) {
        out = name;
        if (entry.baseUsed)
            return false;
        entry.baseUsed = true;
        return true;
    }
    if (entry.isUsed(suffix)) {
        out = base;
        return false;
    }
    useSuffix(entry, suffix);
    out = name;
    return true;
}

std::string oxVrmlMeshDriver::GetUniqueNameSet(const std::string& name, tUsedNames& used, std::vector<char>& scratch)
{
    // name is looked up as a base and not split, so callers pass what GetUniqueName left in out.
    auto entry = used.find(name);
    if (entry == used.end())
        return std::string();
    const int64_t suffix = entry->second.nextFreeSuffix;
    useSuffix(entry->second, suffix);
    scratch.assign(name.begin(), name.end());
    scratch.push_back('\0');
    return CreateName(scratch, suffix);
}

std::string oxVrmlMeshDriver::CreateName(std::vector<char>& scratch, int64_t number)
{
    const size_t baseLength = std::strlen(scratch.data());
    // log10 gives no digit count for 0 or below, so these count as one digit.
    const size_t digits = number <= 0 ? 1 : size_t(std::log10(double(number))) + 1;
    // Room for "_|", the digits, a sign and the NUL, whatever the number.
    scratch.resize(baseLength + digits + 24);
    scratch[baseLength] = '_';
    scratch[baseLength + 1] = '|';
    std::snprintf(scratch.data() + baseLength + 2, scratch.size() - baseLength - 2, "%lld", (long long)number);
    return std::string(scratch.data());
}

// Linear probing: gives the slot that holds object, or the free slot where it belongs. The mask
// needs a power-of-two table, and the search for an unknown object ends only because some slot is
// free. The table must not be empty.
size_t oxVrmlMeshDriver::tItemsToInsert::slotOf(const oxObject* object) const
{
    const size_t mask = mSlots.size() - 1;
    size_t slot = size_t((uintptr_t(object) >> 4) * 0x9E3779B97F4A7C15ull) & mask;
    while (mSlots[slot] != 0 && mItems[mSlots[slot] - 1].object != object)
        slot = (slot + 1) & mask;
    return slot;
}

bool oxVrmlMeshDriver::tItemsToInsert::contains(const oxObject* object) const
{
    return !mSlots.empty() && mSlots[slotOf(object)] != 0;
}

void oxVrmlMeshDriver::tItemsToInsert::reserve(size_t count)
{
    reserveHuge(mItems, count);
    size_t slots = 64;
    // Room for 100 objects takes 256 slots: 64 and 128 are below 200.
    while (slots < 2 * count)
        slots *= 2;
    if (slots <= mSlots.size())
        return;
    reserveHuge(mSlots, slots);
    // An entry's position depends on the table size, so known entries are placed anew after the
    // clearing.
    mSlots.assign(slots, 0);
    for (size_t id = 0; id < mItems.size(); ++id)
        mSlots[slotOf(mItems[id].object)] = uint32_t(id + 1);
}

// The reference points into mItems, so a later insert may leave it dangling.
oxVrmlMeshDriver::tItemToInsert& oxVrmlMeshDriver::tItemsToInsert::insert(oxObject* object, bool& added)
{
    added = false;
    if (!mSlots.empty())
        if (const uint32_t id = mSlots[slotOf(object)])
            return mItems[id - 1];
    // At most half full, so that probes stay short.
    if ((mItems.size() + 1) * 2 > mSlots.size()) {
        // The 33rd object turns 64 slots into 128.
        mSlots.assign(std::max<size_t>(64, mSlots.size() * 2), 0);
        for (size_t id = 0; id < mItems.size(); ++id)
            mSlots[slotOf(mItems[id].object)] = uint32_t(id + 1);
    }
    // Looked up only after any growth, since a new mask gives other positions.
    const size_t slot = slotOf(object);
    mItems.push_back(tItemToInsert{object, false});
    mSlots[slot] = uint32_t(mItems.size());
    added = true;
    return mItems.back();
}

void oxVrmlMeshDriver::RenameObject(oxObject* object, const std::string& name, tUsedNames& used,
                                    std::vector<char>&, tItemsToInsert& items)
{
    if (!object)
        return;
    bool added = false;
    const tItemToInsert& item = items.insert(object, added);
    // A material shared by several geometries is met several times. Going on here would find its
    // own name taken and rename it.
    if (!added)
        return;
    std::string base;
    int64_t suffix = 0;
    const bool hasSuffix = splitName(name, base, suffix);
    tItemSuffix& entry = used[base];
    if (hasSuffix) {
        if (entry.isUsed(suffix)) {
            // The bare base is what RenameObjects looks up. The item is not final even when that
            // base is free: a second "Part_|0" ends as "Part_|1".
            object->SetName(base);
            return;
        }
        useSuffix(entry, suffix);
        item.final = true;
    } else if (!entry.baseUsed) {
        entry.baseUsed = true;
        item.final = true;
    }
    object->SetName(name);
}

void oxVrmlMeshDriver::RenameObjects(tUsedNames& used, std::vector<char>& scratch, const tItemsToInsert& items)
{
    // Suffixes are handed out in order of the objects' addresses.
    std::vector<oxObject*> pending;
    for (const tItemToInsert& item : items.items())
        if (!item.final)
            pending.push_back(item.object);
    std::sort(pending.begin(), pending.end(), std::less<oxObject*>());
    for (oxObject* object : pending) {
        const std::string name = object->GetName();
        auto entry = used.find(name);
        if (entry == used.end())
            continue;
        // Free without a test, as useSuffix keeps the counter past every taken suffix it reaches.
        const int64_t suffix = entry->second.nextFreeSuffix;
        scratch.assign(name.begin(), name.end());
        scratch.push_back('\0');
        object->SetName(CreateName(scratch, suffix));
        useSuffix(entry->second, suffix);
    }
}

// Materials, geometries and nodes draw on one table, so the order of the walk decides who keeps a
// name: a material before its geometry, a node before its children. Unnamed objects are passed
// over and stay unnamed.
void oxVrmlMeshDriver::renameItemRecurse(oxSpatial* spatial, tUsedNames& used, std::vector<char>& scratch,
                                         tItemsToInsert& items) const
{
    if (!spatial)
        return;
    if (auto* geometry = oxStaticCast<oxBaseGeometry>(spatial)) {
        if (oxMaterialState* material = geometry->editMaterialState(false); material && !material->GetName().empty())
            RenameObject(material, material->GetName(), used, scratch, items);
        if (!geometry->GetName().empty())
            RenameObject(geometry, geometry->GetName(), used, scratch, items);
    } else if (auto* node = oxStaticCast<oxNode>(spatial)) {
        if (!node->GetName().empty())
            RenameObject(node, node->GetName(), used, scratch, items);
        for (int i = 0; i < node->getNbChildren(); ++i)
            renameItemRecurse(node->getChild(i), used, scratch, items);
    }
}

namespace {

// At most how many objects the renaming of spatial meets.
size_t countNamed(const oxSpatial* spatial)
{
    if (!spatial)
        return 0;
    if (oxStaticCast<oxBaseGeometry>(spatial))
        return 2; // the geometry and its material
    // A node over three geometries gives 7. A subtree reached twice counts twice, which makes the
    // sum an upper bound.
    size_t count = 1;
    if (const auto* node = oxStaticCast<oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            count += countNamed(node->getChild(i));
    return count;
}

} // namespace

// The tables last for one call, so names become unique within root's tree only.
void oxVrmlMeshDriver::renameSpatialsAndMaterials(oxSpatial* root) const
{
    const size_t count = countNamed(root);
    tUsedNames used;
    used.reserve(count);
    std::vector<char> scratch;
    tItemsToInsert items;
    items.reserve(count);
    renameItemRecurse(root, used, scratch, items);
    RenameObjects(used, scratch, items);
}

} // namespace ox
