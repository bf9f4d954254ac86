#include "viewer/shell/PluginManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace kyd {

void PluginManager::loadFonts()
{
    const QString folder = QStringLiteral(":/fonts/fonts/");
    for (const QString& entry : QDir(folder).entryList({QStringLiteral("*.otf")})) {
        const QString path = folder + entry;
        if (QFontDatabase::addApplicationFont(path) == -1)
            std::printf("Could not load font %s\n", path.toUtf8().constData());
    }
}

void PluginManager::setStylesheet()
{
    QFile sheet(QStringLiteral(":/css/css/illustrate.css"));
    if (!sheet.open(QIODevice::ReadOnly))
        return;
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

} // namespace kyd
