/*
 * Saves one scene subtree to a VRML file through a temporary file. saveMeshes refuses unsuitable
 * input before the disk is touched, then saveScene lets the driver's save context write to the
 * temporary path and commits the result only if each step succeeded. The save context is shared by
 * all saves of a driver, so it is reset after each attempt.
 */
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/detail/VrmlSaveContext.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxSafeSave.h"
#include "system/oxStringUtils.h"

#include <cstdlib>
#include <iostream>

namespace ox {


bool oxVrmlMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                                  const oxVariantMapImpl&, bool)
{
    // Saving goes to named files only.
    return false;
}

bool oxVrmlMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append)
{
    clearErrorMessages();
    if (objects.size() != 1)
        return false;
    if (append) {
        std::cout << "oxMiniVrmlMeshDriver::saveMeshes : appending is not supported\n";
        return false;
    }
    auto* root = oxStaticCast<oxSpatial>(objects[0].get());
    if (!root)
        return false;
    // A save never writes what a load would refuse.
    if (const size_t levels = mSaveContext->writtenLevels(root); levels > oxBaseStream::kMaxNodeNesting) {
        // Exactly kMaxNodeNesting levels still pass; one more ends the save with this message and
        // no file opened.
        addErrorMessage(vrml::VrmlLoader::NESTING_TOO_DEEP, -1,
                        "nodes nest " + std::to_string(levels) + " levels deep, more than " +
                            std::to_string(oxBaseStream::kMaxNodeNesting));
        return false;
    }
    // saveScene takes the name in UTF-8, passes it on to writeScene in that form, and converts it
    // back for the file system.
    const std::string utf8Name =
        oxStringUtils::convertCharset(fileName, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8);
    const oxPointer<oxCamera> camera = DriverOptionsToCamera(options);
    return saveScene(root, utf8Name, mForceCompression, camera.get(), mDefaultMaterial.get(), notifier);
}

bool oxVrmlMeshDriver::saveScene(oxSpatial* root, const std::string& utf8Name, bool forceCompression, const oxCamera*,
                                 const oxMaterialState* defaultMaterial, oxProgressNotifierInterface* notifier) const
{
    const std::string path =
        oxStringUtils::convertCharset(utf8Name, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM);
    // The extension "wrz" asks for compression by itself; any other name is compressed only when
    // forced.
    const bool compressed = forceCompression || oxStringUtils::ExtractFileExtension(path) == "wrz";
    // A failed or cancelled save leaves the earlier file as it was.
    oxSafeSave file;
    if (!file.open(path))
        return false;
    vrml::VrmlSaveContext& context = *mSaveContext;
    // The context writes to the temporary path, never to path itself, and writeScene is skipped
    // when opening fails.
    bool saved = context.open(file.temporaryPath(), compressed) &&
                 context.writeScene(root, utf8Name, defaultMaterial, notifier);
    // The reset stands first in the expression so that it also runs after a failure; with saved in
    // front, the short circuit would skip it. A failed reset also counts as a failed save, which
    // is why it comes before the commit.
    saved = context.resetSaveContext() && saved;
    return saved && file.commit();
}

} // namespace ox
