/*
 * Builds a cube texture from six chains of image files, one chain per cube face, or from single
 * zeroed texels when there are no files. Load walks the six slots; for each one loadFace takes
 * level 0 as the base image and appends smaller levels through loadLevel until one does not fit.
 * One face that fails makes the whole load return null, so a partly filled cube never gets out.
 * Load and HasFaces use the directory as given, so a caller passes a relative one through
 * ResolveDirectory first.
 */
#include "rendering/lighting/oxEnvironmentMapLoader.h"

#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/textures/oxCubeTexture.h"

#include "system/oxDirUtils.h"
#include "system/oxLog.h"

#include <algorithm>
#include <array>

namespace ox {

namespace {

// Files of faces 2 and 3 go to the cube's slots 3 and 2.
constexpr std::array<int, 6> kFaceOfSlot = {0, 1, 3, 2, 4, 5};
// Far beyond any real chain; only guards against a folder of endless levels.
constexpr int kMaxLevels = 16;

std::string levelName(int level, int face)
{
    return "shiny_m0" + std::to_string(level) + "_c0" + std::to_string(face);
}

std::string levelPath(const std::string& directory, int level, int face)
{
    return directory + "/shinyglass_e/" + levelName(level, face) + ".jpg";
}

// The loaded pixels, or null (without asking any driver) when the file is not there.
oxPointer<oxImage> loadLevel(const std::string& directory, int level, int face)
{
    const std::string name = levelName(level, face);
    const std::string path = levelPath(directory, level, face);
    oxPointer<oxImage> image;
    if (!oxDirUtils::FileExistsUtf8(path) || !oxIoManager::msInstance)
        return image;
    if (!oxIoManager::get().getImageIOManager().loadImage(image, path, name, oxImageFormatMode(oxImage::IT_QUANTITY)))
        image = nullptr;
    // A driver can report success and still leave no pixels or an empty size. Turning that into
    // null lets loadFace test just the pointer.
    if (image && (!image->GetData() || image->GetBound(0) <= 0 || image->GetBound(1) <= 0))
        image = nullptr;
    return image;
}

oxPointer<oxMipMapImage> loadFace(const std::string& directory, int face)
{
    oxPointer<oxImage> first = loadLevel(directory, 0, face);
    if (!first)
        return {};
    const int width = first->GetBound(0);
    const int height = first->GetBound(1);
    const std::string name = "Mipmap_" + levelName(0, face);
    oxPointer<oxMipMapImage> chain = new oxMipMapImage(first->GetFormat(), width, height, name.c_str());
    // The chain takes over the pixel buffer of level 0 and the single image then drops its
    // pointer, so two images do not hold one buffer. The single image stays alive because the loop
    // below still reads its format.
    chain->replaceRawData(first->rawData());
    first->SetData(nullptr);
    for (int level = 1; level < kMaxLevels; ++level) {
        oxPointer<oxImage> next = loadLevel(directory, level, face);
        // Each level must have exactly half the size of the one before, rounded down but at least
        // 1. For a 256 x 128 base, level 3 has to be 32 x 16 and level 8 has to be 1 x 1, as 128
        // >> 8 gives 0.
        if (!next || next->GetFormat() != first->GetFormat() || next->GetBound(0) != std::max(width >> level, 1) ||
            next->GetBound(1) != std::max(height >> level, 1))
            break;
        chain->addMipMapLevel(next);
    }
    return chain;
}

} // namespace

std::string oxEnvironmentMapLoader::ResolveDirectory(const std::string& directory)
{
    if (!directory.empty() && directory.front() == '/')
        return directory;
    std::string relative = directory;
    // Repeats so that "././maps" also becomes "maps"; "../maps" does not match and keeps its dots.
    // A plain "./" ends up empty and means the program's own folder.
    while (relative.rfind("./", 0) == 0)
        relative.erase(0, 2);
    std::string application;
    if (!oxDirUtils::GetFolderOfCurrentProcessUtf8(application))
        return directory;
    if (relative.empty() || relative == ".")
        return application;
    return application + (application.back() == '/' ? "" : "/") + relative;
}

oxPointer<oxCubeTexture> oxEnvironmentMapLoader::Load(const std::string& directory)
{
    oxCubeTexture::Faces faces;
    for (std::size_t slot = 0; slot < faces.size(); ++slot) {
        oxPointer<oxMipMapImage> face = loadFace(directory, kFaceOfSlot[slot]);
        if (!face)
            return {};
        // Null while slot 0 itself is being loaded, so the first face sets the size and format
        // that the other five are held to.
        const oxImage* first = faces[0].get();
        if (first && (face->GetFormat() != first->GetFormat() || face->GetBound(0) != first->GetBound(0) ||
                      face->GetBound(1) != first->GetBound(1))) {
            oxLogObject(oxLogType::WARNING, "gl", oxLog::msInstance, nullptr)
                << "Environment map under " << directory << ": the faces differ in size or format";
            return {};
        }
        faces[slot] = face.get();
    }
    oxPointer<oxCubeTexture> cube = new oxCubeTexture("shinyglass_e", faces);
    cube->SetFilterType(oxTexture::LINEAR_LINEAR);
    cube->updatePhysicalID();
    return cube;
}

bool oxEnvironmentMapLoader::HasFaces(const std::string& directory)
{
    return oxDirUtils::FileExistsUtf8(levelPath(directory, 0, 0));
}

oxPointer<oxCubeTexture> oxEnvironmentMapLoader::MakeBlackCube()
{
    oxCubeTexture::Faces faces;
    for (oxPointer<oxImage>& face : faces) {
        oxPointer<oxMipMapImage> image = new oxMipMapImage(oxImage::IT_RGBA8888, 1, 1, "Mipmap_black");
        // The empty parentheses zero the bytes, which makes the texel black with alpha 0 as well.
        image->replaceRawData(new char[8]());
        face = image.get();
    }
    oxPointer<oxCubeTexture> cube = new oxCubeTexture("black", faces);
    cube->SetFilterType(oxTexture::LINEAR_LINEAR);
    cube->updatePhysicalID();
    return cube;
}

} // namespace ox
