// 3DTrelkQorSettings: makes the viewer's per-user settings usable before the
// first start, with the values the viewer itself starts from. Keys that are
// already valid stay as they are.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/3DTrelkQorX64");
    if (!QDir().mkpath(folder))
        return 1;
    QSettings settings(folder + QStringLiteral("/Settings.ini"), QSettings::IniFormat);
    bool numeric = false;
    const QString version = settings.value(QStringLiteral("settingsVersion")).toString();
    const qlonglong number = version.toLongLong(&numeric);
    if (!numeric || number <= 0 || version.trimmed() != version || version.startsWith(QLatin1Char('+')))
        settings.setValue(QStringLiteral("settingsVersion"), 1);
    const QString engine = settings.value(QStringLiteral("engine")).toString();
    if (engine != QLatin1String("software") && engine != QLatin1String("deferred"))
        settings.setValue(QStringLiteral("engine"), QStringLiteral("deferred"));
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}
