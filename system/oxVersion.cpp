#include "system/oxVersion.h"

#include <tuple>

namespace ox {

oxVersion::oxVersion(uint32_t major, uint32_t minor, uint32_t revision, const std::string& description,
                     uint32_t further1, uint32_t further2)
    : mMajor(major),
      mMinor(minor),
      mRevision(revision),
      mFurther1(further1),
      mFurther2(further2),
      mDescription(description)
{}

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

OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)

} // namespace oxSystem

} // namespace ox
