// The open dialog and the exports of the viewer started in this process as
// the program starts it, with its own export manager and the engine drawing:
// the formats the open dialog offers, the files an export writes under the
// name a user typed, and what a failed export tells.

#include "kydBoxAnswerer.h"
#include "kydGuiFixture.h"
#include "kydShellFixture.h"

#include "viewer/export/ExportAndPreviewManager.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/ViewerApp.h"

#include "controlcenter/panels/KydUserPrompts.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/document/kydProject.h"
#include "kernel/loading/kydCADLoaderPlugin.h"

#include "system/oxSystemUtils.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>
#include <QtWidgets/QUndoStack>

#include <memory>

namespace kyd::test {
namespace {

// Keeps the open dialog's filter and answers it as cancelled.
class FilterPrompts : public KydUserPrompts {
public:
    QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString& filter, bool) override
    {
        filters << filter;
        return {};
    }
    QStringList filters;
};

class GuiFilesAndExports : public WindowSystem, public ShellTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startToSettings());
        PluginManager& app = application();
        ASSERT_TRUE(app.createModel(ox::oxSystemUtils::GetProgramBinPath()));
        ASSERT_TRUE(app.initializeRenderer());
        controller = std::make_unique<ViewerApp>(&app);
        ASSERT_TRUE(app.createGui());
        ASSERT_TRUE(app.initialize3DView());
        ASSERT_TRUE(app.initialize3dEngine());
        controller->createActions();
        controller->createWorkflows();
        app.initializeGui();
        if (kydCADLoaderPlugin* plugin = app.getCADLoaderPlugin())
            (void)plugin->initializePlugin();
        app.showMainWidget();
        controller->onEndParseCommandLine(false);
        controller->startApplication();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        KydUserPrompts::Install(nullptr);
        if (controller) {
            controller->getUndoStack()->clear();
            controller->stopApplication();
            finish();
        }
        controller.reset();
    }

    ExportAndPreviewManager* exports()
    {
        return dynamic_cast<ExportAndPreviewManager*>(controller->getExportManager());
    }
    bool idleWithin(int milliseconds)
    {
        return QTest::qWaitFor([this] { return application().getApplicationStatus() == AppStatus(); },
                               milliseconds);
    }
    // A plate named by an object line, as common exporters write it: every
    // face loads, so no box opens.
    bool loadPlate()
    {
        const QString path = folder.filePath("plate.obj");
        writeFile(path, "o Plate\nv 0 0 0\nv 40 0 0\nv 40 0 30\nv 0 0 30\nf 1 2 3 4\n");
        BoxAnswerer boxes{QString()};
        const bool loaded = application().loadScenes({path}, true, oxDMComponentId::null) && idleWithin(30000) &&
                            !application().getDMManager()->isEmpty();
        EXPECT_EQ(boxes.count(), 0) << "the object line is no error";
        return loaded;
    }
    QString toastText()
    {
        QObject* root = application().getMainWidget()->getQmlRoot();
        QQuickItem* text = root ? root->findChild<QQuickItem*>(QStringLiteral("messageText")) : nullptr;
        return text ? text->property("text").toString() : QString();
    }
    // Exports through the Save-as flow of every module, the dialog answered
    // with the name and the filter given, and waits for the toast.
    QString exportAs(const QString& typed, const QString& filter)
    {
        exports()->setFileNameChooser(
            [typed, filter](QWidget*, const QString&, const QString&, const QString& offered, QString* selected) {
                EXPECT_TRUE(offered.split(QStringLiteral(";;")).contains(filter)) << filter.toStdString();
                *selected = filter;
                return typed;
            });
        // The last toast of a load or export stays in the overlay's text.
        QObject* root = application().getMainWidget()->getQmlRoot();
        if (QQuickItem* text = root ? root->findChild<QQuickItem*>(QStringLiteral("messageText")) : nullptr)
            text->setProperty("text", QString());
        exports()->requestExport(false);
        (void)QTest::qWaitFor([this] { return !toastText().isEmpty(); }, 30000);
        (void)idleWithin(10000);
        return toastText();
    }

    std::unique_ptr<ViewerApp> controller;
    QTemporaryDir folder;
};

TEST_F(GuiFilesAndExports, TheOpenDialogOffersEveryExtensionOfTheReadersHereAndNoOther)
{
    FilterPrompts prompts;
    KydUserPrompts::Install(&prompts);
    application().editProject()->setModified(false);
    kydAction* open = application().getActionManager()->getActionByName(QStringLiteral("Open"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_EQ(prompts.filters.size(), 1);
    const QStringList filters = prompts.filters[0].split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    for (const char* offered : {"STEP AP 203/214 (*.step *.stp )", "IGES (*.iges *.igs )", "OBJ (*.obj )",
                                "Autodesk FBX (*.fbx )", "glTF 2 (*.gltf )"})
        EXPECT_TRUE(filters.contains(QString::fromLatin1(offered))) << offered << " in " << prompts.filters[0].toStdString();
    // No reader of this build takes these.
    for (const char* never : {"*.jt ", "*.sat ", "*.catpart ", "*.CATPART ", "*.x_t ", "*.prt ", "*.ipt ", "*.sldprt "})
        EXPECT_FALSE(prompts.filters[0].contains(QString::fromLatin1(never))) << never;
}

// The writer is chosen by the file's extension: a name typed without one
// takes the chosen filter's, and the file is written in that format.
TEST_F(GuiFilesAndExports, ExportsOfNamesTypedWithoutExtensionWriteTheChosenFormat)
{
    ASSERT_TRUE(loadPlate());

    EXPECT_EQ(exportAs(folder.filePath("noext_stl"), QStringLiteral("STL binary (*.stl)")),
              QStringLiteral("Export successful"));
    QFile stl(folder.filePath("noext_stl.stl"));
    ASSERT_TRUE(stl.open(QIODevice::ReadOnly));
    const QByteArray written = stl.readAll();
    ASSERT_GE(written.size(), 84);
    const uint32_t triangles = uint32_t(uchar(written[80])) | uint32_t(uchar(written[81])) << 8 |
                               uint32_t(uchar(written[82])) << 16 | uint32_t(uchar(written[83])) << 24;
    EXPECT_EQ(triangles, 2u) << "the plate's two triangles";
    EXPECT_FALSE(QFile::exists(folder.filePath("noext_stl")));

    // A last dot that begins no extension a writer takes is part of the name.
    EXPECT_EQ(exportAs(folder.filePath("model_v1.5"), QStringLiteral("STL binary (*.stl)")),
              QStringLiteral("Export successful"));
    EXPECT_GE(QFileInfo(folder.filePath("model_v1.5.stl")).size(), 84);

    EXPECT_EQ(exportAs(folder.filePath("shot1"), QStringLiteral("PNG(*.png)")), QStringLiteral("Export successful"));
    const QImage picture(folder.filePath("shot1.png"), "PNG");
    EXPECT_FALSE(picture.isNull()) << "a PNG picture under the completed name";
    EXPECT_FALSE(QFile::exists(folder.filePath("shot1")));
}

TEST_F(GuiFilesAndExports, AFailedExportNamesTheFileAndWhy)
{
    ASSERT_TRUE(loadPlate());
    // Not even the superuser writes there.
    EXPECT_EQ(exportAs(QStringLiteral("/sys/kernel/part"), QStringLiteral("STL binary (*.stl)")),
              QStringLiteral("Export to part.stl failed: the folder /sys/kernel cannot be written to"));
}

// An empty scene has nothing a writer could put in the file.
TEST_F(GuiFilesAndExports, AnExportOfAnEmptySceneSaysThereIsNoModelAndWritesNothing)
{
    ASSERT_TRUE(application().getDMManager()->isEmpty());
    EXPECT_EQ(exportAs(folder.filePath("empty"), QStringLiteral("STL binary (*.stl)")),
              QStringLiteral("Export to empty.stl failed: there is no model to export"));
    EXPECT_FALSE(QFile::exists(folder.filePath("empty.stl")));
}

} // namespace
} // namespace kyd::test
