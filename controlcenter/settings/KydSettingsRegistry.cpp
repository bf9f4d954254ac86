/*
 * Holds the settings keys in static tables and brings a QSettings object in line with them.
 * InitDefaultSettingsValues fills the table of defaults and validators, and EnsureSettings then
 * walks it: read the text, let the validator correct it, write it back. After the last key the
 * store is synchronised and the end checks run. A thread count function has to be set before the
 * defaults are filled in, since the default core number is worked out at that moment.
 */
#include "controlcenter/settings/KydSettingsRegistry.h"

#include "kernel/application/KydDirectory.h"

#include "system/oxLog.h"

#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace kyd {

KydSettingsRegistry::DefaultValues KydSettingsRegistry::mDefaultSettingsValues;
std::vector<SettingsEndCheck> KydSettingsRegistry::msCheckFunctions;
KydSettingsRegistry::ThreadCountFunction KydSettingsRegistry::msIdealThreadCount = nullptr;

namespace {

// Falls back to the numeric user id, such as "1000", when the lookup fails or finds no entry, so
// the cache path built from it still differs per user.
QString currentUserName()
{
    // sysconf gives -1 when the system states no limit, hence the fixed fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The call can return 0 and still find nobody, so found is tested as well. pw_name points into
    // buffer and has to be copied into a QString before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromUtf8(found->pw_name);
    return QString::number(getuid());
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.c_str(), int(text.size()));
}

} // namespace

// Texts that depend on the machine or the user are built first, then each key is registered with
// its validator. A key registered before this call keeps the default it already has.
void KydSettingsRegistry::InitDefaultSettingsValues()
{
    const QString appData = fromUtf8(KydDirectory::GetAppDataFolder());
    // One cache folder per application and user: "/tmp", "Viewer" and "user1" give
    // "/tmp/Viewer/user1".
    const QString cacheFolder = fromUtf8(KydDirectory::GetTmpFolder()) + QLatin1Char('/') +
                                fromUtf8(KydDirectory::GetApplicationName()) + QLatin1Char('/') + currentUserName();
    const QString exportFolder = fromUtf8(KydDirectory::GetHomeDocumentFolder()) + QStringLiteral("/3dTrelk");
    // The 4 is not yet limited to the machine. When the key is missing, ensureCoreNumber gets this
    // text as the value and cuts it down, to "2" where the thread count is 2.
    const QString cores = IdealThreadCount() == -1 ? QStringLiteral("-1") : QStringLiteral("4");

    RegisterSetting(QStringLiteral("engine"), QStringLiteral("deferred"), ensureEngine);
    RegisterSetting(QStringLiteral("engine/useFXAA"), QStringLiteral("true"), ensureBool);
    RegisterSetting(QStringLiteral("engine/useOutline"), QStringLiteral("true"), ensureBool);
    RegisterSetting(QStringLiteral("engine/useXRay"), QStringLiteral("true"), ensureBool);
    RegisterSetting(QStringLiteral("engine/coreNumber"), cores, ensureCoreNumber);
    RegisterSetting(QStringLiteral("engine/backgroundColor"), QStringLiteral("#FFC0C0C0"), ensureColor);
    RegisterSetting(QStringLiteral("units/name"), QStringLiteral("mm"), ensureSceneUnit);
    RegisterSetting(QStringLiteral("units/nbDecimals"), QStringLiteral("2"), ensureUInt);
    RegisterSetting(QStringLiteral("Logging/logFile"), appData + QStringLiteral("/log.txt"), ensureFile);
    RegisterSetting(QStringLiteral("DBCache/cacheSize"), QStringLiteral("1024"), ensureCacheSize);
    RegisterSetting(QStringLiteral("DBCache/cacheDirectory"), cacheFolder, ensureDMCacheFolder);
    RegisterSetting(QStringLiteral("Tesselation/TesselationQualitySet"), QStringLiteral("false"), ensureBool);
    RegisterSetting(QStringLiteral("Tesselation/TesselationMaxFaceSagSet"), QStringLiteral("false"), ensureBool);
    RegisterSetting(QStringLiteral("Tesselation/TesselationMaxFaceLengthSet"), QStringLiteral("false"), ensureBool);
    RegisterSetting(QStringLiteral("Tesselation/TesselationMaxFaceAngleSet"), QStringLiteral("false"), ensureBool);
    RegisterSetting(QStringLiteral("Tesselation/TesselationIsHighQuality"), QStringLiteral("false"), ensureBool);
    RegisterSetting(QStringLiteral("Tesselation/TesselationMaxFaceSag"), QStringLiteral("0"),
                    ensureTesselationMaxFaceSag);
    RegisterSetting(QStringLiteral("Tesselation/TesselationMaxFaceLength"), QStringLiteral("0"),
                    ensureTesselationMaxFaceLength);
    RegisterSetting(QStringLiteral("Tesselation/TesselationMaxFaceAngle"), QStringLiteral("45"),
                    ensureTesselationMaxFaceAngle);
    RegisterSetting(QStringLiteral("Resources/MaxCPUMemory3D"), QStringLiteral("134217728"), ensureMaxCPUMemory3D);
    RegisterSetting(QStringLiteral("Import/LoadHiddenObjects"), QStringLiteral("true"), ensureBool);
    RegisterSetting(QStringLiteral("Resources/MaxGPUMemory"), QStringLiteral("1073741824"), ensureMaxGPUMemory);
    RegisterSetting(QStringLiteral("Resources/LODTrianglesCap"), QStringLiteral("6000000"), ensureLODTrianglesCap);
    RegisterSetting(QStringLiteral("folders/lastexportfolder"), exportFolder, ensureTmpFolder);
    RegisterSetting(QStringLiteral("settingsVersion"), QStringLiteral("1"), ensureSettingsVersion);
    RegisterSetting(QStringLiteral("CSVDriver/Import/hasHeader"), QStringLiteral("true"), ensureBool);
    RegisterSetting(QStringLiteral("CSVDriver/Import/decimalSeparator"), QStringLiteral("."), ensureDecimalSeparator);
    RegisterSetting(QStringLiteral("CSVDriver/Import/columnSeparator"), QStringLiteral(","), ensureColumnSeparator);
    RegisterSetting(QStringLiteral("CSVDriver/Import/stringDelimiter"), QStringLiteral("\""), ensureStringDelimiter);
    RegisterSetting(QStringLiteral("viewer/ui/maximize"), QStringLiteral("true"), ensureBool);
    RegisterSetting(QStringLiteral("viewer/ui/panelIsVisible"), QStringLiteral("true"), ensureBool);
}

bool KydSettingsRegistry::RegisterSetting(const QString& key, const QString& defaultValue,
                                          SettingValidator validator)
{
    // emplace leaves an existing entry alone and reports that in second, so the first registration
    // of a key wins.
    return mDefaultSettingsValues.emplace(key, std::make_pair(defaultValue, validator)).second;
}

QString KydSettingsRegistry::GetDefaultSettingsValue(const QString& key)
{
    const auto entry = mDefaultSettingsValues.find(key);
    return entry == mDefaultSettingsValues.end() ? QString() : entry->second.first;
}

const KydSettingsRegistry::DefaultValues& KydSettingsRegistry::GetDefaultSettingsValues()
{
    // Refers to the live table, which ClearSettings empties.
    return mDefaultSettingsValues;
}

QString KydSettingsRegistry::ReadSettingText(const QSettings& settings, const QString& key, const QString& defaultValue)
{
    const QVariant value = settings.value(key, defaultValue);
    // A line such as key=1,2 arrives as the list "1", "2", for which toString would give an empty
    // text; joining restores "1,2".
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool KydSettingsRegistry::EnsureSettings(QSettings& settings, QString& error)
{
    for (const auto& [key, entry] : mDefaultSettingsValues) {
        const QString& defaultValue = entry.first;
        QString value = ReadSettingText(settings, key, defaultValue);
        // A null validator is allowed: the text is then written back as it was read.
        if (entry.second && !entry.second(key, defaultValue, value, error)) {
            ox::oxLogObject(ox::oxLogType::CRITICAL, "settings", ox::oxLog::msInstance, nullptr)
                << "unusable setting " << key.toUtf8().constData() << ": " << error.toUtf8().constData();
            return false;
        }
        // Missing keys are written too, with their corrected default, so after a full pass the
        // store holds every registered key.
        settings.setValue(key, value);
    }
    settings.sync();
    // The checks run after the sync and stop at the first failure, whose error text is the check's
    // own business. A check must not register another one or clear the registry, because this loop
    // holds iterators into the vector.
    for (SettingsEndCheck check : msCheckFunctions)
        if (!check(settings, error))
            return false;
    return true;
}

bool KydSettingsRegistry::RegisterEndCheckFunction(SettingsEndCheck check)
{
    if (std::find(msCheckFunctions.begin(), msCheckFunctions.end(), check) != msCheckFunctions.end())
        return false;
    msCheckFunctions.push_back(check);
    return true;
}

// Needed before defaults can be filled in anew, as RegisterSetting does not replace entries. The
// thread count function is kept.
void KydSettingsRegistry::ClearSettings()
{
    mDefaultSettingsValues.clear();
    msCheckFunctions.clear();
}

void KydSettingsRegistry::SetIdealThreadCountFunction(ThreadCountFunction function)
{
    msIdealThreadCount = function;
}

int KydSettingsRegistry::IdealThreadCount()
{
    // Asked anew on each call, so a replaced function takes effect at once for the validator, but
    // not for a default already registered.
    return msIdealThreadCount ? msIdealThreadCount() : QThread::idealThreadCount();
}

} // namespace kyd
