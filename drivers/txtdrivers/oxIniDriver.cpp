#include "drivers/txtdrivers/oxIniDriver.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QTextCodec>

#include <iostream>

namespace ox {

namespace {

bool claimed(const std::string& extension)
{
    return extension == "ini" || extension == "fx";
}

QString qtName(const std::string& fileName)
{
    return QString::fromUtf8(fileName.data(), int(fileName.size()));
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Qt 5 reads the section and key names of an INI file as Latin-1 (its own
// files escape other characters); names a person wrote in UTF-8 are taken
// back as UTF-8 when their bytes are UTF-8.
std::string nameText(const QString& name)
{
    bool wide = false;
    for (const QChar c : name) {
        if (c.unicode() > 0xFF)
            return utf8(name);
        wide = wide || c.unicode() >= 0x80;
    }
    if (!wide)
        return utf8(name);
    const QByteArray bytes = name.toLatin1();
    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 ? utf8(decoded) : utf8(name);
}

// Qt reads an unquoted value holding commas as a list; the file's text is
// what callers expect.
std::string valueText(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return utf8(value.toStringList().join(QLatin1Char(',')));
    return utf8(value.toString());
}

} // namespace

oxIniDriver::HandleRequestResult oxIniDriver::canLoad(const std::string& extension, const oxVariantMapImpl&) const
{
    return claimed(extension) ? PREFERRED : CANNOT_HANDLE;
}

oxIniDriver::HandleRequestResult oxIniDriver::canSave(const std::string& extension, const oxVariantMapImpl&) const
{
    return claimed(extension) ? PREFERRED : CANNOT_HANDLE;
}

bool oxIniDriver::readIniFile(oxIniSections& sections, const std::string& fileName) const
{
    const QString name = qtName(fileName);
    // Qt's settings read an unreadable file as an empty one.
    if (QFileInfo::exists(name)) {
        QFile probe(name);
        if (!probe.open(QIODevice::ReadOnly))
            return false;
    }
    QSettings settings(name, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        const std::string section = nameText(group);
        auto [entry, inserted] = sections.emplace(section, std::map<std::string, std::string>());
        if (!inserted) {
            std::cout << "Error when reading ini file (duplicate found) " << fileName << "[" << section << "]\n";
            settings.endGroup();
            continue;
        }
        for (const QString& key : settings.childKeys()) {
            const std::string keyText = nameText(key);
            if (!entry->second.emplace(keyText, valueText(settings.value(key))).second) {
                std::cout << "Error when reading ini file (duplicate found) " << fileName << "[" << section << "] "
                          << keyText << "\n";
                sections.erase(entry);
                break;
            }
        }
        settings.endGroup();
    }
    return true;
}

bool oxIniDriver::saveIniFile(const oxIniSections& sections, const std::string& fileName) const
{
    const QString name = qtName(fileName);
    // Qt's settings would merge with what the file holds: keys dropped from
    // sections must not survive.
    if (QFileInfo::exists(name) && !QFile::remove(name))
        return false;
    QSettings settings(name, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    for (const auto& [section, keys] : sections) {
        settings.beginGroup(qtName(section));
        for (const auto& [key, value] : keys)
            settings.setValue(qtName(key), qtName(value));
        settings.endGroup();
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace ox
