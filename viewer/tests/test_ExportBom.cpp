// The bill-of-materials export: the exact bytes of the CSV file, the same
// cells read back by another reader, and the failure of a file that cannot
// be written.

#include "kydExportFixture.h"

#include "viewer/export/ExportModuleBom.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>

namespace kyd::test {
namespace {

// Exports a bill of materials from a small scene and checks what it leaves on disk and in the GUI.
// SetUp builds the manager on the scene's application and stores a separator and three columns in
// the export settings; a test adds components, calls exportTo on the module fetched from that
// manager, then reads the file back or looks at the last GUI entry. A test that wants other
// columns has to replace the settings before it exports.
class ExportBom : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        manager = std::make_unique<ExportAndPreviewManager>(&scene.application());
        IllustrateExportSettings::BOMExportSettings bom;
        bom.separator = QStringLiteral(";");
        // No component here has a property "Missing", so that column shows a header over empty
        // cells.
        bom.columns = QStringList{"Name", "Note", "Missing"};
        scene.application().grabIllustrateExportSettings().setBOMExportSettings(bom);
    }
    void TearDown() override { manager.reset(); }

    ExportModuleBom& module()
    {
        // The cast is unchecked and rests on BomModule naming a module of exactly this type.
        return *static_cast<ExportModuleBom*>(manager->getModule(ExportAndPreviewManager::BomModule));
    }
    oxDMComponentId component(const char* name, const char* note)
    {
        return scene.addComponent({{"Name", ox::oxVariant(name)}, {"Note", ox::oxVariant(note)}});
    }
    static QByteArray read(const QString& file)
    {
        QFile in(file);
        // A file that cannot be opened reads as empty, which fails against the expected bytes
        // because they start with a byte order mark.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Declared before the manager, which keeps the address of its application, so it is destroyed
    // after it.
    ExportScene scene;
    std::unique_ptr<ExportAndPreviewManager> manager;
    QTemporaryDir folder;
};

TEST_F(ExportBom, FileBytesAreExactAndAnotherReaderGetsTheSameCells)
{
    // Each cell tries one quoting rule: "a;b" holds the separator and is quoted, the quotes of
    // "M6" are doubled, "x,y" stays bare since a comma separates nothing here, and a line break is
    // kept inside quotes.
    component("Bolt", "a;b");
    component("Nut \"M6\"", "x,y");
    component("Line", "two\r\nlines");
    const oxDMComponentId hidden = component("Hidden", "no");
    ASSERT_TRUE(scene.database().setComponentHidden(hidden, true));
    // Neither of these two has a value for a chosen column, yet the expected text ends in a single
    // row of empty cells, ";;", without a line end.
    scene.addComponent();
    scene.addComponent({{"Other", ox::oxVariant(3)}});

    const QString chosen = folder.filePath("parts.txt");
    module().exportTo(chosen, QString());
    // The suffix is replaced: parts.txt is chosen, parts.csv is written.
    const QString written = folder.filePath("parts.csv");
    EXPECT_FALSE(QFile::exists(chosen));
    const QByteArray expected = QByteArray("\xEF\xBB\xBF", 3) + "Name;Note;Missing\r\n"
                                                                "Bolt;\"a;b\";\r\n"
                                                                "\"Nut \"\"M6\"\"\";x,y;\r\n"
                                                                "Line;\"two\r\nlines\";\r\n"
                                                                ";;";
    EXPECT_EQ(read(written), expected);
    ASSERT_FALSE(scene.gui().entries.empty());
    EXPECT_EQ(scene.gui().entries.back().text, QStringLiteral("Export successful"));
    EXPECT_EQ(manager->getLastExportPath(), chosen) << "the toast keeps the chosen name";

    QProcess python;
    // utf-8-sig drops the byte order mark, which would otherwise stick to "Name", and the empty
    // newline keeps the \r\n inside the third part's cell.
    python.start(QStringLiteral("python3"),
                 {"-c",
                  "import csv, json, sys\n"
                  "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
                  "print(json.dumps(rows))\n",
                  written});
    ASSERT_TRUE(python.waitForFinished(10000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    const QJsonArray expectedRows = QJsonDocument::fromJson(R"([["Name","Note","Missing"],["Bolt","a;b",""],)"
                                                            R"(["Nut \"M6\"","x,y",""],["Line","two\r\nlines",""],)"
                                                            R"(["","",""]])")
                                        .array();
    EXPECT_EQ(rows, expectedRows);
}

TEST_F(ExportBom, NoColumnsGiveOnlyTheByteOrderMark)
{
    // A fresh settings object drops the columns of SetUp, so the component below gives neither
    // header nor row.
    IllustrateExportSettings::BOMExportSettings bom;
    bom.separator = QStringLiteral(";,");
    scene.application().grabIllustrateExportSettings().setBOMExportSettings(bom);
    component("Bolt", "a");
    module().exportTo(folder.filePath("empty.csv"), QString());
    EXPECT_EQ(read(folder.filePath("empty.csv")), QByteArray("\xEF\xBB\xBF", 3));
}

TEST_F(ExportBom, AFileThatCannotBeWrittenIsAFailedExport)
{
    // A plain file takes the place of the folder, so the path cannot be opened whatever rights the
    // user has.
    QFile blocker(folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    component("Bolt", "a");
    module().exportTo(folder.filePath("not-a-folder/parts.csv"), QString());
    ASSERT_FALSE(scene.gui().entries.empty());
    EXPECT_EQ(scene.gui().entries.back().text, QStringLiteral("Export to parts.csv failed: the folder %1 does not exist")
                                                   .arg(folder.filePath("not-a-folder")))
        << "the file and why";
}

} // namespace
} // namespace kyd::test
