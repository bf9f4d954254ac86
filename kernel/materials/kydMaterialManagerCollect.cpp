/*
 * Walks the scene graph and turns the shading of its geometries into original materials, one id
 * for each distinct signature of material and texture state. Geometries with equal signatures end
 * up pointing at the same state objects, while a state object already owned by another material is
 * copied before it gets a new name and id. The signature index and the set of seen objects live
 * for one collection and are passed down the recursion. collectMaterials fixes the order: restore
 * the originals, index them, make sure the default material exists, walk, then build the view
 * materials from the result.
 */
#include "kernel/materials/kydMaterialManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialInfo.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/ThumbnailManager.h"

#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxLog.h"

#include <QtCore/QCoreApplication>

namespace kyd {

namespace {

// Passed to setDirty when the walk replaces a state of a geometry. A geometry that keeps both its
// states is not marked.
constexpr uint32_t kMaterialDirty = 0x1200;

// The instance a geometry draws: the first non-zero id on the way up. A
// node without render state counts as id 0.
oxDMInstanceId instanceOf(const ox::oxSpatial* spatial)
{
    // Missing metadata and a stored id of 0 are treated alike: the search goes on with the parent,
    // and running out of parents gives id 0.
    for (; spatial; spatial = spatial->getParent()) {
        const auto* metadata =
            ox::oxStaticCast<const RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId));
        const oxDMInstanceId id = metadata ? metadata->getInstanceId() : oxDMInstanceId();
        if (id.id != 0)
            return id;
    }
    return oxDMInstanceId();
}

// Gives a null pointer for a null source or a failed Clone, so callers have to test the result
// before they use it.
template <class T>
ox::oxPointer<T> cloneOf(const T* object)
{
    ox::oxRttiInterface* copy = nullptr;
    if (!object || !object->Clone(copy))
        return ox::oxPointer<T>();
    return ox::oxPointer<T>(ox::oxStaticCast<T>(copy));
}

} // namespace

QString kydMaterialManager::DefaultMaterialName()
{
    return QCoreApplication::translate("KydMaterialManager", "Default material");
}

// Never returns null: without a template, or when cloning it fails, a newly constructed material
// state takes its place.
ox::oxPointer<ox::oxMaterialState> kydMaterialManager::cloneDefaultMaterial() const
{
    ox::oxPointer<ox::oxMaterialState> copy = cloneOf(mDefaultMaterial.get());
    return copy ? copy : ox::oxPointer<ox::oxMaterialState>(new ox::oxMaterialState);
}

bool kydMaterialManager::AreMaterialEquivalent(const ox::oxMaterialState* m1, const ox::oxTextureState* t1,
                                               const ox::oxMaterialState* m2, const ox::oxTextureState* t2)
{
    return kydMaterialInfo(m1, t1) == kydMaterialInfo(m2, t2);
}

// A null source returns false and leaves copy untouched; any other source first resets copy to
// null.
bool kydMaterialManager::CloneTextureState(const ox::oxTextureState* source, ox::oxRttiInterface*& copy)
{
    if (!source)
        return false;
    copy = nullptr;
    if (!source->Clone(copy) || !copy)
        return false;
    auto* target = ox::oxStaticCast<ox::oxTextureState>(copy);
    if (!target)
        return false;
    // Plain textures get their own object sharing the source's image, so a
    // later change of one material's texture settings leaves the other alone.
    for (unsigned i = 0; i < source->getNbTexture() && i < target->getNbTexture(); ++i) {
        // Empty slots and compound textures keep what cloning the whole state gave them; only
        // plain textures are replaced.
        const ox::oxTexture* texture = source->getTexture(i);
        if (!texture || texture->getCompoundType() != ox::oxTexture::CT_NONE)
            continue;
        ox::oxPointer<ox::oxTexture> plain = cloneOf(texture);
        if (!plain)
            continue;
        plain->SetImage(texture->GetImage());
        (*target)[i] = plain;
    }
    return true;
}

// Claims both state objects for id and files the signature under hash. If either object was
// claimed before, nothing is filed, so no geometry will be matched to this id by signature. Of two
// records sharing a state, the one with the lower id wins, because the caller goes through the map
// in order.
bool kydMaterialManager::AddMaterial(MaterialId id, ox::oxPointer<ox::oxMaterialState>& material,
                                     ox::oxPointer<ox::oxTextureState>& texture, unsigned int hash,
                                     SignatureIndex& index, SeenObjects& seen)
{
    if (!seen.insert(material.get()).second)
        return false;
    if (texture && !seen.insert(texture.get()).second)
        return false;
    index[hash].emplace_back(id, kydMaterialInfo(material.get(), texture.get()).bytes());
    return true;
}

// Without a manager the id passed in comes straight back, so a new material, which passes 0, keeps
// thumbnail id 0.
uint32_t kydMaterialManager::requestThumbnail(ThumbnailManager* manager, ox::oxMaterialState* material,
                                              ox::oxTextureState* texture, uint32_t id) const
{
    if (!manager)
        return id;
    return manager->requestThumbnail(ThumbnailManager::Priority1, mLibrary.getThumbnailSpatial(), 256, 256,
                                     ThumbnailManager::Material{ox::oxPointer<ox::oxMaterialState>(material),
                                                                ox::oxPointer<ox::oxTextureState>(texture)},
                                     id);
}

MaterialId kydMaterialManager::instanciateMaterial(ThumbnailManager* manager, ox::oxMaterialState* material,
                                                   ox::oxTextureState* texture, const QString& name, int type,
                                                   unsigned int hash, MaterialId id,
                                                   std::map<MaterialId, OriginalMaterial>& map)
{
    // A null id asks for a fresh one from the counter; any other id is used as given.
    if (id == MaterialId::null)
        id = _getNextMaterialId();
    OriginalMaterial record;
    record.type = type;
    record.hash = hash;
    record.material = material;
    record.texture = texture;
    record.name = name;
    RenameMaterials(name, type, material, texture);
    // emplace does not overwrite: if the id is taken, the record already there stays and the
    // caller gets the null id.
    const auto [entry, inserted] = map.emplace(id, std::move(record));
    if (!inserted) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "kydMaterialManager::instanciateMaterial failed, could not add to map";
        return MaterialId::null;
    }
    // Requested only after the insertion, so a rejected record costs no thumbnail.
    entry->second.thumbnailId = requestThumbnail(manager, material, texture, 0);
    return id;
}

// Uses the fixed default id and no type, and requests no thumbnail. The thumbnail id therefore
// stays 0, which collectMaterials treats as a request still to be made when it finds the default
// material already present.
void kydMaterialManager::instanciateDefaultMaterial(ThumbnailManager*, ox::oxMaterialState* material,
                                                    ox::oxTextureState* texture, const QString& name)
{
    OriginalMaterial record;
    record.type = -1;
    record.hash = kydMaterialInfo(material, texture).hash();
    record.material = material;
    record.texture = texture;
    record.name = name;
    RenameMaterials(name, -1, material, texture);
    mOriginalMaterials.emplace(MaterialId::defaultMaterial, std::move(record));
}

void kydMaterialManager::addDMInstanceToMaterial(oxDMInstanceId instance, MaterialId id)
{
    const auto found = mOriginalMaterials.find(id);
    if (found == mOriginalMaterials.end()) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "kydMaterialManager::addDMInstanceToMaterial material not found";
        return;
    }
    // Duplicates are not filtered: an instance with two geometries of the same material is listed
    // twice.
    found->second.instances.push_back(instance);
}

bool kydMaterialManager::collectMaterials(ThumbnailManager* manager, ox::oxSpatial* root)
{
    restoreOriginalMaterials();
    SignatureIndex index;
    SeenObjects seen;
    // Seeding the index with the materials already held lets equal shading in the scene reuse
    // their ids instead of getting new ones. The stored hash is the bucket key, so it has to be
    // the value kydMaterialInfo computes for the same shading, or the lookup misses.
    for (auto& [id, original] : mOriginalMaterials)
        AddMaterial(id, original.material, original.texture, original.hash, index, seen);
    const auto found = mOriginalMaterials.find(MaterialId::defaultMaterial);
    // The temporary pointer keeps the clone alive until the call ends, and by then the new record
    // holds its own reference.
    if (found == mOriginalMaterials.end())
        instanciateDefaultMaterial(manager, cloneDefaultMaterial().get(), nullptr, DefaultMaterialName());
    else if (found->second.thumbnailId == 0)
        found->second.thumbnailId =
            requestThumbnail(manager, found->second.material.get(), found->second.texture.get(), 0);
    collectMaterialsImpl(manager, root, index, seen);
    // Has to follow the walk, so that the view is built over the complete set of originals, and
    // precede the count below, which reads mViewMaterials.
    setMaterialsView(manager, getActiveMaterialDifferences());
    // The session's material count is what the views now show; the library's
    // four entries are not materials of the model.
    if (mApplication)
        mApplication->editActivityReport().setCount("authoring/material/count", uint64_t(mViewMaterials.size()),
                                                    true);
    return true;
}

// Handles one spatial and then its children. No path here or in collectNodeMaterials produces
// false by itself, so the walk visits the whole tree.
bool kydMaterialManager::collectMaterialsImpl(ThumbnailManager* manager, ox::oxSpatial* spatial,
                                              SignatureIndex& index, SeenObjects& seen)
{
    auto* geometry = ox::oxStaticCast<ox::oxBaseGeometry>(spatial);
    ox::oxMaterialState* material = geometry ? geometry->editMaterialState(false) : nullptr;
    // A plain node, or a geometry without a material state, records no material and no instance;
    // only its children are visited.
    if (!material)
        return collectNodeMaterials(manager, spatial, index, seen);

    ox::oxTextureState* texture = geometry->editTextureState(false);
    const kydMaterialInfo signature(material, texture);
    const uint32_t hash = signature.hash();
    // Creates an empty bucket for a new hash. The reference stays valid until the new entry is
    // added below, since nothing in between touches the index.
    auto& bucket = index[hash];
    MaterialId id = MaterialId::null;
    bool matched = false;
    for (const auto& [candidate, bytes] : bucket) {
        // The hash only narrows the search and the bytes decide: two different shadings with the
        // same hash become two entries in one bucket.
        if (bytes != signature.bytes())
            continue;
        matched = true;
        id = candidate;
        const auto original = mOriginalMaterials.find(candidate);
        ox::oxMaterialState* sharedMaterial =
            original == mOriginalMaterials.end() ? nullptr : original->second.material.get();
        ox::oxTextureState* sharedTexture =
            original == mOriginalMaterials.end() ? nullptr : original->second.texture.get();
        // Both states are replaced even if only one differs, so that the geometry uses exactly the
        // pair its material owns. If it already does, it is left alone and not marked dirty.
        if (sharedMaterial != material || sharedTexture != texture) {
            geometry->setMaterialState(sharedMaterial, false);
            geometry->setTextureState(sharedTexture, false);
            geometry->setDirty(kMaterialDirty, false, false);
        }
        break;
    }
    if (!matched) {
        const QString full = QString::fromUtf8(material->GetName().c_str());
        int type = -1;
        QString name = full;
        // Undoes the naming of RenameMaterials, so a type suffix does not pile up. With "Metal"
        // registered at offset 2, "Red-2-Metal" splits at the last dash into name "Red-2" and type
        // 2. If "2" is not a registered type, "Red-2" stays whole with type -1.
        const int dash = full.lastIndexOf(QLatin1Char('-'));
        if (dash >= 0) {
            int offset = -1;
            if (getMaterialOffsetFromType(full.mid(dash + 1), offset)) {
                type = offset;
                name = full.left(dash);
            }
        }
        std::map<MaterialId, QString> names;
        for (const auto& [key, original] : mOriginalMaterials)
            names.emplace(key, original.name);
        // The new material has no id yet, so null is passed as the one to exclude and the name is
        // checked against all the originals.
        name = UniqueName(name, names, MaterialId::null);

        ox::oxPointer<ox::oxMaterialState> ownMaterial(material);
        ox::oxPointer<ox::oxTextureState> ownTexture(texture);
        bool changed = false;
        // A state already owned by another material must not take this
        // material's name and id: the geometry gets a copy.
        if (seen.count(material) != 0) {
            // This happens when two geometries share one material object but have different
            // textures: their signatures differ, so the second needs its own material, yet the
            // first already owns the object.
            ownMaterial = cloneOf(material);
            geometry->setMaterialState(ownMaterial.get(), false);
            changed = true;
        }
        if (texture && seen.count(texture) != 0) {
            ox::oxRttiInterface* copy = nullptr;
            if (CloneTextureState(texture, copy))
                ownTexture = ox::oxStaticCast<ox::oxTextureState>(copy);
            geometry->setTextureState(ownTexture.get(), false);
            changed = true;
        }
        // Claims the states finally used, copies included, so that a later geometry with another
        // signature cannot rename them.
        seen.insert(ownMaterial.get());
        if (ownTexture)
            seen.insert(ownTexture.get());
        id = instanciateMaterial(manager, ownMaterial.get(), ownTexture.get(), name, type, hash, MaterialId::null,
                                 mOriginalMaterials);
        // Lets later geometries of this walk with equal shading take the matched branch and share
        // these states.
        bucket.emplace_back(id, signature.bytes());
        if (changed)
            geometry->setDirty(kMaterialDirty, false, false);
    }

    const oxDMInstanceId instance = instanceOf(spatial);
    // With id 0 the material is still kept, just without an instance. An instance whose geometries
    // have different materials is listed under each of them, while mInstanceOriginalMaterials
    // holds the one visited last.
    if (instance.id != 0) {
        addDMInstanceToMaterial(instance, id);
        if (mInstanceOriginalMaterials.makeAddressable(instance.id))
            mInstanceOriginalMaterials[instance.id] = id;
    }
    return collectNodeMaterials(manager, spatial, index, seen);
}

bool kydMaterialManager::collectNodeMaterials(ThumbnailManager* manager, ox::oxSpatial* spatial,
                                              SignatureIndex& index, SeenObjects& seen)
{
    auto* node = ox::oxStaticCast<ox::oxNode>(spatial);
    if (!node)
        return true;
    // Depth first in child order, which is also the order in which new ids are handed out. Empty
    // child slots are skipped.
    for (int i = 0; i < node->getNbChildren(); ++i)
        if (ox::oxSpatial* child = node->getChild(i))
            if (!collectMaterialsImpl(manager, child, index, seen))
                return false;
    return true;
}

} // namespace kyd
