/*
 * Redirects four environment variables into a temporary folder and opens user.ini there;
 * destruction restores the environment.
 */
#include "controlcenter/testsupport/kydTestSettingsFolder.h"

#include <QtCore/QDir>

namespace kyd::test {

TestSettingsFolder::TestSettingsFolder()
{
    const struct {
        const char* name;
        const char* folder;
    } variables[] = {{"TEMP", "tmp"}, {"XDG_DATA_HOME", "data"}, {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}};
    for (const auto& variable : variables) {
        // Presence is saved separately because qgetenv gives an empty array both for an unset and
        // for an empty variable.
        mSaved.push_back({variable.name, qgetenv(variable.name), qEnvironmentVariableIsSet(variable.name)});
        const QString folder = mFolder.filePath(QString::fromLatin1(variable.folder));
        QDir().mkpath(folder);
        qputenv(variable.name, folder.toUtf8());
    }
    reload();
}

TestSettingsFolder::~TestSettingsFolder()
{
    // QSettings writes pending changes when destroyed, so it goes while the folder still exists.
    mSettings.reset();
    for (const SavedVariable& variable : mSaved) {
        if (variable.set)
            qputenv(variable.name.constData(), variable.value);
        else
            qunsetenv(variable.name.constData());
    }
}

void TestSettingsFolder::reload()
{
    // The old object outlives the construction of its successor, so its changes are written out
    // first.
    if (mSettings)
        mSettings->sync();
    mSettings = std::make_unique<QSettings>(path(QStringLiteral("user.ini")), QSettings::IniFormat);
}

} // namespace kyd::test
