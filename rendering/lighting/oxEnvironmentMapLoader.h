#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/core/oxPointer.h"

#include <string>

namespace ox {

class oxCubeTexture;

// The mip-mapped environment cube map of the image-based lighting, read from
// "shinyglass_e/shiny_m0<level>_c0<face>.jpg" under a directory through the
// I/O manager's image drivers.
class OX_RENDERING_API oxEnvironmentMapLoader {
public:
    // The one spelling of the folder, relative to the application's directory.
    static const char* DefaultDirectory() { return "resources/EnvMaps"; }

    // A relative directory ("resources/EnvMaps", "./resources/EnvMaps") is
    // taken under the folder of the running program, never under the working
    // directory, which depends on how the program was started.
    static std::string ResolveDirectory(const std::string& directory);

    // Null when level 0 of a face is missing or unreadable, or when the faces
    // disagree in size or format: the upload takes every face's level sizes
    // from face 0, so a smaller face would be read past its end. A face's
    // chain ends at its first missing level or at a level of the wrong size.
    // The cube gets its physical id from the installed renderer, if any.
    static oxPointer<oxCubeTexture> Load(const std::string& directory);

    // Whether the first level of the first face lies under the directory: a
    // map that is there but does not load is told apart from a missing one.
    static bool HasFaces(const std::string& directory);

    // Six 1 x 1 black faces: what the ambient step samples when there is no
    // environment map, so that it adds no reflection.
    static oxPointer<oxCubeTexture> MakeBlackCube();
};

} // namespace ox
