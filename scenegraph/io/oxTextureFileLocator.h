#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <string>

namespace ox {

// Where the image file that a model names lies. Models carry the paths of the
// machine they were made on ("D:\projects\wood.jpg", "/home/someone/wood.jpg",
// "maps\wood.jpg"); when that path names no file here, the file of the same
// name beside the model is taken, as the model's images usually travel with
// it. Paths are UTF-8; backslashes count as folder separators.
class OX_SCENEGRAPH_API oxTextureFileLocator {
public:
    // The path of a regular file for the name (absolute as given, else under
    // the model's folder), else the same file name in the model's folder,
    // else the path as the model meant it (for messages), with '/' only.
    // Only regular files count: a device or pipe named by a model is never
    // the answer.
    static std::string locate(const std::string& name, const std::string& modelFolder);

    // The path as the model means it: an absolute name as it is, a name of
    // another system's drive ("D:/...", "//server/...") as it is, anything
    // else under the model's folder (an empty folder leaves it as it is).
    static std::string intendedPath(const std::string& name, const std::string& modelFolder);

    // True when the UTF-8 path names a regular file (links followed).
    static bool isRegularFile(const std::string& path);
};

} // namespace ox
