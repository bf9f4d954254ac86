// The desktop entry against the running viewer: every file type the viewer
// opens, as the desktop's MIME database names it, is one the entry offers to
// open with it.

#include "kydIllustrateFixture.h"

#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/KydTrelkContentHandler.h"

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>

#include <algorithm>

namespace kyd::test {
namespace {

using GuiDesktopEntry = IllustrateTest;

QStringList desktopEntryTypes()
{
    QFile file(QStringLiteral(KYD_PROJECT_SOURCE_DIR "/viewer/desktop/3dtrelk.desktop"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return {};
}

TEST_F(GuiDesktopEntry, OffersEveryTypeTheViewerOpens)
{
    const QStringList offered = desktopEntryTypes();
    ASSERT_FALSE(offered.isEmpty());
    KydRegularContentHandler regular(&application());
    KydTrelkContentHandler projects(&application());
    std::vector<QString> formats = regular.getSupportedFormats();
    formats.insert(formats.end(), projects.getSupportedFormats().begin(), projects.getSupportedFormats().end());
    for (const char* expected : {"gltf", "glb", "obj", "wrl", "qor3d"})
        ASSERT_NE(std::find(formats.begin(), formats.end(), QString::fromLatin1(expected)), formats.end())
            << expected << ": the viewer opens it";

    const QMimeDatabase types;
    int named = 0;
    for (const QString& format : formats) {
        QStringList names;
        for (const QMimeType& type : types.mimeTypesForFileName(QStringLiteral("part.") + format))
            if (!type.isDefault())
                names << type.name() << type.aliases();
        // A type the database does not know cannot be offered by name.
        if (names.isEmpty())
            continue;
        ++named;
        bool listed = false;
        for (const QString& name : names)
            listed = listed || offered.contains(name);
        EXPECT_TRUE(listed) << format.toStdString() << ": " << names.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_GE(named, 4) << "the desktop's database names the common model types";
    for (const char* type : {"model/gltf+json", "model/gltf-binary"})
        EXPECT_TRUE(offered.contains(QLatin1String(type))) << type;
}

} // namespace
} // namespace kyd::test
