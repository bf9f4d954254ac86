#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <map>
#include <string>

namespace ox {

class oxObject;

// Name-keyed table of shared objects holding one reference per entry. The
// untyped base keeps the bookkeeping out of line so that a catalog of a type
// that is only declared can still be created, copied and destroyed.
class OX_SCENEGRAPH_API oxCatalogBase {
public:
    explicit oxCatalogBase(const std::string& name) : mName(name) {}
    oxCatalogBase(const oxCatalogBase&) = delete;
    oxCatalogBase& operator=(const oxCatalogBase&) = delete;
    ~oxCatalogBase() { Clear(); }

    const std::string& GetName() const { return mName; }
    int GetQuantity() const { return static_cast<int>(mEntries.size()); }
    // Releases every entry.
    void Clear();
    // Inserts every entry of other whose name is not here yet, with a reference.
    void CopyMissingFrom(const oxCatalogBase& other);
    bool Remove(const std::string& name);
    const std::map<std::string, oxObject*>& entries() const { return mEntries; }

protected:
    bool insertObject(const std::string& name, oxObject* object);
    oxObject* lookupObject(const std::string& name) const;

private:
    std::string mName;
    std::map<std::string, oxObject*> mEntries;
};

// T derives from oxObject and is named by GetName.
template <class T>
class oxCatalog : public oxCatalogBase {
public:
    explicit oxCatalog(const std::string& name) : oxCatalogBase(name) {}

    // False, adding nothing, for null or a name that is there already.
    bool Insert(T* object) { return object && insertObject(object->GetName(), object); }
    T* Lookup(const std::string& name) const { return static_cast<T*>(lookupObject(name)); }
};

} // namespace ox
