/*
 * Reads a text file line by line through a UTF-8 stream, dropping empty lines and ending each kept
 * one with a line feed; saving is refused.
 */
#include "drivers/txtdrivers/oxQtTextFileDriver.h"

#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <algorithm>

namespace ox {

bool oxQtTextFileDriver::readTextFile(std::string& text, const std::string& fileName) const
{
    text.clear();
    std::string path = fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    QFile file(QString::fromUtf8(path.data(), int(path.size())));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    // The default codec follows the locale, which may be C.
    stream.setCodec("UTF-8");
    // The body runs once even for an empty file, whose null line counts as empty and adds nothing.
    do {
        const QString line = stream.readLine();
        if (!line.isEmpty()) {
            text += line.toUtf8().toStdString();
            text += '\n';
        }
    } while (!stream.atEnd());
    return true;
}

bool oxQtTextFileDriver::saveTextFile(const std::string&, const std::string&) const
{
    return false;
}

} // namespace ox
