#pragma once

#include "platform/fbxsdk/FbxSdkApi.h"

#include <string>
#include <string_view>

namespace ox::fbx {

OX_FBXSDK_API bool isRegularFile(const std::string& path);

// A read-only view of a whole file.
class OX_FBXSDK_API FbxMappedFile {
public:
    FbxMappedFile() = default;
    ~FbxMappedFile() { close(); }
    FbxMappedFile(const FbxMappedFile&) = delete;
    FbxMappedFile& operator=(const FbxMappedFile&) = delete;
    bool open(const std::string& path);
    void close();
    std::string_view view() const { return {static_cast<const char*>(mData), mSize}; }

private:
    void* mData = nullptr;
    size_t mSize = 0;
};

// One safe file-name component: letters, digits, '-', '_' and '.', no
// leading dot, never empty.
OX_FBXSDK_API std::string safeFileComponent(const std::string& name);

// Writes bytes to a new file of folder named after base (a number added
// until the name is free); never follows a link nor replaces a file.
// Answers the path, empty on failure.
OX_FBXSDK_API std::string writeNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         const void* data, size_t size);

} // namespace ox::fbx
