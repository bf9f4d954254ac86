/*
 * Builds and edits the set of materials that the active view shows: the original materials with
 * that view's difference records laid over them. A view switch throws the shown set and the table
 * of instances away, copies the originals and replays the records. An edit changes the shown
 * material and the active view's record together, so that the next switch replays the same result.
 * With no active view the records are null and an edit changes the shown set alone. New shading
 * also goes to the GPU slots, and signals report what changed.
 */
#include "kernel/materials/kydMaterialManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/materials/kydMaterialInfo.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/ThumbnailManager.h"

#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "system/oxLog.h"

#include <algorithm>

namespace kyd {

namespace {

// Erases a single occurrence and keeps the order of the rest; an absent id changes nothing.
void removeFirst(std::vector<oxDMInstanceId>& ids, oxDMInstanceId id)
{
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found != ids.end())
        ids.erase(found);
}

bool contains(const std::vector<oxDMInstanceId>& ids, oxDMInstanceId id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A record that moves no instance and shows its original shading.
bool carriesNoChange(const MaterialDifference& record)
{
    // The states are compared as objects, not by content. This is why a record that goes back to
    // the original shading is given the original's own objects.
    return record.addedInstances.empty() && record.removedInstances.empty() &&
           record.viewMaterial == record.originalMaterial && record.viewTexture == record.originalTexture;
}

// The result is a snapshot: it has to be taken again after each rename, or UniqueName would judge
// by outdated names.
template <class Map>
std::map<MaterialId, QString> namesOf(const Map& map)
{
    std::map<MaterialId, QString> names;
    for (const auto& [id, entry] : map)
        names.emplace(id, entry.name);
    return names;
}

} // namespace

ThumbnailManager* kydMaterialManager::thumbnailManager() const
{
    return mApplication ? mApplication->getThumbnailManager() : nullptr;
}

// The pointer leads into the view's own data, so a write through it changes the stored records at
// once. Callers take null to mean that nothing is to be recorded.
kydMaterialManager::Differences* kydMaterialManager::getMaterialDifferences(const IllustrateId& id) const
{
    if (id == 0 || !mApplication)
        return nullptr;
    IllustrateData* view = mApplication->editIllustrateData(id);
    return view ? &view->editMaterialDifferences() : nullptr;
}

kydMaterialManager::Differences* kydMaterialManager::getActiveMaterialDifferences() const
{
    return mApplication ? getMaterialDifferences(mApplication->getActiveIllustrateId()) : nullptr;
}

// The previous view can be ignored: setMaterialsView starts from the originals again, so nothing
// of the old view has to be undone.
void kydMaterialManager::onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId&)
{
    setMaterialsView(thumbnailManager(), current == 0 ? nullptr : getMaterialDifferences(current));
}

// The state objects are shared with the originals, not cloned, so an unedited material can be told
// by comparing pointers. The instance lists are copies, and moves made in a view leave the
// originals' lists as they were.
void kydMaterialManager::setMaterialsFromOriginalMaterials()
{
    mViewMaterials.clear();
    mInstanceViewMaterials.clear();
    for (const auto& [id, original] : mOriginalMaterials) {
        Material& view = mViewMaterials[id];
        view.name = original.name;
        view.type = original.type;
        view.material = original.material;
        view.texture = original.texture;
        view.instances = original.instances;
        view.thumbnailId = original.thumbnailId;
    }
}

void kydMaterialManager::setInstanceViewMaterial(oxDMInstanceId instance, MaterialId id)
{
    // The index may be used only after makeAddressable has accepted it; a refused id gets no
    // entry.
    if (mInstanceViewMaterials.makeAddressable(instance.id))
        mInstanceViewMaterials[instance.id] = id;
}

void kydMaterialManager::applyMaterialToInstance(oxDMInstanceId instance, const Material& material) const
{
    if (oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr)
        manager->setMaterialForInstance(instance, material.material.get(), material.texture.get());
}

// Works in three passes: reset to the originals, replay the records, then publish names, states,
// GPU slots and instances. Records are matched to originals by content, because the ids they were
// stored under may not fit this run.
void kydMaterialManager::setMaterialsView(ThumbnailManager* manager, Differences* differences)
{
    setMaterialsFromOriginalMaterials();
    if (differences) {
        // Filled apart from the stored map, since keys cannot change in place and a new id may
        // equal an old one still to be read. A record stored under 12 whose content matches
        // original 5 is filed under 5.
        Differences rekeyed;
        for (const auto& [key, stored] : *differences) {
            MaterialDifference record = stored;
            MaterialId target = MaterialId::null;
            if (record.originalMaterial) {
                const kydMaterialInfo signature(record.originalMaterial.get(), record.originalTexture.get());
                const uint32_t hash = signature.hash();
                for (const auto& [id, original] : mOriginalMaterials) {
                    // The hash only rules candidates out cheaply. Different materials can share
                    // one, so the bytes decide.
                    if (original.hash != hash ||
                        kydMaterialInfo(original.material.get(), original.texture.get()).bytes() != signature.bytes())
                        continue;
                    target = id;
                    // True for a record that only renames, retypes, deletes or moves instances.
                    // Its view state then becomes the original's own object, so that the pointer
                    // comparison further down does not take an equal copy for new shading.
                    const bool unchanged =
                        kydMaterialInfo(record.viewMaterial.get(), record.viewTexture.get()) == signature;
                    record.originalMaterial = original.material;
                    record.originalTexture = original.texture;
                    if (unchanged) {
                        record.viewMaterial = original.material;
                        record.viewTexture = original.texture;
                        record.thumbnailId = original.thumbnailId;
                    }
                    break;
                }
            }
            // Reached by a material made in the view, which has no original, and by a record whose
            // original was not found.
            if (target == MaterialId::null)
                target = _getNextMaterialId();
            // The first record of a material wins.
            MaterialDifference& held = rekeyed.emplace(target, std::move(record)).first->second;
            auto view = mViewMaterials.find(target);
            // The record stays in rekeyed although nothing is shown for it, so the next switch
            // deletes the material again. Its instances come back through the added instances of
            // the default material's record.
            if (held.deleted) {
                if (view != mViewMaterials.end())
                    mViewMaterials.erase(view);
                continue;
            }
            if (held.originalMaterial) {
                // No original matched, so there is no entry to change. The record is still kept
                // with the view.
                if (view == mViewMaterials.end())
                    continue;
                Material& shown = view->second;
                shown.name = UniqueName(held.name, namesOf(mViewMaterials), target);
                // UniqueName may have altered the name to avoid a clash; the record takes over
                // what is shown.
                held.name = shown.name;
                shown.type = held.type;
                // The record holds moves, not the full list: an original with instances 3, 4, 7,
                // with 4 removed and 9 added, shows 3, 7, 9.
                for (const oxDMInstanceId instance : held.removedInstances)
                    removeFirst(shown.instances, instance);
                shown.instances.insert(shown.instances.end(), held.addedInstances.begin(), held.addedInstances.end());
                // With the original's own state in the record, the shading and thumbnail copied
                // from the original stay in place.
                if (held.originalMaterial != held.viewMaterial) {
                    shown.material = held.viewMaterial;
                    shown.texture = held.viewTexture;
                    shown.thumbnailId = held.thumbnailId;
                }
            } else {
                Material& shown = mViewMaterials[target];
                shown.name = UniqueName(held.name, namesOf(mViewMaterials), target);
                held.name = shown.name;
                shown.type = held.type;
                shown.thumbnailId = held.thumbnailId;
                shown.material = held.viewMaterial;
                shown.texture = held.viewTexture;
                shown.instances.insert(shown.instances.end(), held.addedInstances.begin(), held.addedInstances.end());
                // The entry did not exist at the first lookup, so the iterator is fetched again
                // for the thumbnail step.
                view = mViewMaterials.find(target);
            }
            // An id of 0 means that no thumbnail has been requested yet. The new id goes into the
            // record too, where a later switch finds it.
            if (view != mViewMaterials.end() && view->second.thumbnailId == 0) {
                view->second.thumbnailId =
                    requestThumbnail(manager, view->second.material.get(), view->second.texture.get(), 0);
                held.thumbnailId = view->second.thumbnailId;
            }
        }
        // The view keeps its records under the ids of this run.
        *differences = std::move(rekeyed);
    }
    // Sent only when the shown set is complete. One materialInstanciated per material follows,
    // each after its thumbnail id, state and GPU slot are set but before its instances are
    // assigned.
    emit materialCleared();
    for (auto& [id, view] : mViewMaterials) {
        if (view.thumbnailId == 0)
            view.thumbnailId = requestThumbnail(manager, view.material.get(), view.texture.get(), 0);
        // The state carries the same number that picks its slot in setGPUMaterial.
        if (view.material)
            view.material->setMaterialId(id.id);
        setGPUMaterial(id, view.material.get());
        emit materialInstanciated(id);
        for (const oxDMInstanceId instance : view.instances) {
            setInstanceViewMaterial(instance, id);
            applyMaterialToInstance(instance, view);
        }
    }
    markGPUTableDirty();
}

// Moves one instance between two shown materials, in the records first and then in the lists. It
// leaves mInstanceViewMaterials alone: both callers set that entry before the call.
void kydMaterialManager::changeViewMaterial(oxDMInstanceId instance, MaterialId from, MaterialId to,
                                            Material& fromMaterial, Material& toMaterial, Differences* differences)
{
    // Fills a record seen for the first time from its original and what the view shows.
    const auto fill = [this](MaterialDifference& record, MaterialId id, const Material& shown) {
        // A view state marks a record as filled already; filling it again would overwrite what
        // earlier edits stored.
        if (record.viewMaterial)
            return;
        const auto original = mOriginalMaterials.find(id);
        // Without an original the pointers stay null, which is how setMaterialsView recognises a
        // material made in the view.
        if (original != mOriginalMaterials.end()) {
            record.originalMaterial = original->second.material;
            record.originalTexture = original->second.texture;
        }
        record.name = shown.name;
        record.type = shown.type;
        record.viewMaterial = shown.material;
        record.viewTexture = shown.texture;
    };
    // A move undone in the same view leaves no record behind.
    const auto record = [&](MaterialId id, const Material& shown, std::vector<oxDMInstanceId> MaterialDifference::*undone,
                            std::vector<oxDMInstanceId> MaterialDifference::*done) {
        MaterialDifference& entry = (*differences)[id];
        if (contains(entry.*undone, instance)) {
            removeFirst(entry.*undone, instance);
            // A material made in the view has a state but no original, so its record survives even
            // with both lists empty.
            if (carriesNoChange(entry))
                differences->erase(id);
        } else {
            fill(entry, id, shown);
            (entry.*done).push_back(instance);
        }
    };
    if (differences) {
        // Moving instance 7 from material 2 to 5 lists it as removed in 2 and added in 5. Moving
        // it back finds it in both lists and takes it out, and a record with no other move or
        // shading change is erased.
        record(from, fromMaterial, &MaterialDifference::addedInstances, &MaterialDifference::removedInstances);
        record(to, toMaterial, &MaterialDifference::removedInstances, &MaterialDifference::addedInstances);
    }
    removeFirst(fromMaterial.instances, instance);
    toMaterial.instances.push_back(instance);
    applyMaterialToInstance(instance, toMaterial);
}

// All lookups and the range check come before the first write, so a false return leaves the view
// and its records unchanged.
bool kydMaterialManager::_changeViewMaterialOfInstance(oxDMInstanceId instance, MaterialId id)
{
    const auto target = mViewMaterials.find(id);
    if (target == mViewMaterials.end()) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "kydMaterialManager::changeMaterialOfInstance error, unknown material";
        return false;
    }
    if (instance.id >= mInstanceViewMaterials.size()) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "kydMaterialManager::changeMaterialOfInstance error, unknown instance";
        return false;
    }
    const MaterialId current = mInstanceViewMaterials[instance.id];
    const auto source = mViewMaterials.find(current);
    if (source == mViewMaterials.end()) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "kydMaterialManager::changeMaterialOfInstance error, unknown material";
        return false;
    }
    mInstanceViewMaterials[instance.id] = id;
    changeViewMaterial(instance, current, id, source->second, target->second, getActiveMaterialDifferences());
    emit instanceMaterialChanged(instance, id);
    return true;
}

// Replaces name, type and shading while the id and the instances stay. Type -1 is accepted besides
// the indices of the type names: with 10 names the range is -1 to 9.
bool kydMaterialManager::_setViewMaterialForId(MaterialId id, ox::oxMaterialState* material,
                                               ox::oxTextureState* texture, const QString& name, int type)
{
    const auto found = mViewMaterials.find(id);
    if (found == mViewMaterials.end() || type < -1 || type >= int(GetMaterialTypeNames().size())) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "kydMaterialManager::changeMaterialFromMaterialLibrary error, unknown material";
        return false;
    }
    Material& view = found->second;
    const QString unique = UniqueName(name, namesOf(mViewMaterials), id);
    // These comparisons must come before view is written, since afterwards old and new would be
    // equal.
    const bool nameChanged = unique != view.name;
    const bool shadingChanged = !AreMaterialEquivalent(material, texture, view.material.get(), view.texture.get());
    const int oldType = view.type;
    view.name = unique;
    view.type = type;
    RenameMaterials(unique, type, material, texture);

    ox::oxPointer<ox::oxMaterialState> newMaterial(material);
    ox::oxPointer<ox::oxTextureState> newTexture(texture);
    MaterialDifference* record = nullptr;
    if (Differences* differences = getActiveMaterialDifferences()) {
        // Creates a blank record if the material has none yet; the branch below erases it again
        // when nothing differs from the original.
        record = &(*differences)[id];
        const auto original = mOriginalMaterials.find(id);
        if (original != mOriginalMaterials.end() && original->second.name == unique &&
            original->second.type == type &&
            AreMaterialEquivalent(material, texture, original->second.material.get(),
                                  original->second.texture.get())) {
            // Back to the original: its own state objects, and no record
            // when no instance moved.
            newMaterial = original->second.material;
            newTexture = original->second.texture;
            if (record->addedInstances.empty() && record->removedInstances.empty()) {
                differences->erase(id);
                // The erase ended the record's life, so the pointer must not reach the steps
                // below.
                record = nullptr;
            }
        }
        if (record) {
            // An empty view state marks a record created just now. This has to be tested before
            // viewMaterial is assigned.
            if (!record->viewMaterial && original != mOriginalMaterials.end()) {
                record->originalMaterial = original->second.material;
                record->originalTexture = original->second.texture;
            }
            record->name = unique;
            record->viewMaterial = newMaterial;
            record->viewTexture = newTexture;
            record->type = type;
        }
    }
    view.material = newMaterial;
    view.texture = newTexture;
    if (newMaterial)
        newMaterial->setMaterialId(id.id);
    if (nameChanged || shadingChanged || type != oldType)
        for (const oxDMInstanceId instance : view.instances)
            applyMaterialToInstance(instance, view);
    // The slot holds colours and shininess but no name, so a rename alone needs no new slot or
    // thumbnail.
    if (shadingChanged || type != oldType) {
        setGPUMaterial(id, view.material.get());
        view.thumbnailId = requestThumbnail(thumbnailManager(), view.material.get(), view.texture.get(), 0);
        if (record)
            record->thumbnailId = view.thumbnailId;
        emit materialThumbnailIdChanged(id, int(view.thumbnailId));
    }
    if (nameChanged)
        emit materialNameChanged(unique, id);
    return true;
}

// Expects an id that is not shown yet, which both callers check; otherwise the entry would be
// overwritten. The new entry has no instances. The caller completes the returned record, null
// without an active view, and sends the signal.
MaterialDifference* kydMaterialManager::addViewMaterial(MaterialId id, const ox::oxPointer<ox::oxMaterialState>& material,
                                                        const ox::oxPointer<ox::oxTextureState>& texture,
                                                        const QString& name, int type)
{
    Material& view = mViewMaterials[id];
    const QString unique = UniqueName(name, namesOf(mViewMaterials), id);
    RenameMaterials(unique, type, material.get(), texture.get());
    MaterialDifference* record = nullptr;
    if (Differences* differences = getActiveMaterialDifferences()) {
        // For a deleted original the record still exists, and its original pointers and moved
        // instances are kept.
        record = &(*differences)[id];
        record->type = type;
        record->name = unique;
        record->viewMaterial = material;
        record->viewTexture = texture;
    }
    view.material = material;
    if (material)
        material->setMaterialId(id.id);
    view.texture = texture;
    view.type = type;
    view.name = unique;
    setGPUMaterial(id, material.get());
    view.thumbnailId = requestThumbnail(thumbnailManager(), material.get(), texture.get(), 0);
    if (record)
        record->thumbnailId = view.thumbnailId;
    return record;
}

bool kydMaterialManager::_duplicateViewMaterial(MaterialId source, MaterialId id)
{
    const auto found = mViewMaterials.find(source);
    if (found == mViewMaterials.end() || mViewMaterials.count(id) != 0)
        return false;
    const Material original = found->second;
    // The states are cloned because addViewMaterial writes the new id into the material state; a
    // shared one would take the id away from the source.
    ox::oxPointer<ox::oxMaterialState> material;
    if (original.material) {
        ox::oxRttiInterface* copy = nullptr;
        if (original.material->Clone(copy))
            material = ox::oxStaticCast<ox::oxMaterialState>(copy);
    }
    ox::oxPointer<ox::oxTextureState> texture;
    if (original.texture) {
        ox::oxRttiInterface* copy = nullptr;
        if (CloneTextureState(original.texture.get(), copy))
            texture = ox::oxStaticCast<ox::oxTextureState>(copy);
    }
    // A material made in the view: no original, no instance moved yet.
    if (MaterialDifference* record = addViewMaterial(id, material, texture, original.name, original.type)) {
        record->originalMaterial = nullptr;
        record->originalTexture = nullptr;
        record->addedInstances.clear();
        record->removedInstances.clear();
    }
    emit materialInstanciated(id);
    return true;
}

// The material returns without instances. Those that the deletion sent to the default material
// stay there until they are moved back, which then cancels the recorded moves.
bool kydMaterialManager::_restoreViewMaterial(MaterialId id, ox::oxPointer<ox::oxMaterialState>& material,
                                              ox::oxPointer<ox::oxTextureState>& texture, const QString& name,
                                              int type)
{
    if (mViewMaterials.count(id) != 0)
        return false;
    // With the flag left set, the next view switch would remove the material again.
    if (MaterialDifference* record = addViewMaterial(id, material, texture, name, type))
        record->deleted = false;
    emit materialInstanciated(id);
    return true;
}

bool kydMaterialManager::_deleteViewMaterial(MaterialId id)
{
    // Deleting the default material would move its instances onto itself
    // and then erase them with it.
    if (id == MaterialId::defaultMaterial)
        return false;
    const auto found = mViewMaterials.find(id);
    const auto fallback = mViewMaterials.find(MaterialId::defaultMaterial);
    if (found == mViewMaterials.end() || fallback == mViewMaterials.end())
        return false;
    Differences* differences = getActiveMaterialDifferences();
    // A copy is needed because changeViewMaterial takes each instance out of the list that the
    // loop would otherwise be walking.
    const std::vector<oxDMInstanceId> instances = found->second.instances;
    for (const oxDMInstanceId instance : instances) {
        setInstanceViewMaterial(instance, MaterialId::defaultMaterial);
        changeViewMaterial(instance, id, MaterialId::defaultMaterial, found->second, fallback->second, differences);
    }
    if (differences) {
        const auto original = mOriginalMaterials.find(id);
        if (original != mOriginalMaterials.end()) {
            // Recorded even when no instance moved: the view must show it
            // deleted again after a switch.
            MaterialDifference& record = (*differences)[id];
            // Without the original state, setMaterialsView could not match the record to its
            // material, and the deletion would be lost on a switch.
            if (!record.originalMaterial) {
                record.originalMaterial = original->second.material;
                record.originalTexture = original->second.texture;
            }
            if (!record.viewMaterial) {
                record.viewMaterial = found->second.material;
                record.viewTexture = found->second.texture;
                record.name = found->second.name;
                record.type = found->second.type;
            }
            record.deleted = true;
        } else {
            // A material made in the view leaves no record. If instance 7 went from original 2 to
            // it, the records of 2 and of the default material still hold the move between those
            // two.
            differences->erase(id);
        }
    }
    // Erased last, since the steps above still read the entry, and before the signal, so that a
    // listener no longer finds the material.
    mViewMaterials.erase(found);
    emit materialDeleted(id);
    return true;
}

} // namespace kyd
