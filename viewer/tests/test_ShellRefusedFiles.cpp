// Every reader's refusal of a damaged file reaches the box with its reason:
// a box that only names the file leaves the user to guess whether the file,
// the format or the viewer is at fault.

#include "kydViewerTestApp.h"

#include "viewer/shell/KydRegularContentHandler.h"
#include "viewer/shell/ViewerApp.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <algorithm>
#include <random>

namespace kyd::test {
namespace {

class ShellRefusedFiles : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        viewer.getSettings().setValue("Formats/UseOxCoreFormats", true);
        handler = std::make_unique<KydRegularContentHandler>(&viewer);
        ASSERT_TRUE(viewer.registerContentHandler(handler.get()));
    }
    void TearDown() override
    {
        viewer.unregisterContentHandler(handler.get());
        handler.reset();
        ViewerTest::TearDown();
    }

    // The box's entries for one file loaded alone, as (title, text); none
    // when no handler takes the file (taken is then false).
    std::vector<std::pair<std::string, std::string>> load(const QString& path)
    {
        viewer.gui().entries.clear();
        taken = viewer.loadScenes({path}, true, oxDMComponentId::null);
        if (!taken)
            return {};
        QElapsedTimer waited;
        waited.start();
        while (handler->isRunning() && waited.elapsed() < 30000) {
            viewer.onFrameUpdate();
            QThread::msleep(2);
        }
        EXPECT_FALSE(handler->isRunning()) << "the run did not end";
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& shown : viewer.gui().entries)
            entries.emplace_back(shown.title.toStdString(), shown.text.toStdString());
        return entries;
    }

    std::unique_ptr<KydRegularContentHandler> handler;
    bool taken = false;
};

QByteArray randomBytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(int(count), '\0');
    for (char& byte : bytes)
        byte = char(generator() & 0xFF);
    return bytes;
}

TEST_F(ShellRefusedFiles, EveryReadersRefusalNamesItsReason)
{
    // Streams the viewer writes, cut short: a count that runs past the end.
    ox::oxPointer<ox::oxNode> scene(new ox::oxNode);
    scene->SetName("assembly");
    for (const char* name : {"a", "b"}) {
        ox::oxPointer<ox::oxGeometry> part = ox::test::makeBoxGeometry({1, 1, 1});
        part->SetName(name);
        scene->attachChild(part.get());
    }
    const auto halfOf = [&](const char* extension) {
        const QString whole = mFolders.path(QStringLiteral("whole.") + extension);
        EXPECT_TRUE(ox::oxIoManager::edit().editMeshManager().saveMesh(
            ox::oxPointer<ox::oxObject>(scene.get()), whole.toStdString(), nullptr, ox::oxVariantMapImpl(), false));
        QFile stream(whole);
        EXPECT_TRUE(stream.open(QIODevice::ReadOnly));
        const QByteArray bytes = stream.readAll();
        return bytes.left(bytes.size() / 2);
    };

    struct Row {
        std::string name;
        QString file;
        QByteArray bytes;
        const char* told; // a reason known to be given, or null
        bool noise = false; // no format's file: it must be refused
    };
    std::vector<Row> rows{
        {"a truncated stream", "cut.veb", halfOf("veb"), "count beyond the end of the data"},
        {"a truncated compressed stream", "cut.vez", halfOf("vez"), nullptr},
        {"random bytes as VRML", "noise.wrl", randomBytes(5000, 0), "does not start with a #VRML header", true},
    };
    // Every extension a reader of the registry takes, as random bytes.
    unsigned seed = 1;
    for (const std::string& extension : ox::oxIoManager::get().getMeshManager().getLoadExtensions())
        rows.push_back({"random bytes as ." + extension, QString::fromStdString("noise" + std::to_string(seed) + "." +
                                                                                extension),
                        randomBytes(5000, seed++), nullptr, true});

    QDir().mkpath(mFolders.path("models"));
    int refusals = 0;
    for (const Row& row : rows) {
        const QString path = mFolders.path("models/" + row.file);
        writeFile(path, row.bytes);
        const uint32_t instancesBefore = viewer.getDMManager()->getNbInstances();
        const auto entries = load(path);
        if (row.noise) {
            EXPECT_EQ(viewer.getDMManager()->getNbInstances(), instancesBefore) << "case " << row.name;
            // The box tells the reason, not the file's bytes line by line.
            EXPECT_LE(entries.size(), 8u) << "case " << row.name;
            for (const auto& [title, text] : entries) {
                const QString shown = QString::fromStdString(text);
                EXPECT_LE(shown.size(), 300) << "case " << row.name << ": " << text;
                const bool printable = std::all_of(shown.begin(), shown.end(), [](QChar c) {
                    return c.isPrint() && c != QChar::ReplacementCharacter;
                });
                EXPECT_TRUE(printable) << "case " << row.name << ": " << text;
            }
        }
        const std::string suffix = " (" + QFileInfo(path).completeBaseName().toStdString() + ")";
        bool refused = false;
        std::string reasons;
        for (const auto& [title, text] : entries) {
            refused = refused || title == "Failed Load Files";
            if (title == "Loading Logs" && text.size() > suffix.size() &&
                text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
                reasons += text + "\n";
            EXPECT_EQ(text.find("An unknown error occurred"), std::string::npos) << "case " << row.name;
        }
        // A kind the open paths do not offer is left alone, which is no load either.
        if (row.told || (row.noise && taken))
            EXPECT_TRUE(refused) << "case " << row.name;
        if (!refused)
            continue;
        ++refusals;
        EXPECT_FALSE(reasons.empty()) << "case " << row.name << ": the box only names the file";
        if (row.told)
            EXPECT_NE(reasons.find(row.told), std::string::npos) << "case " << row.name << ": " << reasons;
    }
    EXPECT_GE(refusals, 10) << "the readers were not reached";
}

} // namespace
} // namespace kyd::test
