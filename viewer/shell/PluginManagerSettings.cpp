/*
 * Finds the user's settings file and language, then opens the settings and brings them into a
 * state the registry accepts. loadLanguage must run before initSettings, since it sets the paths
 * and the language code used there. The file's bytes are read into mSettingsAsFound before
 * anything is changed, and both ways of repair, a fresh start or a reset of single keys, make
 * their backup from them.
 */
#include "viewer/shell/PluginManager.h"

#include "controlcenter/settings/KydSettingsRegistry.h"
#include "viewer/shell/KydViewerFolders.h"

#include "system/oxLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtCore/QTranslator>

namespace kyd {

namespace {

const QString kLanguageKey = QStringLiteral("language");
const QString kSettingsVersionKey = QStringLiteral("settingsVersion");
const QString kEngineKey = QStringLiteral("engine");

std::unique_ptr<QSettings> openIni(const QString& path)
{
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Set before the first value is read, so that the file's text is decoded as UTF-8 from the
    // start.
    settings->setIniCodec("UTF-8");
    return settings;
}

void warn(const QByteArray& text)
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr) << text.constData();
}

// The file as the user left it, beside it as "<name>.bak" with the same
// permissions, before the start replaces any of it. An older copy gives way.
void keepBackup(const QString& path, const std::optional<QByteArray>& asFound)
{
    // Empty when the file was missing or could not be read; an earlier backup then stays as it is.
    // A file of zero bytes does get a backup.
    if (!asFound)
        return;
    const QString backup = path + QStringLiteral(".bak");
    // QSaveFile replaces the target at commit, so a failed or short write leaves the older backup
    // whole.
    QSaveFile file(backup);
    if (!file.open(QIODevice::WriteOnly) || file.write(*asFound) != asFound->size() || !file.commit()) {
        warn("Could not keep the settings file as " + backup.toUtf8());
        return;
    }
    QFile::setPermissions(backup, QFile::permissions(path));
}

QString translationPath(const QString& dataFolder, const QString& code)
{
    // No separator is added, so dataFolder must end with a slash.
    return dataFolder + QStringLiteral("resources/languages/3DTrelk_%1.qm").arg(code);
}

} // namespace

// Strips the folder and the last extension: "C:\tools\viewer.2.exe" gives "viewer.2". Without a
// slash, lastIndexOf returns -1 and mid(0) keeps the whole name.
QString PluginManager::getApplicationName(const QString& path)
{
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void PluginManager::loadLanguage(QTranslator& translator)
{
    mApplicationDataFolder = KydViewerFolders::GetUserSettingsFolder();
    mSettingsPath = mApplicationDataFolder + QStringLiteral("/Settings.ini");
    setGlobalSettingsPath(KydViewerFolders::GetAllUsersSettingsPath());

    // mSettings is not open yet, so a temporary object reads this one value and is gone at the end
    // of the statement.
    mLanguageCode = openIni(mSettingsPath)->value(kLanguageKey, QStringLiteral("en")).toString();
    QString path = translationPath(mDataFolder, mLanguageCode);
    // A language without a translation file falls back to "en", and mLanguageCode follows, so a
    // restarted settings file gets "en" too. If that file is missing as well, no translator is
    // installed and the source texts show.
    if (!QFile::exists(path)) {
        if (mLanguageCode == QStringLiteral("en"))
            return;
        mLanguageCode = QStringLiteral("en");
        path = translationPath(mDataFolder, mLanguageCode);
        if (!QFile::exists(path))
            return;
    }
    (void)translator.load(path);
    // Qt keeps just the pointer, so the caller's translator must live as long as it is installed.
    QCoreApplication::installTranslator(&translator);
}

void PluginManager::openUserSettings()
{
    mSettings = openIni(mSettingsPath);
}

bool PluginManager::initSettingsImpl(QString& error)
{
    // The defaults must be in place before EnsureSettings and resetRefusedSettings work with them.
    KydSettingsRegistry::InitDefaultSettingsValues();
    QDir().mkpath(mApplicationDataFolder);
    // Asked before QSettings opens the path, so that a file created by this start is not taken for
    // the user's.
    const bool existed = QFile::exists(mSettingsPath);
    mSettingsAsFound.reset();
    if (existed) {
        QFile file(mSettingsPath);
        if (file.open(QIODevice::ReadOnly))
            mSettingsAsFound = file.readAll();
    }
    openUserSettings();

    // A file of an old release, without a valid version, or no settings text
    // at all (binary, UTF-16) starts again from the language and the
    // registry's defaults; what it held stays readable beside it.
    if (mSettings->value(kSettingsVersionKey, 0).toInt() <= 0 && existed) {
        // QSettings writes pending changes when it is destroyed, so it goes before the file is
        // removed and cannot bring old content back.
        mSettings.reset();
        // Comes before the removal, because the backup takes its permissions from the file at this
        // path.
        keepBackup(mSettingsPath, mSettingsAsFound);
        warn("The settings file " + mSettingsPath.toUtf8() +
             " has no valid settingsVersion: the settings start again from their defaults, the file is kept as " +
             mSettingsPath.toUtf8() + ".bak");
        QFile::remove(mSettingsPath);
        openUserSettings();
        // The language went with the old file; the code that loadLanguage settled on is put back.
        mSettings->setValue(kLanguageKey, mLanguageCode);
        mSettings->setValue(kSettingsVersionKey, 1);
        mSettings->sync();
    }
    const QString engine = mSettings->value(kEngineKey).toString();
    // A missing or unknown engine becomes "deferred" before the registry checks the settings.
    if (engine != QStringLiteral("deferred") && engine != QStringLiteral("software"))
        mSettings->setValue(kEngineKey, QStringLiteral("deferred"));

    if (!KydSettingsRegistry::EnsureSettings(*mSettings, error))
        return false;
    mSettings->sync();
    return true;
}

// Only the keys a validator refuses take their default: window state, ids,
// consents and folders of the user stay. The file as it was is kept beside.
void PluginManager::resetRefusedSettings()
{
    // After a fresh start in the same run this writes the same bytes again, so the backup still
    // holds the user's file and not the new one.
    keepBackup(mSettingsPath, mSettingsAsFound);
    for (const auto& [key, entry] : KydSettingsRegistry::GetDefaultSettingsValues()) {
        const QString& defaultValue = entry.first;
        QString value = KydSettingsRegistry::ReadSettingText(*mSettings, key, defaultValue);
        QString refusal;
        // An entry without a validator is left alone whatever its value.
        if (entry.second && !entry.second(key, defaultValue, value, refusal)) {
            ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
                << "The setting " << key.toUtf8().constData() << " goes back to its default";
            mSettings->setValue(key, defaultValue);
        }
    }
    mSettings->sync();
}

bool PluginManager::initSettings(QString& error)
{
    const bool ok = initSettingsImpl(error);
    // The result stays false even after the repair, so the caller still learns of the refusal
    // through error.
    if (!ok)
        resetRefusedSettings();
    // Opened in both cases, as it does not depend on the user's file.
    mGlobalSettings = openIni(getGlobalSettingsPath());
    return ok;
}

} // namespace kyd
