#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxImageCompressorManager.h"
#include "scenegraph/io/oxImageIOManager.h"
#include "scenegraph/io/oxIniFileManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/io/oxTextFileManager.h"
#include "system/oxAssert.h"

#include <memory>

namespace ox {

// Process-wide entry point for reading and writing files of every kind: six
// driver registries. Lives from the scene-graph start-up to its shut-down;
// the registries do not own their drivers.
class OX_SCENEGRAPH_API oxIoManager {
public:
    static std::unique_ptr<oxIoManager> msInstance;

    // One instance at a time: a second creation while one exists is refused.
    static void createInstance();
    // Drops the registries (not the drivers) and clears msInstance.
    static void destroyInstance();
    // The instance must exist.
    static oxIoManager& edit()
    {
        OX_ASSERT(msInstance);
        return *msInstance;
    }
    static const oxIoManager& get()
    {
        OX_ASSERT(msInstance);
        return *msInstance;
    }

    oxMaterialManager& editMaterialManager() { return mMaterialManager; }
    const oxMaterialManager& getMaterialManager() const { return mMaterialManager; }
    oxMeshManager& editMeshManager() { return mMeshManager; }
    const oxMeshManager& getMeshManager() const { return mMeshManager; }
    oxImageIOManager& editImageIOManager() { return mImageIOManager; }
    const oxImageIOManager& getImageIOManager() const { return mImageIOManager; }
    oxImageCompressorManager& editImageCompressorManager() { return mImageCompressorManager; }
    const oxImageCompressorManager& getImageCompressorManager() const { return mImageCompressorManager; }
    oxIniFileManager& editIniFileManager() { return mIniFileManager; }
    const oxIniFileManager& getIniFileManager() const { return mIniFileManager; }
    oxTextFileManager& editTextFileManager() { return mTextFileManager; }
    const oxTextFileManager& getTextFileManager() const { return mTextFileManager; }

    oxIoManager(const oxIoManager&) = delete;
    oxIoManager& operator=(const oxIoManager&) = delete;

private:
    friend struct std::default_delete<oxIoManager>;
    oxIoManager() = default;
    ~oxIoManager() = default;

    oxMaterialManager mMaterialManager;
    oxMeshManager mMeshManager;
    oxImageIOManager mImageIOManager;
    oxImageCompressorManager mImageCompressorManager;
    oxIniFileManager mIniFileManager;
    oxTextFileManager mTextFileManager;
};

} // namespace ox
