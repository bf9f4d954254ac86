#pragma once

#include "controlcenter/KydControlCenterApi.h"

#include <QtCore/QString>

#include <map>
#include <utility>
#include <vector>

class QSettings;

namespace kyd {

// Checks and corrects one stored value. On entry value holds the stored text,
// or the default when the key is missing; on return the text to write back.
// False means the settings cannot be used; error may then say why.
using SettingValidator = bool (*)(const QString& key, const QString& defaultValue, QString& value, QString& error);
// Runs after every key was checked.
using SettingsEndCheck = bool (*)(QSettings& settings, QString& error);

// The registry of the viewer's settings keys: each key with its default text
// and validator. The shell fills it at start-up, checks the per-user settings
// once with EnsureSettings, and empties it at exit. GUI thread only.
class KYD_CONTROLCENTER_API KydSettingsRegistry {
public:
    // Keys in plain UTF-16 order, upper case before lower case: the order
    // in which EnsureSettings visits them.
    using DefaultValues = std::map<QString, std::pair<QString, SettingValidator>>;

    // The viewer's 31 keys; known keys keep their first default.
    static void InitDefaultSettingsValues();
    // False, and nothing changed, for a key registered already.
    static bool RegisterSetting(const QString& key, const QString& defaultValue, SettingValidator validator);
    // An empty text for a key that is not registered.
    static QString GetDefaultSettingsValue(const QString& key);
    static const DefaultValues& GetDefaultSettingsValues();
    // The stored text of a key, the default when it is missing. A file edited
    // by hand may hold an unquoted comma, which Qt reads as a list: its parts
    // are joined again, so "columnSeparator=," is the text ",".
    static QString ReadSettingText(const QSettings& settings, const QString& key, const QString& defaultValue);
    // Validates and rewrites every registered key, then runs the end checks.
    // A failing validator stops at its key: the keys after it stay as they
    // were, nothing is synchronised and no end check runs.
    [[nodiscard]] static bool EnsureSettings(QSettings& settings, QString& error);
    // False for a check registered already.
    static bool RegisterEndCheckFunction(SettingsEndCheck check);
    static void ClearSettings();

    // The thread count the core validator and the default core number use;
    // QThread::idealThreadCount unless replaced (null restores it).
    using ThreadCountFunction = int (*)();
    static void SetIdealThreadCountFunction(ThreadCountFunction function);
    static int IdealThreadCount();

    // Validators of the registered keys, and a few no default key uses.
    static bool noOp(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureBool(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureEngine(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureSceneUnit(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureDecimalSeparator(const QString& key, const QString& defaultValue, QString& value,
                                       QString& error);
    static bool ensureStringDelimiter(const QString& key, const QString& defaultValue, QString& value,
                                      QString& error);
    static bool ensureColumnSeparator(const QString& key, const QString& defaultValue, QString& value,
                                      QString& error);
    static bool ensureUInt(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureColor(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureCoreNumber(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureCacheSize(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureLODTrianglesCap(const QString& key, const QString& defaultValue, QString& value,
                                      QString& error);
    static bool ensureMaxCPUMemory3D(const QString& key, const QString& defaultValue, QString& value,
                                     QString& error);
    static bool ensureMaxGPUMemory(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureTesselationMaxFaceSag(const QString& key, const QString& defaultValue, QString& value,
                                            QString& error);
    static bool ensureTesselationMaxFaceLength(const QString& key, const QString& defaultValue, QString& value,
                                               QString& error);
    static bool ensureTesselationMaxFaceAngle(const QString& key, const QString& defaultValue, QString& value,
                                              QString& error);
    static bool ensureSettingsVersion(const QString& key, const QString& defaultValue, QString& value,
                                      QString& error);
    static bool ensureFile(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureDMCacheFolder(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureTmpFolder(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureLogLevel(const QString& key, const QString& defaultValue, QString& value, QString& error);
    static bool ensureSimplificationRAM(const QString& key, const QString& defaultValue, QString& value,
                                        QString& error);
    static bool ensureSimplificationRatios(const QString& key, const QString& defaultValue, QString& value,
                                           QString& error);

private:
    // Backslashes become slashes; one trailing slash goes.
    static void CleanupFolder(QString& path);
    static bool ensureFolder(const QString& defaultValue, QString& value);

    static DefaultValues mDefaultSettingsValues;
    static std::vector<SettingsEndCheck> msCheckFunctions;
    static ThreadCountFunction msIdealThreadCount;
};

} // namespace kyd
