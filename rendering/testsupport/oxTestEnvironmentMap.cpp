/*
 * Generates small flat-coloured cube-face JPEG files for tests and keeps a JPEG driver registered
 * while a scope object lives. Colours are indexed by level, then face, and the writer turns each
 * entry into one image. It stops at the first failure, so files written before it stay on disk.
 */
#include "rendering/testsupport/oxTestEnvironmentMap.h"

#include "scenegraph/io/oxIoManager.h"

#include "system/oxDirUtils.h"

#include <vector>

namespace ox::test {

oxTestFaceColours defaultFaceColours()
{
    oxTestFaceColours colours{};
    for (int face = 0; face < 6; ++face) {
        // Face 5 gives (220, 50, 90) at level 0 and (110, 25, 45) at level 1, so the casts to
        // uint8_t lose nothing.
        const std::array<uint8_t, 3> top = {uint8_t(40 * face + 20), uint8_t(200 - 30 * face), 90};
        colours[0][std::size_t(face)] = top;
        colours[1][std::size_t(face)] = {uint8_t(top[0] / 2), uint8_t(top[1] / 2), uint8_t(top[2] / 2)};
    }
    return colours;
}

bool writeEnvironmentMap(const std::string& directory, const oxTestFaceColours& colours)
{
    const std::string folder = directory + "/shinyglass_e";
    if (!oxDirUtils::MkpathUtf8(folder))
        return false;
    for (int level = 0; level < 2; ++level) {
        const int32_t size = 8 >> level;
        for (int face = 0; face < 6; ++face) {
            std::vector<uint8_t> rgb;
            for (int32_t i = 0; i < size * size; ++i)
                rgb.insert(rgb.end(), colours[std::size_t(level)][std::size_t(face)].begin(),
                           colours[std::size_t(level)][std::size_t(face)].end());
            const std::string name =
                folder + "/shiny_m0" + std::to_string(level) + "_c0" + std::to_string(face) + ".jpg";
            if (!writeJpegFile(name, size, size, rgb))
                return false;
        }
    }
    return true;
}

oxTestJpegDriverScope::oxTestJpegDriverScope()
{
    if (!oxIoManager::msInstance) {
        oxIoManager::createInstance();
        mOwnsIoManager = true;
    }
    oxIoManager::edit().editImageIOManager().registerDriver(&mDriver, false);
}

oxTestJpegDriverScope::~oxTestJpegDriverScope()
{
    // Without a manager there is nothing to unregister from. Otherwise the driver is taken out
    // first, as mDriver is destroyed right after this body.
    if (!oxIoManager::msInstance)
        return;
    oxIoManager::edit().editImageIOManager().unregisterDriver(&mDriver);
    if (mOwnsIoManager)
        oxIoManager::destroyInstance();
}

} // namespace ox::test
