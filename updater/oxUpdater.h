#pragma once

#include "updater/oxUpdaterApi.h"

#include <cstdint>

// The update library's entry: the launcher's whole command line in, the exit
// code out. The argument vector stays the launcher's and is never freed.
extern "C" OX_UPDATER_API int launch(int argc, char** argv);

// The built-in English text of a message id, or an empty text for an id
// without one; a language module exports the same function for its language.
extern "C" OX_UPDATER_API const char* getOxString(uint32_t id);

namespace oxUpdater {

// The version of the update library.
struct OX_UPDATER_API Version {
    Version& operator=(const Version&);
    Version& operator=(Version&&);

    static uint32_t GetMajor();
    static uint32_t GetMinor();
    static uint32_t GetRelease();
    static uint32_t GetRevision();
    static uint16_t GetYear();
    static uint8_t GetMonth();
    // The flag is kept for callers of old; every form gives the same text.
    static const char* GetDescStringMajorMinor(bool flag = false);
    static const char* GetDescStringMajorMinorRelease(bool flag = false);
    static const char* GetDescStringMajorMinorReleaseRevision(bool flag = false);
    static const char* GetDescStringMajorMinorReleaseRevisionDate();
};

} // namespace oxUpdater
