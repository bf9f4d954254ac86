#include "viewer/shell/PluginManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QResource>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace kyd {

void PluginManager::loadFonts()
{
    const QString folder = QStringLiteral(":/fonts/fonts/");
    for (const QString& entry : QDir(folder).entryList({QStringLiteral("*.otf")})) {
        const QString path = folder + entry;
        // The faces are compiled into the library, whose pages stay for the
        // life of the process: the font database reads them there, only where
        // it looks, rather than from a copy of every face read whole.
        const QResource resource(path);
        const bool inPlace = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression;
        const int id = inPlace ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                     reinterpret_cast<const char*>(resource.data()), int(resource.size())))
                               : QFontDatabase::addApplicationFont(path);
        if (id == -1)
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
