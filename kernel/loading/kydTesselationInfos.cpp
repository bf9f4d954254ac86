/*
 * Carries tessellation settings between a CAD driver, memory and a small fixed-size file. Each
 * value travels with a flag that says whether it counts, and comparing or applying settings heeds
 * the flags. The file stores flags and values alike, at offsets that the writer and the reader
 * must share.
 */
#include "kernel/loading/kydTesselationInfos.h"

#include "drivers/coretechno/oxCaoMeshDriver.h"

#include <QtCore/QFile>

#include <bit>
#include <cstring>

namespace kyd {

namespace {

// Shifting the bits makes the byte order independent of the machine: 1.0, 0x3FF0000000000000, is
// written as six zero bytes, then F0 and 3F.
void putDouble(char* out, double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8)
        out[i] = char(bits & 0xFF);
}

double getDouble(const char* in)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | uint8_t(in[i]);
    return std::bit_cast<double>(bits);
}

} // namespace

bool kydTesselationInfos::operator==(const kydTesselationInfos& other) const
{
    if (qualitySet != other.qualitySet || maxFaceSagSet != other.maxFaceSagSet ||
        maxFaceLengthSet != other.maxFaceLengthSet || maxFaceAngleSet != other.maxFaceAngleSet)
        return false;
    // The flags are known to be equal here, so testing this side's flag covers both.
    return (!qualitySet || isHighQuality == other.isHighQuality) &&
           (!maxFaceSagSet || maxFaceSag == other.maxFaceSag) &&
           (!maxFaceLengthSet || maxFaceLength == other.maxFaceLength) &&
           (!maxFaceAngleSet || maxFaceAngle == other.maxFaceAngle);
}

void kydTesselationInfos::applyTo(ox::oxCaoMeshDriver& driver) const
{
    if (qualitySet)
        driver.setHighTesselationQuality(isHighQuality);
    else
        driver.unsetQuality();
    if (maxFaceSagSet)
        driver.setMaxFaceSag(maxFaceSag);
    else
        driver.unsetMaxFaceSag();
    if (maxFaceLengthSet)
        driver.setMaxFaceLength(maxFaceLength);
    else
        driver.unsetMaxFaceLength();
    if (maxFaceAngleSet)
        driver.setMaxFaceAngle(maxFaceAngle);
    else
        driver.unsetMaxFaceAngle();
}

// Values are copied even when their flag is clear, so they are kept but do not count.
kydTesselationInfos kydTesselationInfos::FromDriver(const ox::oxCaoMeshDriver& driver)
{
    kydTesselationInfos infos;
    infos.isHighQuality = driver.isHighTesselationQuality();
    infos.qualitySet = driver.isQualitySet();
    infos.maxFaceSag = driver.getMaxFaceSag();
    infos.maxFaceSagSet = driver.isMaxFaceSagSet();
    infos.maxFaceLength = driver.getMaxFaceLength();
    infos.maxFaceLengthSet = driver.isMaxFaceLengthSet();
    infos.maxFaceAngle = driver.getMaxFaceAngle();
    infos.maxFaceAngleSet = driver.isMaxFaceAngleSet();
    return infos;
}

bool kydTesselationInfos::writeFile(const QString& path) const
{
    char bytes[kFileSize];
    bytes[0] = qualitySet ? 1 : 0;
    bytes[1] = maxFaceSagSet ? 1 : 0;
    bytes[2] = maxFaceLengthSet ? 1 : 0;
    bytes[3] = maxFaceAngleSet ? 1 : 0;
    bytes[4] = isHighQuality ? 1 : 0;
    // The doubles follow the five flag bytes without padding: 5, 13 and 21, ending at 29, which is
    // kFileSize.
    putDouble(bytes + 5, maxFaceSag);
    putDouble(bytes + 13, maxFaceLength);
    putDouble(bytes + 21, maxFaceAngle);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes, kFileSize) == kFileSize && file.flush();
}

bool kydTesselationInfos::ReadFile(const QString& path, kydTesselationInfos& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char bytes[kFileSize];
    // Everything is read before out is touched, so a missing or short file leaves the caller's
    // settings unchanged.
    if (file.read(bytes, kFileSize) != kFileSize)
        return false;
    out.qualitySet = bytes[0] != 0;
    out.maxFaceSagSet = bytes[1] != 0;
    out.maxFaceLengthSet = bytes[2] != 0;
    out.maxFaceAngleSet = bytes[3] != 0;
    out.isHighQuality = bytes[4] != 0;
    out.maxFaceSag = getDouble(bytes + 5);
    out.maxFaceLength = getDouble(bytes + 13);
    out.maxFaceAngle = getDouble(bytes + 21);
    return true;
}

} // namespace kyd
