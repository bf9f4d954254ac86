/*
 * Converts lengths between the scene's unit and the unit shown to the user, and formats them as
 * text. Conversions go through a factor in metres per unit. The shown unit and its number of
 * decimals are read from the settings on first use and kept in members; updateAppUnits replaces
 * them and signals the change.
 */
#include "kernel/application/oxDMIApplication.h"

#include "kernel/model/oxDMManager.h"

#include <QtCore/QSettings>

#include <bit>

namespace kyd {

namespace {
// One inch is 1/39.37 m here (the float 0x3CD013C4), not 0.0254 m.
const float kInchInMeters = std::bit_cast<float>(uint32_t(0x3CD013C4));
} // namespace

QString oxDMIApplication::GetUnitNameFromEnum(Unit unit)
{
    switch (unit) {
    case UnitMillimeter:
        return QStringLiteral("mm");
    case UnitCentimeter:
        return QStringLiteral("cm");
    case UnitMeter:
        return QStringLiteral("m");
    case UnitInch:
        return QStringLiteral("in");
    default:
        return QString();
    }
}

// The match is case-sensitive, and text other than the three names below gives millimetres, as
// does a missing setting.
Unit oxDMIApplication::GetUnitEnumFromString(const QString& name)
{
    if (name == QLatin1String("cm"))
        return UnitCentimeter;
    if (name == QLatin1String("m"))
        return UnitMeter;
    if (name == QLatin1String("in"))
        return UnitInch;
    return UnitMillimeter;
}

float oxDMIApplication::GetUnitsFactorFromUnit(Unit unit)
{
    switch (unit) {
    case UnitCentimeter:
        return 0.01f;
    case UnitMeter:
        return 1.0f;
    case UnitInch:
        return kInchInMeters;
    // Unlisted values count as millimetres, so ConvertUnits never divides by zero.
    default:
        return 0.001f;
    }
}

// For example 25 mm to cm is 25 * 0.001 / 0.01 = 2.5.
float oxDMIApplication::ConvertUnits(float value, Unit from, Unit to) const
{
    // Multiplied before dividing, in double: a float ratio taken first
    // (1/0.001f is 999.99994) shows 1234.5 m as 1234499.88 mm.
    return float(double(value) * double(GetUnitsFactorFromUnit(from)) / double(GetUnitsFactorFromUnit(to)));
}

float oxDMIApplication::ConvertUnits(float value)
{
    return ConvertUnits(value, getSceneUnits(), getAppUnits());
}

float oxDMIApplication::getSceneUnitsFactor() const
{
    const oxDMManager* manager = getDMManager();
    // Zero stands for a missing manager; getSceneUnitsString tests for it before converting.
    return manager ? float(manager->getSceneUnitsFactor()) : 0.0f;
}

Unit oxDMIApplication::getSceneUnits() const
{
    return oxDMManager::GetSceneUnitsEnumFromValue(getSceneUnitsFactor());
}

Unit oxDMIApplication::getAppUnitsFromSettings()
{
    return GetUnitEnumFromString(getSettings().value(QStringLiteral("units/name"), QString()).toString());
}

uint32_t oxDMIApplication::getAppUnitsNbDecimalsFromSettings()
{
    // toUInt gives 0 for a missing or non-numeric setting, which shows lengths without decimals.
    return getSettings().value(QStringLiteral("units/nbDecimals"), QString()).toUInt();
}

Unit oxDMIApplication::getAppUnits()
{
    if (!mAppUnitsLoaded) {
        mAppUnits = getAppUnitsFromSettings();
        setAppUnitsFactor(GetUnitsFactorFromUnit(mAppUnits));
        mAppUnitsLoaded = true;
    }
    return mAppUnits;
}

uint32_t oxDMIApplication::getAppUnitsNbDecimals()
{
    if (!mAppUnitsNbDecimalsLoaded) {
        mAppUnitsNbDecimals = getAppUnitsNbDecimalsFromSettings();
        mAppUnitsNbDecimalsLoaded = true;
    }
    return mAppUnitsNbDecimals;
}

QString oxDMIApplication::getAppUnitsName() const
{
    return GetUnitNameFromEnum(mAppUnits);
}

void oxDMIApplication::updateAppUnits(Unit unit, uint32_t decimals)
{
    const Unit old = mAppUnits;
    mAppUnits = unit;
    setAppUnitsFactor(GetUnitsFactorFromUnit(unit));
    mAppUnitsNbDecimals = decimals;
    // Emitted last, so directly connected slots find the new values in place; it is sent even if
    // only the decimals changed.
    emit unitsChanged(int(old), int(unit));
}

QString oxDMIApplication::getSceneUnitsString(float value, bool withUnit)
{
    if (getSceneUnitsFactor() == 0.0f)
        return QStringLiteral("<i>null scene units</i>");
    // getAppUnits() also loads mAppUnits on first use, which getAppUnitsName() below reads without
    // loading.
    const float converted = ConvertUnits(value, getSceneUnits(), getAppUnits());
    // With centimetres and two decimals, 0.025 in a scene in metres becomes 2.50.
    const QString number = QString::number(double(converted), 'f', int(getAppUnitsNbDecimals()));
    if (!withUnit)
        return number;
    return QStringLiteral("%1 %2").arg(number, getAppUnitsName());
}

} // namespace kyd
