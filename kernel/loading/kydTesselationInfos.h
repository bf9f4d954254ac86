#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QString>

#include <cstdint>

namespace ox {
class oxCaoMeshDriver;
}

namespace kyd {

// The tessellation settings of a CAD load. A value counts only while its
// flag is set; qualitySet governs isHighQuality.
class KYD_KERNEL_API kydTesselationInfos {
public:
    // The tessellation file beside a converted CAD file: the five flags then
    // the three doubles, packed, little-endian.
    static constexpr int kFileSize = 29;

    kydTesselationInfos() = default;
    kydTesselationInfos(const kydTesselationInfos&) = default;
    kydTesselationInfos& operator=(const kydTesselationInfos&) = default;
    virtual ~kydTesselationInfos() = default;

    // Equal when the flags match and every set value matches (== on doubles,
    // so a NaN never equals); values under clear flags are ignored.
    bool operator==(const kydTesselationInfos& other) const;

    // Copies the set values into the driver and marks the others unset there,
    // leaving the driver's values for them as they were.
    void applyTo(ox::oxCaoMeshDriver& driver) const;
    // The driver's current eight values.
    static kydTesselationInfos FromDriver(const ox::oxCaoMeshDriver& driver);

    // The 29 bytes of the file; false when the file cannot be written whole.
    [[nodiscard]] bool writeFile(const QString& path) const;
    // True, with out filled, only when the file holds at least 29 bytes.
    [[nodiscard]] static bool ReadFile(const QString& path, kydTesselationInfos& out);

    double maxFaceSag = 0;
    double maxFaceLength = 0;
    double maxFaceAngle = 0;
    bool isHighQuality = false;
    bool qualitySet = false;
    bool maxFaceSagSet = false;
    bool maxFaceLengthSet = false;
    bool maxFaceAngleSet = false;
};

} // namespace kyd
