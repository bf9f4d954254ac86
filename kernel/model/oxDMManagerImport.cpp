/*
 * Brings a project's converted files and stored scene into the model. The cache half accepts only
 * entries whose component already has instances in the database, so the database has to be filled
 * first. The scene half fits the stored nodes to the model's unit, registers each named node under
 * its shifted id and moves the sub-scenes under the model root, which takes over the stored root's
 * transform.
 */
#include "kernel/model/oxDMManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/kydInstance.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/loading/detail/kydCacheNames.h"
#include "kernel/model/detail/kydSpatialMetadata.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"

#include <iostream>
#include <limits>
#include <vector>

namespace kyd {

namespace {

// "_<digest>/_<digest>.veb": the only form of a converted file the cache
// writes. Anything else named by a document, "../" included, is refused, so
// that a failed load can never delete a file outside the cache folder.
bool isConvertedFileName(const QString& name)
{
    const QStringList parts = name.split('/');
    if (parts.size() != 2)
        return false;
    return detail::isDigestName(parts[0].toStdString(), "") && detail::isDigestName(parts[1].toStdString(), ".veb");
}

} // namespace

bool oxDMManager::importCache(kydCacheItems& items)
{
    // Held for the whole loop, so the cache is called directly here: the mutex is not recursive,
    // and a method of the manager that locks it again would block.
    std::lock_guard<std::mutex> lock(mCacheMutex);
    // Tested before the cache, so a project without converted files succeeds even when there is no
    // cache.
    if (items.empty())
        return true;
    if (!mCache)
        return false;
    for (auto item = items.begin(); item != items.end();) {
        // Handled entries are erased as the loop goes, so on failure the list still holds this
        // entry and those after it, while the ones already inserted stay in the cache.
        if (item->second.componentId.id == 0)
            return false;
        // Same source name and time: the entry already in the cache wins and the project's is
        // dropped, without failing the import.
        if (mCache->getComponentId(item->first.name, item->first.time).id != 0) {
            std::cout << "file Information not handled" << std::endl;
            item = items.erase(item);
            continue;
        }
        if (!isConvertedFileName(item->second.cacheName)) {
            ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
                << "oxDMManager::importCache: converted file name refused: "
                << item->second.cacheName.toUtf8().constData();
            item = items.erase(item);
            continue;
        }
        if (mDatabase->getComponentInstanceIds(item->second.componentId, false).empty())
            return false;
        // The stored name is relative, so it is joined to this cache's own folder. The erase comes
        // last because the insertion still reads the entry.
        mCache->insertItem(item->first.name, mCache->getFolder() + "/" + item->second.cacheName, item->first.time,
                           item->second.componentId);
        item = items.erase(item);
    }
    return true;
}

bool oxDMManager::import3d(ox::oxNode* storedScene, oxDMInstanceId offset)
{
    if (!storedScene)
        return false;
    if (auto* units = ox::oxStaticCast<ox::oxWorldUnitsMetaData>(
            storedScene->findMetadata(ox::oxWorldUnitsMetaData::MetadataTypeId))) {
        const double value = units->getValue();
        // A model without a unit takes the stored one and needs no scaling.
        if (mSceneUnitsFactor == 0.0) {
            mSceneUnitsFactor = value;
        } else if (mSceneUnitsFactor != value && value != 0.0) {
            ox::oxGenericTransformation<float> scale;
            // A scene stored in 0.001 going into a model in 1 gets the ratio 0.001, so a child at
            // 500 moves to 0.5.
            scale.SetUniformScale(float(value / mSceneUnitsFactor));
            for (int i = 0; i < storedScene->getNbChildren(); ++i)
                if (ox::oxSpatial* child = storedScene->getChild(i)) {
                    ox::oxGenericTransformation<float> fitted;
                    // The scale goes on the outside of the product, so it also reaches the child's
                    // translation. It is put on the children, not on the stored root, whose
                    // transform is copied to the shared roots below; there only the translation is
                    // scaled.
                    fitted.Product(scale, child->getLocalTransform());
                    child->editLocalTransform(true) = fitted;
                }
            ox::oxGenericTransformation<float>& local = storedScene->editLocalTransform(true);
            local.SetTranslate(local.GetTranslate() * float(value / mSceneUnitsFactor));
            storedScene->UpdateGS(true);
        }
    } else if (mSceneUnitsFactor == 0.0) {
        // With no unit stored and none set, the scene is taken to be in millimetres.
        mSceneUnitsFactor = 0.001;
    }

    // Detached last to first, linked first to last: the model root gets the
    // children in their stored order, so that saving again writes the same scene.
    std::vector<ox::oxPointer<ox::oxSpatial>> children;
    // The smart pointers hold the children while they have no parent.
    for (int i = storedScene->getNbChildren() - 1; i >= 0; --i)
        children.push_back(storedScene->removeChildAt(i));
    bool linked = true;
    // A sub-scene that cannot be linked makes the result false, but the remaining ones are still
    // tried.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (*child && !linkSpatialToInstances(child->get(), offset))
            linked = false;

    if (mApplication && mApplication->getDMRenderer()) {
        oxDMRenderer* renderer = mApplication->getDMRenderer();
        const ox::oxGenericTransformation<float>& local = storedScene->getLocalTransform();
        // Runs after the unit scaling, so both roots receive the translation already in the
        // model's unit.
        for (ox::oxNode* root : {renderer->getModelRoot(), renderer->getCutPlaneRoot()})
            if (root && !(root->getLocalTransform() == local))
                root->editLocalTransform(true) = local;
    }
    storedScene->setDirty(~0u, true, true);
    return linked;
}

bool oxDMManager::linkSpatialToInstances(ox::oxSpatial* spatial, oxDMInstanceId offset)
{
    std::vector<ox::oxSpatial*> stack{spatial};
    while (!stack.empty()) {
        ox::oxSpatial* current = stack.back();
        stack.pop_back();
        if (!current || current->IsDerived(kydInstance::TYPE)) {
            std::cout << "oxDMManager::linkSpatialToInstances, weird, object is not legit" << std::endl;
            continue;
        }
        oxDMInstanceId id;
        if (!GetInstanceIdFromName(current->GetName(), id))
            return false;
        // Tested before the shift, since 0 plus the offset would pass for a real id. Nothing below
        // such a node is visited.
        if (id.id == 0)
            continue;
        if (offset.id != 0) {
            // Added in 64 bits: 4294967290 + 10 exceeds the 32-bit maximum and fails here, where a
            // 32-bit sum would wrap to 4.
            const uint64_t shifted = uint64_t(id.id) + offset.id;
            if (shifted > std::numeric_limits<uint32_t>::max())
                return false;
            id = oxDMInstanceId(uint32_t(shifted));
            // The name carries the id, so it has to follow the shift for later lookups by name to
            // find the same instance.
            renameSpatial(current, id);
        }
        if (!registerInstance(current, id))
            return false;
        if (auto* node = ox::oxStaticCast<ox::oxNode>(current))
            for (int i = 0; i < node->getNbChildren(); ++i)
                stack.push_back(node->getChild(i));
    }
    // Reached only once the whole walk has succeeded. Without a model root the ids are registered
    // and the result is still true.
    if (ox::oxNode* root = modelRoot())
        root->attachChild(spatial);
    return true;
}

} // namespace kyd
