#pragma once

#include <string>

namespace tinygltf {
struct FsCallbacks;
}

namespace ox::gltf {

// The file access of one load: external buffers are read only from inside
// the model's folder. Absolute paths, ".." steps and links that lead out are
// refused, so a file cannot pull other local files into the scene (and from
// there into an export). Nothing is ever written.
class GltfFolderFiles {
public:
    // folder: the model's folder; empty means the current folder.
    explicit GltfFolderFiles(const std::string& folder);

    // Callbacks for tinygltf; this object must outlive the load.
    tinygltf::FsCallbacks callbacks();

    // Whether path, as tinygltf joined it from the folder and a URI, names a
    // regular file inside the folder.
    bool allows(const std::string& path) const;

    // The first path that was asked for, exists, and was refused as lying
    // outside the folder; empty when none was.
    const std::string& refusedOutside() const { return mRefusedOutside; }

private:
    bool allowedInside(const std::string& path) const;

    std::string mFolder;    // as given, what tinygltf puts in front of a URI
    std::string mCanonical; // the folder with links resolved; empty if it does not exist
    mutable std::string mRefusedOutside;
};

} // namespace ox::gltf
