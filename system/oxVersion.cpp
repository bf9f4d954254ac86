#include "system/oxVersion.h"

#include <tuple>

#define OX_SYSTEM_VERSION_MAJOR 3
#define OX_SYSTEM_VERSION_MINOR 0
#define OX_SYSTEM_VERSION_RELEASE 0
#define OX_SYSTEM_VERSION_REVISION 9799
#define OX_SYSTEM_VERSION_YEAR 2020
#define OX_SYSTEM_VERSION_MONTH 3

#define OX_STRINGIFY_IMPL(x) #x
#define OX_STRINGIFY(x) OX_STRINGIFY_IMPL(x)

namespace ox {

oxVersion::oxVersion(uint32_t major, uint32_t minor, uint32_t revision, const std::string& description,
                     uint32_t further1, uint32_t further2)
    : mMajor(major), mMinor(minor), mRevision(revision), mFurther1(further1), mFurther2(further2),
      mDescription(description)
{
}

oxVersion::~oxVersion() = default;

void oxVersion::setVersion(uint32_t major, uint32_t minor, uint32_t revision, const std::string& description,
                           uint32_t further1, uint32_t further2)
{
    mMajor = major;
    mMinor = minor;
    mRevision = revision;
    mFurther1 = further1;
    mFurther2 = further2;
    if (&description != &mDescription)
        mDescription = description;
}

bool oxVersion::operator==(const oxVersion& other) const
{
    return mMajor == other.mMajor && mMinor == other.mMinor && mRevision == other.mRevision;
}

bool oxVersion::operator<(const oxVersion& other) const
{
    return std::tie(mMajor, mMinor, mRevision) < std::tie(other.mMajor, other.mMinor, other.mRevision);
}

namespace oxSystem {

namespace {

// The texts are spelled from the same numbers so they can never disagree.
constexpr const char kMajorMinor[] = OX_STRINGIFY(OX_SYSTEM_VERSION_MAJOR) "." OX_STRINGIFY(OX_SYSTEM_VERSION_MINOR);
constexpr const char kMajorMinorRelease[] = OX_STRINGIFY(OX_SYSTEM_VERSION_MAJOR) "." OX_STRINGIFY(
    OX_SYSTEM_VERSION_MINOR) "." OX_STRINGIFY(OX_SYSTEM_VERSION_RELEASE);
constexpr const char kMajorMinorReleaseRevision[] =
    OX_STRINGIFY(OX_SYSTEM_VERSION_MAJOR) "." OX_STRINGIFY(OX_SYSTEM_VERSION_MINOR) "." OX_STRINGIFY(
        OX_SYSTEM_VERSION_RELEASE) "." OX_STRINGIFY(OX_SYSTEM_VERSION_REVISION);
constexpr const char kMajorMinorReleaseRevisionDate[] =
    OX_STRINGIFY(OX_SYSTEM_VERSION_MAJOR) "." OX_STRINGIFY(OX_SYSTEM_VERSION_MINOR) "." OX_STRINGIFY(
        OX_SYSTEM_VERSION_RELEASE) "." OX_STRINGIFY(OX_SYSTEM_VERSION_REVISION) " " OX_STRINGIFY(OX_SYSTEM_VERSION_YEAR) "-" OX_STRINGIFY(OX_SYSTEM_VERSION_MONTH);

} // namespace

uint32_t Version::GetMajor() { return OX_SYSTEM_VERSION_MAJOR; }
uint32_t Version::GetMinor() { return OX_SYSTEM_VERSION_MINOR; }
uint32_t Version::GetRelease() { return OX_SYSTEM_VERSION_RELEASE; }
uint32_t Version::GetRevision() { return OX_SYSTEM_VERSION_REVISION; }
uint16_t Version::GetYear() { return OX_SYSTEM_VERSION_YEAR; }
uint8_t Version::GetMonth() { return OX_SYSTEM_VERSION_MONTH; }

const char* Version::GetDescStringMajorMinor(bool) { return kMajorMinor; }
const char* Version::GetDescStringMajorMinorRelease(bool) { return kMajorMinorRelease; }
const char* Version::GetDescStringMajorMinorReleaseRevision(bool) { return kMajorMinorReleaseRevision; }
const char* Version::GetDescStringMajorMinorReleaseRevisionDate() { return kMajorMinorReleaseRevisionDate; }

} // namespace oxSystem

} // namespace ox
