#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <string>

#include "system/oxVersionRecord.h"

namespace ox {

// A comparable version: major, minor and revision order it; the description
// and the two further numbers travel along without taking part.
class OX_SYSTEM_API oxVersion {
public:
    oxVersion() = default;
    oxVersion(uint32_t major, uint32_t minor, uint32_t revision, const std::string& description = std::string(),
              uint32_t further1 = 0, uint32_t further2 = 0);
    oxVersion(const oxVersion&) = default;
    oxVersion& operator=(const oxVersion&) = default;
    virtual ~oxVersion();

    void setVersion(uint32_t major, uint32_t minor, uint32_t revision, const std::string& description = std::string(),
                    uint32_t further1 = 0, uint32_t further2 = 0);

    uint32_t getMajorVersion() const { return mMajor; }
    uint32_t getMinorVersion() const { return mMinor; }
    uint32_t getRevision() const { return mRevision; }
    const std::string& getDescription() const { return mDescription; }

    bool operator==(const oxVersion& other) const;
    bool operator!=(const oxVersion& other) const { return !(*this == other); }
    bool operator<(const oxVersion& other) const;
    bool operator<=(const oxVersion& other) const { return !(other < *this); }
    bool operator>(const oxVersion& other) const { return other < *this; }
    bool operator>=(const oxVersion& other) const { return !(*this < other); }

private:
    uint32_t mMajor = 0;
    uint32_t mMinor = 0;
    uint32_t mRevision = 0;
    uint32_t mFurther1 = 0;
    uint32_t mFurther2 = 0;
    std::string mDescription;
};

// Version numbers and texts of the system library.
namespace oxSystem {
OX_DECLARE_VERSION_RECORD(OX_SYSTEM_API);
} // namespace oxSystem

} // namespace ox
