#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/renderer/ThumbnailManager.h"

#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace ox {
class oxTriMesh;
}

namespace kyd {

class kydMaterialManager;
class oxDMRenderer;

// The built-in materials the user applies from the material editor, in
// library order (the index is a material's type): aluminium, plastic,
// rubber and polished metal, plus the sphere every material thumbnail of the
// kernel is drawn on.
class KYD_KERNEL_API MaterialLibrary {
public:
    struct LibraryMaterial {
        QString guiName;
        QString id;
        ox::oxPointer<ox::oxMaterialState> material;
        ox::oxPointer<ox::oxTextureState> texture;
        uint32_t thumbnailId = 0;
        // The specular as built: recolouring keeps its brightness.
        Wm4::ColorRGB referenceSpecular;
    };

    MaterialLibrary();
    virtual ~MaterialLibrary();
    MaterialLibrary(const MaterialLibrary&) = delete;
    MaterialLibrary& operator=(const MaterialLibrary&) = delete;

    // Rebuilds the entries (thumbnail ids back to 0); the sphere is made once.
    bool initializeMaterialLibrary();
    // Hangs the sphere in the renderer's thumbnail scene; the deferred
    // engine loads its buffers at once.
    void initializeMaterialLibraryOnEngine(oxDMRenderer* renderer);
    void finalizeMaterialLibrary();
    oxDMRenderer* getRenderer() const { return mRenderer; }
    // The renderer is gone already: finalizing must not reach its scene.
    void forgetRenderer() { mRenderer = nullptr; }

    int getLibraryCount() const { return int(mEntries.size()); }
    // index must be valid.
    const QString& getMaterialId(int index) const;
    const QString& getMaterialGuiName(int index) const;
    unsigned int getThumbnail(int index) const;
    // The states are not referenced for the caller; false, outputs untouched,
    // for an index outside the library.
    bool _getShadingState(int index, ox::oxMaterialState*& material, ox::oxTextureState*& texture) const;
    ox::oxTriMesh* getThumbnailSpatial() const { return mSphere.get(); }
    void updateThumbnail(ThumbnailManager* manager, int index, int width, int height,
                         ThumbnailManager::ThumbnailPriority priority);

protected:
    friend class kydMaterialManager;

    // Diffuse := color; for a library entry the specular follows the
    // colour's hue at the entry's specular brightness.
    void changeMaterialColor(ox::oxMaterialState* state, int index, const Wm4::ColorRGB& color) const;
    bool changeMaterialColor(ThumbnailManager* manager, int index, const Wm4::ColorRGB& color);

private:
    bool isValid(int index) const { return index >= 0 && index < getLibraryCount(); }

    oxDMRenderer* mRenderer = nullptr;
    std::vector<LibraryMaterial> mEntries;
    ox::oxCatalog<ox::oxImage> mImages{"library"};
    ox::oxPointer<ox::oxTriMesh> mSphere;
};

} // namespace kyd
