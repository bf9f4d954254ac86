/*
 * Holds materials in a map keyed by name and fills it by handing itself to the registered material
 * driver. Lookups by name copy the material out, while lookups by index point into the map.
 */
#include "scenegraph/io/oxMaterialInfo.h"

#include "scenegraph/io/oxIoManager.h"

#include <iterator>

namespace ox {

void oxMaterialInfo::putNewMaterial(Material material)
{
    // Copied first, so the key does not depend on the material being moved.
    const std::string name = material.name;
    mMaterials.emplace(name, std::move(material));
}

bool oxMaterialInfo::getMaterial(const std::string& name, Material& out) const
{
    auto it = mMaterials.find(name);
    if (it == mMaterials.end())
        return false;
    out = it->second;
    return true;
}

oxMaterialInfo::Material* oxMaterialInfo::getMaterial(int index)
{
    if (index < 0 || static_cast<uint64_t>(index) >= mMaterials.size())
        return nullptr;
    return &std::next(mMaterials.begin(), index)->second;
}

bool oxMaterialInfo::deleteMaterial(const std::string& name)
{
    return mMaterials.erase(name) != 0;
}

void oxMaterialInfo::updateInfo(const std::string& fileName)
{
    mXMLName = fileName;
    // Without a manager only the file name is recorded.
    if (oxIoManager::msInstance)
        (void)oxIoManager::get().getMaterialManager().parseMaterialInfo(this, fileName); // drivers log failures
}

} // namespace ox
