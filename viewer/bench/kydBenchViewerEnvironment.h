#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

namespace kyd::bench {

// Fresh private XDG folders under folder, as scripts/run-viewer.sh gives
// `make run`, with the settings of a viewer that has run before: a first
// start's welcome would wait for a click before the command line's files
// load. The version keeps the file from being taken for a broken one, and a
// killed run sends nothing. moreSettings is appended to that file; the
// driver's shader cache is the one named.
inline QProcessEnvironment viewerEnvironment(const QString& folder, const QString& driverCache,
                                             const QByteArray& moreSettings = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const char* names[][2] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_CONFIG_DIRS", "config-dirs"},
                              {"XDG_DATA_HOME", "data"},     {"XDG_CACHE_HOME", "cache"},
                              {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"},
                              {"TMPDIR", "tmp"}};
    for (const auto& [name, sub] : names) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        environment.insert(QLatin1String(name), path);
    }
    QFile::setPermissions(folder + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(folder + QStringLiteral("/config/3DTrelkQorX64"));
    QFile settings(folder + QStringLiteral("/config/3DTrelkQorX64/Settings.ini"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nsettingsVersion=1\nfirstlaunch=1\n\n[Privacy]\nsendreport=false\n" + moreSettings);
    environment.remove(QStringLiteral("TEMP"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), driverCache);
    return environment;
}

} // namespace kyd::bench
