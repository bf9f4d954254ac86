/*
 * Reports the library's version from constants. The marker, the numeric getters and the
 * description texts each spell it out separately, so a version change has to touch them all. The
 * marker is referenced nowhere here; gnu::used keeps the compiler from dropping it.
 */
#include "updater/oxUpdater.h"

namespace oxUpdater {

namespace {
// The updater reads installed versions from the files' bytes, its own too.
[[gnu::used]] const char kFileVersionMarker[] = "FileVersion=2.4.4380.0";
} // namespace

Version& Version::operator=(const Version&) = default;
Version& Version::operator=(Version&&) = default;

uint32_t Version::GetMajor()
{
    return 2;
}
uint32_t Version::GetMinor()
{
    return 4;
}
uint32_t Version::GetRelease()
{
    return 4380;
}
uint32_t Version::GetRevision()
{
    return 0;
}
uint16_t Version::GetYear()
{
    return 2020;
}
uint8_t Version::GetMonth()
{
    return 3;
}
const char* Version::GetDescStringMajorMinor(bool)
{
    return "2.4";
}
const char* Version::GetDescStringMajorMinorRelease(bool)
{
    return "2.4.4380";
}
const char* Version::GetDescStringMajorMinorReleaseRevision(bool)
{
    return "2.4.4380.0";
}
const char* Version::GetDescStringMajorMinorReleaseRevisionDate()
{
    // The month has no leading zero: 2020 and 3 give "2020-3".
    return "2.4.4380.0 2020-3";
}

} // namespace oxUpdater
