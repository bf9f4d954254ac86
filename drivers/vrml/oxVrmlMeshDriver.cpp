/*
 * Loads VRML files into scene-graph objects, keeps the options for saving and copies scene graphs.
 * A load by file name runs the loader, joins its results under one root, names that root and then
 * empties the loader. The option methods read and write the save context directly, so an option
 * set once holds for later saves.
 */
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/detail/VrmlSaveContext.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "system/oxStringUtils.h"

namespace ox {

namespace {

constexpr uint32_t kMaterialDirty = 0x1000;

} // namespace

oxVrmlMeshDriver::oxVrmlMeshDriver()
{
    mLoadExtensions = {"vrml", "wrl", "wrz"};
    mSaveExtensions = {"vrml", "wrl", "wrz"};
    mDefaultMaterial = new oxMaterialState;
    // This grey is the VRML default for diffuseColor; materials in a file start from it.
    mDefaultMaterial->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
    mLoader = std::make_unique<vrml::VrmlLoader>(*this);
    mSaveContext = std::make_unique<vrml::VrmlSaveContext>();
}

// Defined here, where the loader and the save context are complete types, as their owning pointers
// need in order to delete them.
oxVrmlMeshDriver::~oxVrmlMeshDriver() = default;

// Null is accepted, but loading by file name then returns false until a material is set again.
void oxVrmlMeshDriver::setDefaultMaterial(oxMaterialState* material)
{
    mDefaultMaterial = material;
}

bool oxVrmlMeshDriver::shouldRemoveMeshTransformIfPossible() const
{
    return mSaveContext->removeMeshTransformIfPossible;
}

void oxVrmlMeshDriver::setRemoveMeshTransformIfPossible(bool remove)
{
    mSaveContext->removeMeshTransformIfPossible = remove;
}

bool oxVrmlMeshDriver::shouldWriteTextures() const
{
    return mSaveContext->writeTextures;
}

void oxVrmlMeshDriver::setWriteTexturesEnabled(bool write)
{
    mSaveContext->writeTextures = write;
}

void oxVrmlMeshDriver::setSpatialNamingScheme(const std::string& scheme)
{
    mSaveContext->spatialNamingScheme = scheme;
    // Works on the stored copy, so the caller's string stays as it was given.
    BuildCorrectId(mSaveContext->spatialNamingScheme);
}

void oxVrmlMeshDriver::setMaterialNamingScheme(const std::string& scheme)
{
    mSaveContext->materialNamingScheme = scheme;
    BuildCorrectId(mSaveContext->materialNamingScheme);
}

oxPointer<oxMaterialState> oxVrmlMeshDriver::createMaterial(const std::string& name, const oxMaterialState* source)
{
    oxPointer<oxMaterialState> material = new oxMaterialState;
    if (source) {
        oxRttiInterface* target = material.get();
        (void)source->Clone(target);
    }
    // Set after the clone, so that nothing copied from the source can replace the requested name.
    material->SetName(name);
    return material;
}

// Loading from a device is not supported: the call leaves the output alone and returns false.
bool oxVrmlMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                                  const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

// Adds at most one object to out, however many top-level results the file has. The variant map and
// the image catalog are not used.
bool oxVrmlMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    clearErrorMessages();
    // A load without a default material has no template for its materials.
    if (!mDefaultMaterial)
        return false;
    const std::string path =
        oxStringUtils::convertCharset(fileName, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8);
    const bool loaded = mLoader->load(path, mDefaultMaterial.get(), notifier);
    if (loaded) {
        const std::vector<oxPointer<oxObject>>& results = mLoader->results();
        oxPointer<oxSpatial> root;
        // A file that loads with no results still gives an object: an empty node. root stays null,
        // so this node is neither named nor passed to the renaming.
        if (results.empty()) {
            out.emplace_back(new oxNode);
        } else if (results.size() == 1) {
            // A single result becomes the root itself, without an extra level above it.
            root = oxStaticCast<oxSpatial>(results[0].get());
        } else {
            // Several results need a common parent: three top-level shapes become three children
            // of one new node.
            oxPointer<oxNode> node = new oxNode;
            for (const auto& result : results)
                if (auto* spatial = oxStaticCast<oxSpatial>(result.get()))
                    (void)node->attachChild(spatial);
            node->UpdateGS_Flags();
            root = node.get();
        }
        if (root) {
            out.emplace_back(root.get());
            // A name from the file wins over the file's own name. This comes before the renaming
            // so that the root already has a name there.
            if (root->GetName().empty())
                root->SetName(oxStringUtils::ExtractFileBaseName(path));
            renameSpatialsAndMaterials(root.get());
        }
    }
    // Done after a failed load too, so the loader keeps no objects between loads; out holds its
    // own references.
    mLoader->clearResults();
    return loaded;
}

// Makes new spatial objects but shares the heavy data: a copied geometry uses the source's vertex
// and index buffers and its material and texture states. Nodes are copied recursively. The result
// is a raw pointer, which the caller should take into an oxPointer, as the recursion below does.
oxSpatial* oxVrmlMeshDriver::copyNode(const oxSpatial* spatial) const
{
    if (!spatial)
        return nullptr;
    oxRttiInterface* target = nullptr;
    if (!spatial->Clone(target) || !target)
        return nullptr;
    auto* clone = static_cast<oxSpatial*>(target);
    if (auto* geometry = oxStaticCast<oxGeometry>(clone)) {
        // The clone has the type of its source, so the cast that succeeded on the clone holds for
        // the source as well.
        const auto* source = static_cast<const oxGeometry*>(spatial);
        geometry->setVertexBuffer(source->getVertexBuffer());
        geometry->setIndexBuffer(source->getIndexBuffer());
        geometry->editModelBound() = source->getModelBound();
        geometry->setMaterialState(const_cast<oxMaterialState*>(source->getMaterialState()), false);
        geometry->setTextureState(const_cast<oxTextureState*>(source->getTextureState()), false);
        geometry->setDirty(kMaterialDirty, false, false);
    } else if (auto* node = oxStaticCast<oxNode>(clone)) {
        const auto* source = static_cast<const oxNode*>(spatial);
        // Children keep their index: with children at 0 and 2 and an empty slot at 1, the copies
        // go to 0 and 2.
        for (int i = 0; i < source->getNbChildren(); ++i) {
            if (const oxSpatial* child = source->getChild(i)) {
                oxPointer<oxSpatial> copy = copyNode(child);
                if (copy)
                    (void)node->setChild(i, copy.get());
            }
        }
    }
    return clone;
}

oxSpatial* oxVrmlMeshDriver::instanciateComponent(const oxSpatial* spatial) const
{
    return copyNode(spatial);
}

// Gives a reference node that carries the path and is marked as not loaded. The caller receives a
// raw pointer and has to take ownership.
oxSpatial* oxVrmlMeshDriver::addXRefComponent(const std::string& utf8Path) const
{
    auto* reference = new oxXRefNode;
    reference->setUtf8FilePath(utf8Path);
    reference->setLoaded(false);
    return reference;
}

} // namespace ox
