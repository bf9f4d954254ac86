/*
 * Keeps one reference for each entry: insertion takes it, removal and clearing give it back.
 */
#include "scenegraph/core/oxCatalog.h"

#include "scenegraph/core/oxObject.h"

namespace ox {

void oxCatalogBase::Clear()
{
    // The table is emptied before any release, so a destructor that reaches this catalog finds it
    // empty.
    std::map<std::string, oxObject*> entries;
    entries.swap(mEntries);
    for (auto& [name, object] : entries)
        object->DecrementReferences();
}

void oxCatalogBase::CopyMissingFrom(const oxCatalogBase& other)
{
    if (&other == this)
        return;
    for (const auto& [name, object] : other.mEntries)
        insertObject(name, object);
}

bool oxCatalogBase::Remove(const std::string& name)
{
    auto it = mEntries.find(name);
    if (it == mEntries.end())
        return false;
    oxObject* object = it->second;
    // Erased before the release, which may destroy the object.
    mEntries.erase(it);
    object->DecrementReferences();
    return true;
}

bool oxCatalogBase::insertObject(const std::string& name, oxObject* object)
{
    // A duplicate name keeps the old entry, and no reference is taken.
    if (!object || !mEntries.emplace(name, object).second)
        return false;
    object->IncrementReferences();
    return true;
}

oxObject* oxCatalogBase::lookupObject(const std::string& name) const
{
    auto it = mEntries.find(name);
    return it == mEntries.end() ? nullptr : it->second;
}

} // namespace ox
