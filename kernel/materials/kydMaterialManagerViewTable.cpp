/*
 * Keeps both directions of the instance and material relation in step: a vector indexed by
 * instance id, and a list of instances per material.
 */
#include "kernel/materials/kydMaterialManager.h"

#include <algorithm>

namespace kyd {

MaterialId kydMaterialManager::getViewMaterialIdFromInstance(const oxDMInstanceId& id) const
{
    // Ids past the end of the table read as a default MaterialId, meaning no view material.
    return id.id < mViewMaterialOfInstance.size() ? mViewMaterialOfInstance[id.id] : MaterialId();
}

const std::vector<oxDMInstanceId>& kydMaterialManager::getViewDMInstancesFromMaterial(MaterialId id) const
{
    static const std::vector<oxDMInstanceId> none;
    const auto users = mViewInstances.find(id);
    return users == mViewInstances.end() ? none : users->second;
}

bool kydMaterialManager::_changeViewMaterialOfInstance(oxDMInstanceId id, MaterialId material)
{
    // Instance id 0 is refused.
    if (id.id == 0)
        return false;
    if (mViewMaterialOfInstance.size() <= id.id)
        mViewMaterialOfInstance.resize(size_t(id.id) + 1);
    const MaterialId old = mViewMaterialOfInstance[id.id];
    if (old != MaterialId()) {
        // The old material's list must lose the instance first, or it would appear under two
        // materials.
        std::vector<oxDMInstanceId>& users = mViewInstances[old];
        users.erase(std::remove(users.begin(), users.end(), id), users.end());
    }
    mViewMaterialOfInstance[id.id] = material;
    if (material != MaterialId())
        mViewInstances[material].push_back(id);
    return true;
}

} // namespace kyd
