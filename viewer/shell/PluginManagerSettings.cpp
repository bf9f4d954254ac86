#include "viewer/shell/PluginManager.h"

#include "controlcenter/settings/KydSettingsRegistry.h"
#include "viewer/shell/KydViewerFolders.h"

#include "system/oxLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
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
    settings->setIniCodec("UTF-8");
    return settings;
}

QString translationPath(const QString& dataFolder, const QString& code)
{
    return dataFolder + QStringLiteral("resources/languages/3DTrelk_%1.qm").arg(code);
}

} // namespace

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

    mLanguageCode = openIni(mSettingsPath)->value(kLanguageKey, QStringLiteral("en")).toString();
    QString path = translationPath(mDataFolder, mLanguageCode);
    if (!QFile::exists(path)) {
        if (mLanguageCode == QStringLiteral("en"))
            return;
        mLanguageCode = QStringLiteral("en");
        path = translationPath(mDataFolder, mLanguageCode);
        if (!QFile::exists(path))
            return;
    }
    (void)translator.load(path);
    QCoreApplication::installTranslator(&translator);
}

void PluginManager::openUserSettings()
{
    mSettings = openIni(mSettingsPath);
}

bool PluginManager::initSettingsImpl(QString& error)
{
    KydSettingsRegistry::InitDefaultSettingsValues();
    QDir().mkpath(mApplicationDataFolder);
    const bool existed = QFile::exists(mSettingsPath);
    openUserSettings();

    // A file of an old release (or without version) starts again from the
    // language and the registry's defaults.
    if (mSettings->value(kSettingsVersionKey, 0).toInt() <= 0 && existed) {
        mSettings.reset();
        QFile::remove(mSettingsPath);
        openUserSettings();
        mSettings->setValue(kLanguageKey, mLanguageCode);
        mSettings->setValue(kSettingsVersionKey, 1);
        mSettings->sync();
    }
    const QString engine = mSettings->value(kEngineKey).toString();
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
    mSettings->sync();
    const QString backup = mSettingsPath + QStringLiteral(".bak");
    QFile::remove(backup);
    if (!QFile::copy(mSettingsPath, backup))
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "Could not keep the settings file as " << backup.toUtf8().constData();
    for (const auto& [key, entry] : KydSettingsRegistry::GetDefaultSettingsValues()) {
        const QString& defaultValue = entry.first;
        QString value = mSettings->value(key, defaultValue).toString();
        QString refusal;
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
    if (!ok)
        resetRefusedSettings();
    mGlobalSettings = openIni(getGlobalSettingsPath());
    return ok;
}

} // namespace kyd
