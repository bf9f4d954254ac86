#pragma once

#include <cstdint>

// Every library exports a `Version` record of static functions in a namespace
// named after itself. These two macros keep the records identical in shape and
// spell the texts from the numbers, so the two can never disagree.
//
//   header:  namespace ox::oxFoo { OX_DECLARE_VERSION_RECORD(OX_FOO_API); }
//   source:  namespace ox::oxFoo { OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3) }

#define OX_VERSION_STRINGIFY_IMPL(x) #x
#define OX_VERSION_STRINGIFY(x) OX_VERSION_STRINGIFY_IMPL(x)

#define OX_DECLARE_VERSION_RECORD(ExportMacro)                                          \
    class ExportMacro Version {                                                         \
    public:                                                                             \
        static std::uint32_t GetMajor();                                                \
        static std::uint32_t GetMinor();                                                \
        static std::uint32_t GetRelease();                                              \
        static std::uint32_t GetRevision();                                             \
        static std::uint16_t GetYear();                                                 \
        static std::uint8_t GetMonth();                                                 \
        /* "3.0"; the argument does not change the text. */                             \
        static const char* GetDescStringMajorMinor(bool unused = false);                \
        /* "3.0.0" */                                                                   \
        static const char* GetDescStringMajorMinorRelease(bool unused = false);         \
        /* "3.0.0.9799" */                                                              \
        static const char* GetDescStringMajorMinorReleaseRevision(bool unused = false); \
        /* "3.0.0.9799 2020-3" */                                                       \
        static const char* GetDescStringMajorMinorReleaseRevisionDate();                \
    }

#define OX_DEFINE_VERSION_RECORD(major, minor, release, revision, year, month)                                          \
    std::uint32_t Version::GetMajor()                                                                                   \
    {                                                                                                                   \
        return major;                                                                                                   \
    }                                                                                                                   \
    std::uint32_t Version::GetMinor()                                                                                   \
    {                                                                                                                   \
        return minor;                                                                                                   \
    }                                                                                                                   \
    std::uint32_t Version::GetRelease()                                                                                 \
    {                                                                                                                   \
        return release;                                                                                                 \
    }                                                                                                                   \
    std::uint32_t Version::GetRevision()                                                                                \
    {                                                                                                                   \
        return revision;                                                                                                \
    }                                                                                                                   \
    std::uint16_t Version::GetYear()                                                                                    \
    {                                                                                                                   \
        return year;                                                                                                    \
    }                                                                                                                   \
    std::uint8_t Version::GetMonth()                                                                                    \
    {                                                                                                                   \
        return month;                                                                                                   \
    }                                                                                                                   \
    const char* Version::GetDescStringMajorMinor(bool)                                                                  \
    {                                                                                                                   \
        return OX_VERSION_STRINGIFY(major) "." OX_VERSION_STRINGIFY(minor);                                             \
    }                                                                                                                   \
    const char* Version::GetDescStringMajorMinorRelease(bool)                                                           \
    {                                                                                                                   \
        return OX_VERSION_STRINGIFY(major) "." OX_VERSION_STRINGIFY(minor) "." OX_VERSION_STRINGIFY(release);           \
    }                                                                                                                   \
    const char* Version::GetDescStringMajorMinorReleaseRevision(bool)                                                   \
    {                                                                                                                   \
        return OX_VERSION_STRINGIFY(major) "." OX_VERSION_STRINGIFY(minor) "." OX_VERSION_STRINGIFY(                    \
            release) "." OX_VERSION_STRINGIFY(revision);                                                                \
    }                                                                                                                   \
    const char* Version::GetDescStringMajorMinorReleaseRevisionDate()                                                   \
    {                                                                                                                   \
        return OX_VERSION_STRINGIFY(major) "." OX_VERSION_STRINGIFY(minor) "." OX_VERSION_STRINGIFY(                    \
            release) "." OX_VERSION_STRINGIFY(revision) " " OX_VERSION_STRINGIFY(year) "-" OX_VERSION_STRINGIFY(month); \
    }
