/*
 * Gives tinygltf a set of file callbacks that confine one load to the model's folder. callbacks()
 * hands out the free functions together with a pointer to the object, and each lookup or read
 * comes back through allows(), which tests the path's text first and then the place it resolves to
 * on disk. The constructor resolves the folder once, and every later answer is measured against
 * that result. The first existing path that was refused is remembered, so that the caller can
 * report it.
 */
#include "drivers/gltf/detail/GltfFolderFiles.h"

#include "drivers/gltf/detail/TinyGltf.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ox::gltf {

namespace fs = std::filesystem;

namespace {

bool fileExists(const std::string& path, void* self)
{
    // self is the user_data pointer set in callbacks(), so the cast gets back the object that
    // handed out the callbacks.
    return static_cast<const GltfFolderFiles*>(self)->allows(path);
}

// tinygltf's own expansion runs the shell's word expansion over the URI:
// a file must not choose what a path becomes.
std::string keepPath(const std::string& path, void*)
{
    return path;
}

bool readFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* self)
{
    // Tested again here, so a read is refused even when no FileExists call came before it.
    if (!static_cast<const GltfFolderFiles*>(self)->allows(path)) {
        if (err)
            *err += "File outside the model's folder: " + path + "\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (err)
            *err += "File open error: " + path + "\n";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool refuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*)
{
    if (err)
        *err += "Writing files is not allowed while loading\n";
    return false;
}

bool hasParentStep(const fs::path& relative)
{
    // Compares whole path components: "a/../b" is caught, while a name such as "a..b" passes.
    for (const fs::path& part : relative)
        if (part == "..")
            return true;
    return false;
}

} // namespace

GltfFolderFiles::GltfFolderFiles(const std::string& folder) : mFolder(folder)
{
    std::error_code error;
    const fs::path canonical = fs::canonical(folder.empty() ? fs::path(".") : fs::path(folder), error);
    // On failure mCanonical stays empty, and allows() then refuses every path.
    if (!error)
        mCanonical = canonical.string();
}

tinygltf::FsCallbacks GltfFolderFiles::callbacks()
{
    tinygltf::FsCallbacks callbacks{};
    callbacks.FileExists = &fileExists;
    callbacks.ExpandFilePath = &keepPath;
    callbacks.ReadWholeFile = &readFile;
    callbacks.WriteWholeFile = &refuseWrite;
    callbacks.user_data = this;
    return callbacks;
}

bool GltfFolderFiles::allows(const std::string& path) const
{
    if (mCanonical.empty() || path.empty())
        return false;
    const bool allowed = allowedInside(path);
    // Only the first refusal is kept, and only of a path that exists: a mere probe for a missing
    // file is not reported.
    if (!allowed && mRefusedOutside.empty()) {
        std::error_code error;
        if (fs::exists(path, error) && !error)
            mRefusedOutside = path;
    }
    return allowed;
}

bool GltfFolderFiles::allowedInside(const std::string& path) const
{
    // Only what tinygltf made from this folder and a URI: its second try,
    // the current folder, is another folder.
    std::string relative;
    if (mFolder.empty()) {
        relative = path;
    } else {
        // The slash belongs to the prefix: for folder "models", "models/a.bin" leaves "a.bin",
        // while "models2/a.bin" does not match.
        const std::string prefix = mFolder.back() == '/' ? mFolder : mFolder + "/";
        if (path.compare(0, prefix.size(), prefix) != 0)
            return false;
        relative = path.substr(prefix.size());
    }
    const fs::path uri(relative);
    if (relative.empty() || uri.is_absolute() || uri.has_root_name() || uri.has_root_directory() ||
        relative.front() == '/' || relative.front() == '\\' || relative.find('\\') != std::string::npos ||
        relative.find(':') != std::string::npos || hasParentStep(uri))
        return false;
    // A link inside the folder may still lead out of it.
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (error || !fs::is_regular_file(resolved, error) || error)
        return false;
    const fs::path root(mCanonical);
    // Compares components, not characters: root /a/b stops at "bc" of /a/bc/x, so a folder that
    // merely shares the prefix is outside.
    const auto mismatch = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    return mismatch.first == root.end();
}

} // namespace ox::gltf
