#include "kydShellFixture.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QResource>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include <cstdlib>
#include <map>
#include <set>

namespace kyd::test {
namespace {

using ShellLook = ShellTest;

QString sheetText()
{
    QFile sheet(":/css/css/illustrate.css");
    return sheet.open(QIODevice::ReadOnly) ? QString::fromUtf8(sheet.readAll()) : QString();
}

TEST_F(ShellLook, LanguageSettingChoosesItsTranslation)
{
    writeFile(userSettingsPath(), "[General]\nsettingsVersion=1\nlanguage=de\n");
    application().setDataFolder(KYD_VIEWER_TEST_DATA_DIR);
    ASSERT_TRUE(startToSettings());

    EXPECT_EQ(application().getLanguageCode(), QStringLiteral("de"));
    EXPECT_EQ(QCoreApplication::translate("Logs", "Start createModel"), QStringLiteral("Modellaufbau beginnt"));
}

// One family registers, and each weight the sheet asks for gets its own face.
TEST_F(ShellLook, FontsRegisterOneFamilyWithEveryWeight)
{
    application().loadFonts();

    // Application fonts are numbered from 0 in the order they were added;
    // the system may hold its own Inter faces, which do not count here.
    std::set<QString> families;
    int files = 0;
    for (int id = 0; id < 256; ++id) {
        const QStringList added = QFontDatabase::applicationFontFamilies(id);
        files += added.isEmpty() ? 0 : 1;
        for (const QString& family : added)
            families.insert(family);
    }
    EXPECT_EQ(files, 14);
    // Compressed, a face would be copied whole into memory to be unpacked
    // rather than read where the library holds it.
    for (const QString& entry : QDir(QStringLiteral(":/fonts/fonts/")).entryList({QStringLiteral("*.otf")}))
        EXPECT_EQ(QResource(QStringLiteral(":/fonts/fonts/") + entry).compressionAlgorithm(), QResource::NoCompression)
            << entry.toStdString();
    EXPECT_EQ(families, std::set<QString>{"Inter"}) << QStringList(families.begin(), families.end()).join(", ").toStdString();

    const struct {
        const char* name;
        int weight;
        const char* style;
    } faces[] = {{"Light", QFont::Light, "Light"},
                 {"plain", QFont::Normal, "Regular"},
                 {"Medium", QFont::Medium, "Medium"},
                 {"Semibold", QFont::DemiBold, "Semi Bold"}};
    for (const auto& face : faces) {
        QFont font("Inter");
        font.setWeight(face.weight);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), "Inter") << "face " << face.name;
        EXPECT_EQ(info.styleName().remove(' '), QString(face.style).remove(' ')) << "face " << face.name;
    }
}

TEST_F(ShellLook, EveryFamilyOfTheSheetResolvesToInter)
{
    application().loadFonts();
    const QString sheet = sheetText();
    ASSERT_FALSE(sheet.isEmpty());

    const QRegularExpression family("font-family:\\s*\"?([^\";]+)\"?;");
    int declarations = 0;
    for (auto match = family.globalMatch(sheet); match.hasNext(); ++declarations) {
        const QString name = match.next().captured(1);
        EXPECT_EQ(QFontInfo(QFont(name)).family(), "Inter") << "family " << name.toStdString();
    }
    EXPECT_GT(declarations, 0);

    // Every numeric weight lands on the face it stands for (Qt reads N as N / 8).
    const std::map<int, QString> faces = {{400, "Regular"}, {456, "Medium"}, {504, "SemiBold"}};
    const QRegularExpression weight("font-weight:\\s*([0-9]+);");
    for (auto match = weight.globalMatch(sheet); match.hasNext();) {
        const int value = match.next().captured(1).toInt();
        ASSERT_EQ(faces.count(value), 1u) << "weight " << value << " is not one of the faces";
        QFont font("Inter");
        font.setWeight(value / 8);
        EXPECT_EQ(QFontInfo(font).styleName().remove(' '), faces.at(value)) << "weight " << value;
    }
}

// A picture the sheet names but the resources lack is drawn as nothing, with
// no warning: check boxes without a box, combo boxes without an arrow.
TEST_F(ShellLook, EveryPictureTheSheetNamesIsInTheResources)
{
    const QString sheet = sheetText();
    ASSERT_FALSE(sheet.isEmpty());
    const QRegularExpression picture("url\\(\"?(:/[^\")]+)\"?\\)");
    std::set<QString> named;
    for (auto match = picture.globalMatch(sheet); match.hasNext();)
        named.insert(match.next().captured(1));
    EXPECT_GT(named.size(), 10u);
    for (const QString& path : named)
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
}

// Pictures named in code are found only when the code runs (a context menu,
// a tree row), and a missing one is drawn as nothing. Every resource picture
// the viewer's and kernel's sources name must be in the running program's
// resources. (The view library's own set goes when the library stops,
// which an earlier case of this program may have done.)
TEST_F(ShellLook, EveryPictureTheSourcesNameIsInTheResources)
{
    const char* testdata = std::getenv("OX_TESTDATA_DIR");
    ASSERT_NE(testdata, nullptr);
    const QDir root = QFileInfo(QString::fromLocal8Bit(testdata)).dir();
    const QRegularExpression picture(QStringLiteral("\"(:/[^\"%]+\\.png)\""));
    std::set<QString> named;
    for (const char* folder : {"viewer", "kernel"}) {
        QDirIterator files(root.filePath(QString::fromLatin1(folder)), {"*.cpp", "*.h", "*.ui", "*.qml"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QStringLiteral("/tests/")) || path.contains(QStringLiteral("/bench/")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = picture.globalMatch(text); match.hasNext();)
                named.insert(match.next().captured(1));
        }
    }
    EXPECT_GT(named.size(), 20u);
    for (const QString& path : named)
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
}

// A Medium rule of the sheet reaches a widget as the Medium face, not the
// Semibold one that a CSS weight of 500 gives under Qt's conversion.
TEST_F(ShellLook, SheetAppliesWithoutWarningAndGivesMediumFace)
{
    application().loadFonts();
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                                const QString& text) {
        if (type != QtDebugMsg)
            warnings << text;
    });
    application().setStylesheet();

    QWidget window;
    auto* medium = new QLabel("medium", &window);
    medium->setProperty("class", "textMedium");
    auto* plain = new QLabel("plain", &window);
    auto* outlined = new QPushButton("outlined", &window);
    outlined->setProperty("class", "outlinedButton");
    new QCheckBox("check", &window);
    new QComboBox(&window);
    new QLineEdit(&window);
    new QSpinBox(&window);
    new QScrollBar(&window);
    new QTabWidget(&window);
    QMenu menu(&window);
    menu.addAction("item");
    window.ensurePolished();
    for (QWidget* child : window.findChildren<QWidget*>())
        child->ensurePolished();
    menu.ensurePolished();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(QFontInfo(plain->font()).family(), "Inter");
    EXPECT_EQ(QFontInfo(plain->font()).styleName(), "Regular");
    EXPECT_EQ(QFontInfo(medium->font()).styleName(), "Medium");
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace kyd::test
