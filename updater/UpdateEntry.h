#pragma once

#include <cstdint>
#include <string>

namespace ox {

// One component offered by the update manifest, kept for the offer.
struct UpdateEntry {
    std::string id;
    std::string url;
    std::string displayName;
    std::string refFile;
    // The manifest's text; its normal form once the installed version was
    // looked up.
    std::string version;
    std::string platform;
    std::string installedVersion;
    std::string filename;
    // Lower-case hexadecimal SHA-256 of the installer, and its size in
    // bytes, which caps its download.
    std::string sha256;
    uint64_t size = 0;
    std::string downloadPath;
    // Error code of the entry's download or installation, 0 to 9.
    int status = 0;
};

} // namespace ox
