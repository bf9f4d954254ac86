/*
 * Compares, copies, swaps and updates the groups of export options. Each setter tests the incoming
 * value against the stored one, stores it and then emits the signal of its group, so a slot that
 * calls the getter already sees the new value. Copying and swapping go member by member and leave
 * the QObject base, with its parent and connections, where it is.
 */
#include "kernel/illustrate/IllustrateExportSettings.h"

#include <utility>

namespace kyd {

bool IllustrateExportSettings::ImageExportSettings::operator!=(const ImageExportSettings& other) const
{
    return width != other.width || height != other.height || backgroundColor != other.backgroundColor ||
           superSampling != other.superSampling || overrideBackground != other.overrideBackground;
}

bool IllustrateExportSettings::SVGExportSettings::operator!=(const SVGExportSettings& other) const
{
    // A NaN width differs even from itself, so settings that hold one never count as unchanged.
    return canvasWidth != other.canvasWidth || canvasHeight != other.canvasHeight ||
           salientEdgeColor != other.salientEdgeColor || silhouetteEdgeColor != other.silhouetteEdgeColor ||
           !(salientEdgeWidth == other.salientEdgeWidth) || !(silhouetteEdgeWidth == other.silhouetteEdgeWidth) ||
           exportAsImage != other.exportAsImage;
}

bool IllustrateExportSettings::BOMExportSettings::operator!=(const BOMExportSettings& other) const
{
    // The column lists compare in order: "A, B" against "B, A" is a difference.
    return separator != other.separator || decimalPoint != other.decimalPoint || quote != other.quote ||
           flag != other.flag || columns != other.columns;
}

IllustrateExportSettings::IllustrateExportSettings() = default;

// The copy has no parent and takes over no connections; its members start with their defaults and
// are then assigned.
IllustrateExportSettings::IllustrateExportSettings(const IllustrateExportSettings& other) : QObject(nullptr)
{
    *this = other;
}

IllustrateExportSettings& IllustrateExportSettings::operator=(const IllustrateExportSettings& other)
{
    mApplication = other.mApplication;
    mImage = other.mImage;
    mSVG = other.mSVG;
    mBOM = other.mBOM;
    mGeometry = other.mGeometry;
    return *this;
}

IllustrateExportSettings::~IllustrateExportSettings() = default;

bool IllustrateExportSettings::operator!=(const IllustrateExportSettings& other) const
{
    // The application pointer takes no part: two objects that differ only there compare as equal.
    return mGeometry != other.mGeometry || mImage != other.mImage || mSVG != other.mSVG || mBOM != other.mBOM;
}

void IllustrateExportSettings::setImageExportSettings(const ImageExportSettings& settings)
{
    // The groups define only operator!=, so equality is its negation. Returning early also ends
    // the loop when a slot writes the same value back.
    if (!(settings != mImage))
        return;
    mImage = settings;
    emit imageExportSettingsChanged();
}

void IllustrateExportSettings::setSVGExportSettings(const SVGExportSettings& settings)
{
    if (!(settings != mSVG))
        return;
    mSVG = settings;
    emit svgExportSettingsChanged();
}

void IllustrateExportSettings::setBOMExportSettings(const BOMExportSettings& settings)
{
    if (!(settings != mBOM))
        return;
    mBOM = settings;
    emit bomExportSettingsChanged();
}

void IllustrateExportSettings::setGeometryExportSettings(int setting)
{
    if (setting == mGeometry)
        return;
    mGeometry = setting;
    emit geometryExportSettingsChanged();
}

void IllustrateExportSettings::swap(IllustrateExportSettings& other)
{
    std::swap(mApplication, other.mApplication);
    std::swap(mImage, other.mImage);
    std::swap(mSVG, other.mSVG);
    std::swap(mBOM, other.mBOM);
    std::swap(mGeometry, other.mGeometry);
}

} // namespace kyd
