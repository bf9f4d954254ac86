/*
 * Loads and saves scenes by file name, handing the work to an import or export context that lives
 * only for the one call. Both directions start by clearing the old error messages and pass the
 * context a private copy of the default material. A save goes to a temporary file that replaces
 * the target only on success. The importer also comes back here for copies of meshes it has
 * already converted, which share their buffers with the first one.
 */
#include "drivers/fbx/oxFBXMeshDriver.h"

#include "drivers/fbx/export/oxFbxExportContext.h"
#include "drivers/fbx/import/oxFbxImportContext.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxDirUtils.h"
#include "system/oxProgressNotifier.h"
#include "system/oxSafeSave.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

namespace ox {

oxFBXMeshDriver::oxFBXMeshDriver()
{
    mLoadExtensions = {"fbx", "3ds", "dae"};
    mSaveExtensions = {"fbx", "dae"};
    mDefaultMaterial = new oxMaterialState;
}

oxFBXMeshDriver::~oxFBXMeshDriver() = default;

// Null is ignored, so the default material cannot be unset this way.
void oxFBXMeshDriver::setDefaultMaterial(oxMaterialState* material)
{
    if (material)
        mDefaultMaterial = material;
}

// Hands out a copy so that a caller may change it without touching the default. If cloning fails,
// a plain new material takes its place, and the result is never null.
oxPointer<oxMaterialState> oxFBXMeshDriver::cloneDefaultMaterial() const
{
    oxRttiInterface* copy = nullptr;
    if (!mDefaultMaterial || !mDefaultMaterial->Clone(copy) || !copy) {
        delete copy;
        return oxPointer<oxMaterialState>(new oxMaterialState);
    }
    return oxPointer<oxMaterialState>(static_cast<oxMaterialState*>(copy));
}

// Streams are not supported in either direction: this overload and the saving one below refuse
// without an error message.
bool oxFBXMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                                 const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool oxFBXMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                                 const oxVariantMapImpl&, bool)
{
    return false;
}

bool oxFBXMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                 oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                 oxCatalog<oxImage>&)
{
    clearErrorMessages();
    mImportContext.reset();
    if (!mMediaFolder.empty())
        (void)oxDirUtils::MkpathUtf8(mMediaFolder);
    oxPointer<oxMaterialState> material = cloneDefaultMaterial();

    bool loadHidden = false;
    const auto option = options.find(oxMeshManager::sOptionLoadHiddenObjects);
    if (option != options.end())
        loadHidden = option->second.toBool();

    mImportContext = std::make_unique<oxFbxImportContext>(*this, loadHidden);
    const std::string utf8Name =
        oxStringUtils::convertCharset(fileName, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8);
    oxPointer<oxSpatial> spatial;
    std::string error;
    const bool loaded = mImportContext->importFile(spatial, utf8Name, notifier, material.get(), error);
    // The context ends here, with its caches; the scene lives on through the pointer held in
    // spatial.
    mImportContext.reset();
    if (loaded) {
        out.emplace_back(spatial.get());
        spatial->UpdateGS_Flags();
    } else if (!(notifier && notifier->shouldCancel())) {
        addErrorMessage(-1, -1, error);
    }
    return loaded;
}

bool oxFBXMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                 oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, bool append)
{
    clearErrorMessages();
    mExportContext.reset();
    // Exactly one root object can be saved; an empty list is refused like a longer one.
    if (objects.size() != 1)
        return false;
    if (append) {
        std::cout << "oxFBXMeshDriver::saveMeshes : appending is not supported\n";
        return false;
    }
    oxObject* object = objects[0].get();
    if (!object || !object->IsDerived(oxSpatial::TYPE))
        return false;
    // assimp writes the scene below a root of its own (Collada's visual
    // scene): a save never writes what a load would refuse.
    if (const size_t levels = oxBaseStream::NodeLevels(static_cast<oxSpatial*>(object)) + 1;
        levels > oxBaseStream::kMaxNodeNesting) {
        addErrorMessage(-1, -1,
                        "nodes nest " + std::to_string(levels) + " levels deep, more than " +
                            std::to_string(oxBaseStream::kMaxNodeNesting));
        return false;
    }
    oxPointer<oxMaterialState> material = cloneDefaultMaterial();
    const std::string utf8Name =
        oxStringUtils::convertCharset(fileName, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8);

    // The exporter picks the format by the extension: the temporary keeps it.
    oxSafeSave file;
    if (!file.open(utf8Name, "." + oxStringUtils::ExtractFileExtension(utf8Name)))
        return false;
    mExportContext = std::make_unique<oxFbxExportContext>(*this);
    bool saved = mExportContext->exportScene(static_cast<oxSpatial*>(object), material.get(), file.temporaryPath(),
                                             utf8Name, notifier);
    // A cancel noticed only after the export still counts as a failure, so the target file is left
    // alone.
    saved = saved && !(notifier && notifier->shouldCancel());
    // The list is fetched before the context that provides it is destroyed.
    std::vector<std::string> kept = mExportContext->keptTextureFiles();
    mExportContext.reset();
    saved = saved && file.commit();
    if (!saved) {
        file.discard();
        // These paths are removed only when the save failed; after a successful commit they stay
        // on disk.
        for (const std::string& path : kept)
            (void)oxDirUtils::RemoveFileUtf8(path);
    }
    return saved;
}

oxPointer<oxSpatial> oxFBXMeshDriver::instanciateComponent(oxSpatial* component)
{
    return copyNode(component);
}

// Copies a tree of nodes, with new node and geometry objects but the vertex and index buffers of
// the source. Returns null for a null source or a failed clone.
oxPointer<oxSpatial> oxFBXMeshDriver::copyNode(const oxSpatial* source)
{
    if (!source)
        return nullptr;
    oxRttiInterface* clone = nullptr;
    if (!source->Clone(clone) || !clone) {
        delete clone;
        return nullptr;
    }
    oxPointer<oxSpatial> copy(static_cast<oxSpatial*>(clone));
    // Each occurrence carries its own node's metadata, not the first one's.
    copy->clearAllMetadatas();
    if (copy->IsDerived(oxGeometry::TYPE)) {
        auto* geometry = static_cast<oxGeometry*>(copy.get());
        const auto* original = static_cast<const oxGeometry*>(source);
        // Points the copy at the source's own buffers, so writing to the vertices of one
        // occurrence changes them all.
        geometry->setVertexBuffer(original->getVertexBuffer());
        geometry->setIndexBuffer(original->getIndexBuffer());
        if (original->getModelBound().isValid())
            geometry->editModelBound() = original->getModelBound();
        geometry->setDirty(0x1000, true, false);
        // The source may already carry the materials of its own occurrence. They are cleared here,
        // and the importer then applies those of the new one.
        geometry->setMaterialState(nullptr, true);
        geometry->setTextureState(nullptr, true);
    }
    if (copy->IsDerived(oxNode::TYPE)) {
        auto* node = static_cast<oxNode*>(copy.get());
        const auto* original = static_cast<const oxNode*>(source);
        // The children that came with the clone are dropped and rebuilt through this function, so
        // the same rules hold at every depth. An empty slot stays empty at its index, because the
        // importer matches children to materials by position.
        node->removeAllChildren();
        node->setNbChildren(original->getNbChildren());
        for (int i = 0; i < original->getNbChildren(); ++i)
            if (const oxSpatial* child = original->getChild(i))
                node->replaceChildAt(i, copyNode(child).get());
    }
    return copy;
}

} // namespace ox
