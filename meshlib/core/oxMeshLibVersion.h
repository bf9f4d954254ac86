#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>

namespace oxMeshLib {

// The library's version, fixed at build time. The texts are static.
class OX_MESHLIB_API Version {
public:
    static uint32_t GetMajor() { return 1; }
    static uint32_t GetMinor() { return 0; }
    static uint32_t GetRelease() { return 0; }
    static uint32_t GetRevision() { return 9799; }
    static uint16_t GetYear() { return 2020; }
    static uint8_t GetMonth() { return 3; }
    // The flag chooses nothing: both values give the same text.
    static const char* GetDescStringMajorMinor(bool) { return "1.0"; }
    static const char* GetDescStringMajorMinorRelease(bool) { return "1.0.0"; }
    static const char* GetDescStringMajorMinorReleaseRevision(bool) { return "1.0.0.9799"; }
    static const char* GetDescStringMajorMinorReleaseRevisionDate() { return "1.0.0.9799 2020-3"; }
};

} // namespace oxMeshLib
