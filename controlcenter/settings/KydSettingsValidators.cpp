/*
 * Corrects the stored text of single settings, one validator per kind of value. Most of them are
 * thin wrappers that hand their limits or accepted words to a shared helper, which either falls
 * back to the default or clamps, and then report success. False is kept for cases with no usable
 * value: an empty column separator, a folder that cannot be created, or a default that does not
 * yield five ratios. EnsureSettings stops at such a result, so a validator that returns false also
 * sets the error text.
 */
#include "controlcenter/settings/KydSettingsRegistry.h"

#include "kernel/model/oxDMManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStringList>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace kyd {

namespace {

// These texts belong to no QObject class, so they share one translation context; a translation
// filed under another context would not be found.
QString translate(const char* text)
{
    return QCoreApplication::translate("KydControlCenter", text);
}

// Keeps the value when it is one of the accepted words, else the default.
bool acceptOneOf(const QString& defaultValue, QString& value, std::initializer_list<const char*> accepted)
{
    // The comparison is exact and case-sensitive: "True" is not "true" and gives way to the
    // default.
    for (const char* word : accepted)
        if (value == QLatin1String(word))
            return true;
    value = defaultValue;
    return true;
}

// An unsigned value kept only inside [low, high], else the default.
bool acceptUnsignedRange(const QString& defaultValue, QString& value, qulonglong low, qulonglong high)
{
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    // A value out of range takes the default, not the nearest limit: with 10 to 102400 and a
    // default of "1024", "5" becomes "1024". A negative number does not parse as unsigned and ends
    // the same way.
    if (!ok || number < low || number > high)
        value = defaultValue;
    return true;
}

// An unsigned value clamped into [low, high]; the default when it is none.
bool clampUnsigned(const QString& defaultValue, QString& value, qulonglong low, qulonglong high)
{
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    // With 50000 to 500000000 and a default of "6000000", "100" becomes "50000" while "abc"
    // becomes "6000000". A number too large for 64 bits fails to parse and so takes the default
    // instead of the upper limit.
    value = ok ? QString::number(std::clamp(number, low, high)) : defaultValue;
    return true;
}

// Clamps a real number into 0 to 100 and takes the default for text that is no number.
bool clampReal(const QString& defaultValue, QString& value)
{
    bool ok = false;
    double number = value.toDouble(&ok);
    if (!ok) {
        value = defaultValue;
        return true;
    }
    // Written as negated comparisons so that NaN, which compares false with everything, ends up as
    // 0 and is not stored.
    if (!(number > 0.0))
        number = 0.0;
    else if (!(number < 100.0))
        number = 100.0;
    // Keeps six significant digits: "0.12345678" is stored as "0.123457".
    value = QString::number(number, 'g', 6);
    return true;
}

// "C:\data\log.txt" gives "C:/data"; a path without a slash gives an empty text.
QString folderOf(const QString& path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = normalised.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : normalised.left(slash);
}

std::vector<float> readRatios(const QString& text)
{
    std::vector<float> ratios;
    for (const QString& part : text.split(QLatin1Char('/'))) {
        bool ok = false;
        const float ratio = part.toFloat(&ok);
        // Parts that are no number are left out, so "1/0.5/x" gives two ratios and the caller
        // notices the fault by the count.
        if (ok)
            ratios.push_back(ratio);
    }
    return ratios;
}

} // namespace

bool KydSettingsRegistry::noOp(const QString&, const QString&, QString&, QString&)
{
    return true;
}

bool KydSettingsRegistry::ensureBool(const QString&, const QString& defaultValue, QString& value, QString&)
{
    return acceptOneOf(defaultValue, value, {"true", "false"});
}

bool KydSettingsRegistry::ensureEngine(const QString&, const QString& defaultValue, QString& value, QString&)
{
    return acceptOneOf(defaultValue, value, {"deferred", "software"});
}

bool KydSettingsRegistry::ensureSceneUnit(const QString&, const QString& defaultValue, QString& value, QString&)
{
    return acceptOneOf(defaultValue, value, {"mm", "cm", "m", "in"});
}

bool KydSettingsRegistry::ensureDecimalSeparator(const QString&, const QString& defaultValue, QString& value,
                                                 QString&)
{
    return acceptOneOf(defaultValue, value, {".", ","});
}

bool KydSettingsRegistry::ensureStringDelimiter(const QString&, const QString& defaultValue, QString& value,
                                                QString&)
{
    return acceptOneOf(defaultValue, value, {"\""});
}

// Unlike the word lists above, this one does not repair the value. A missing key arrives as the
// default and passes; a key stored with an empty text makes EnsureSettings fail. Longer separators
// are accepted.
bool KydSettingsRegistry::ensureColumnSeparator(const QString& key, const QString&, QString& value, QString& error)
{
    if (!value.isEmpty())
        return true;
    // The shell shows this text when it refuses to start: an empty one
    // would leave the user without a clue.
    error = translate("The setting \"%1\" must not be empty").arg(key);
    return false;
}

bool KydSettingsRegistry::ensureUInt(const QString&, const QString& defaultValue, QString& value, QString&)
{
    // The upper limit of 10 applies to each key registered with this validator, whatever the name
    // suggests.
    return acceptUnsignedRange(defaultValue, value, 0, 10);
}

bool KydSettingsRegistry::ensureColor(const QString&, const QString& defaultValue, QString& value, QString&)
{
    const QByteArray text = value.toLocal8Bit();
    // A hash with six or eight hex digits, as in "#FFC0C0C0"; colour names fall back to the
    // default. The length is tested first, so an empty text is never indexed.
    bool valid = (text.size() == 7 || text.size() == 9) && text[0] == '#';
    for (int i = 1; valid && i < text.size(); ++i)
        valid = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!valid)
        value = defaultValue;
    return true;
}

// Limits the number to 1 up to the ideal thread count: with 8 threads, "16" becomes "8" and "0"
// becomes "1". The minimum is taken last so that an ideal of -1 wins; std::clamp would not do, as
// it requires the lower limit not to exceed the upper one.
bool KydSettingsRegistry::ensureCoreNumber(const QString&, const QString& defaultValue, QString& value, QString&)
{
    bool ok = false;
    const int cores = value.toInt(&ok);
    if (!ok) {
        value = defaultValue;
        return true;
    }
    // Without a thread count the ideal is -1, and so is the stored number.
    value = QString::number(std::min(std::max(cores, 1), IdealThreadCount()));
    return true;
}

bool KydSettingsRegistry::ensureCacheSize(const QString&, const QString& defaultValue, QString& value, QString&)
{
    return acceptUnsignedRange(defaultValue, value, 10, 102400);
}

bool KydSettingsRegistry::ensureLODTrianglesCap(const QString&, const QString& defaultValue, QString& value,
                                                QString&)
{
    return clampUnsigned(defaultValue, value, 50000, 500000000);
}

bool KydSettingsRegistry::ensureMaxCPUMemory3D(const QString&, const QString& defaultValue, QString& value,
                                               QString&)
{
    // The lower limit equals the default registered for this key, so a smaller number and
    // unreadable text both end at "134217728".
    return clampUnsigned(defaultValue, value, 134217728ULL, 8489271296ULL);
}

bool KydSettingsRegistry::ensureMaxGPUMemory(const QString&, const QString& defaultValue, QString& value, QString&)
{
    return clampUnsigned(defaultValue, value, 134217728ULL, 8489271296ULL);
}

bool KydSettingsRegistry::ensureTesselationMaxFaceSag(const QString&, const QString& defaultValue, QString& value,
                                                      QString&)
{
    return clampReal(defaultValue, value);
}

bool KydSettingsRegistry::ensureTesselationMaxFaceLength(const QString&, const QString& defaultValue,
                                                         QString& value, QString&)
{
    return clampReal(defaultValue, value);
}

bool KydSettingsRegistry::ensureTesselationMaxFaceAngle(const QString&, const QString& defaultValue,
                                                        QString& value, QString&)
{
    bool ok = false;
    const int angle = value.toInt(&ok);
    // Whole numbers only: "400" becomes "359" and "-10" becomes "0", but "45.5" does not parse and
    // takes the default.
    value = ok ? QString::number(std::clamp(angle, 0, 359)) : defaultValue;
    return true;
}

bool KydSettingsRegistry::ensureSettingsVersion(const QString&, const QString& defaultValue, QString& value,
                                                QString&)
{
    // The stored version is overwritten on every check, whatever it was.
    value = defaultValue;
    return true;
}

void KydSettingsRegistry::CleanupFolder(QString& path)
{
    // Backslashes are turned first, so that a trailing one is also seen as a slash and removed.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
}

bool KydSettingsRegistry::ensureFile(const QString&, const QString& defaultValue, QString& value, QString& error)
{
    if (!value.isEmpty()) {
        CleanupFolder(value);
        // Only the folder has to exist, not the file. A stored path whose folder is missing is
        // given up for the default; the missing folder is not created.
        if (QDir(folderOf(value)).exists())
            return true;
    }
    value = defaultValue;
    CleanupFolder(value);
    const QString folder = folderOf(value);
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return true;
    // By now value holds the default path, so the message names that one and not the path the user
    // had stored.
    error = translate("Could not use the 3D Trelk Qor log file, file \"%1\" could not be created").arg(value);
    return false;
}

// A stored folder is used only if it exists already; creating folders is limited to the default.
// On failure value holds the cleaned default, which ensureDMCacheFolder puts into its message.
bool KydSettingsRegistry::ensureFolder(const QString& defaultValue, QString& value)
{
    if (!value.isEmpty()) {
        CleanupFolder(value);
        if (QDir(value).exists())
            return true;
    }
    value = defaultValue;
    CleanupFolder(value);
    return QDir(value).exists() || QDir().mkpath(value);
}

bool KydSettingsRegistry::ensureDMCacheFolder(const QString&, const QString& defaultValue, QString& value,
                                              QString& error)
{
    if (ensureFolder(defaultValue, value))
        return true;
    error = translate("Could not use the 3D database cache, folder \"%1\" could not be created").arg(value);
    return false;
}

bool KydSettingsRegistry::ensureTmpFolder(const QString&, const QString& defaultValue, QString& value,
                                          QString& error)
{
    // The default folder is made even when the stored one is usable, and failing to make it fails
    // the whole check. This is why the fallback at the end needs no further test.
    if (!QDir(defaultValue).exists() && !QDir().mkpath(defaultValue)) {
        error = translate("Could not create compulsory folder \"%1\"").arg(defaultValue);
        return false;
    }
    if (!value.isEmpty()) {
        CleanupFolder(value);
        if (QDir(value).exists())
            return true;
    }
    value = defaultValue;
    return true;
}

bool KydSettingsRegistry::ensureLogLevel(const QString&, const QString& defaultValue, QString& value, QString&)
{
    bool ok = false;
    const int level = value.toInt(&ok);
    // Negative levels become 1 while 0 stays 0, and there is no upper limit.
    value = ok ? QString::number(level < 0 ? 1 : level) : defaultValue;
    return true;
}

bool KydSettingsRegistry::ensureSimplificationRAM(const QString&, const QString& defaultValue, QString& value,
                                                  QString&)
{
    // Kept or replaced, not clamped: a number below the lower limit takes the default.
    return acceptUnsignedRange(defaultValue, value, 67108864ULL, 8489271296ULL);
}

bool KydSettingsRegistry::ensureSimplificationRatios(const QString& key, const QString& defaultValue,
                                                     QString& value, QString& error)
{
    // Two rounds at most: the stored value, then the default. A default that
    // never gives five ratios fails instead of being tried again forever.
    bool usingDefault = false;
    for (;;) {
        std::vector<float> ratios = readRatios(value);
        // A stored text such as "0.8/0.6/0.4" has the wrong count, so the default is read within
        // the same round.
        if (ratios.size() != 5 && !usingDefault) {
            ratios = readRatios(defaultValue);
            usingDefault = true;
        }
        if (ratios.size() == 5) {
            oxDMManager::correctRatios(ratios);
            // The count is tested again because correctRatios works on the vector itself.
            if (ratios.size() == 5) {
                QStringList parts;
                for (float ratio : ratios)
                    parts.append(QString::number(double(ratio), 'g', 6));
                value = parts.join(QLatin1Char('/'));
                return true;
            }
        }
        if (usingDefault) {
            error = translate("The default of the setting \"%1\" does not give five ratios").arg(key);
            return false;
        }
        // Reached when the stored text gave five ratios but the correction left another count; the
        // next round starts from the default and either returns or fails.
        value = defaultValue;
        usingDefault = true;
    }
}

} // namespace kyd
