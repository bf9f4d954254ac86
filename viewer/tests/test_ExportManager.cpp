// The export and preview manager with modules that record what they are
// asked, a file chooser that answers as a user would, and the real export
// settings panel as the source of the tab signals.

#include "kydExportFixture.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"

#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace kyd::test {
namespace {

class FakeExportModule : public ExportAndPreviewManager::ExportModule {
public:
    FakeExportModule(ExportAndPreviewManager& manager, QStringList filters, std::vector<std::string>& journal,
                     std::string name)
        : ExportModule(manager.getApplication(), &manager),
          mFilters(std::move(filters)),
          mJournal(journal),
          mName(std::move(name))
    {}
    void activate() override { mJournal.push_back(mName + " activate"); }
    void deactivate() override { mJournal.push_back(mName + " deactivate"); }
    void startPreview() override { mJournal.push_back(mName + " preview"); }
    void applySettings() override { mJournal.push_back(mName + " apply"); }
    void exportTo(const QString& file, const QString& filter) override
    {
        mJournal.push_back(mName + " export " + file.toStdString() + " " + filter.toStdString());
    }
    QStringList getFileFilters() const override { return mFilters; }

private:
    QStringList mFilters;
    std::vector<std::string>& mJournal;
    std::string mName;
};

class ExportManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_unique<ExportAndPreviewManager>(&scene.application());
        // The vector module in image mode offers PNG too.
        const QStringList filters[] = {{"All Images (*.jpg *.png *.tiff)", "JPG(*.jpg)", "PNG(*.png)", "TIFF(*.tiff)"},
                                       {"SVG (*.svg)", "PNG(*.png)"},
                                       {"Comma-separated value CSV (*.csv)"},
                                       {"glTF2 binary (*.glb)"}};
        const char* names[] = {"img", "vec", "bom", "3d"};
        for (int i = 0; i < 4; ++i)
            manager->setModule(i, std::make_unique<FakeExportModule>(*manager, filters[i], journal, names[i]));
        manager->setFileNameChooser(
            [this](QWidget*, const QString& title, const QString& start, const QString& offered, QString* selected) {
                asked.push_back({title, start, offered, selected ? *selected : QString()});
                if (selected)
                    *selected = answerFilter;
                return answerFile;
            });
    }
    void TearDown() override { manager.reset(); }

    QSettings& settings() { return scene.application().getSettings(); }
    void setStatus(AppStatusType type, const char* text)
    {
        scene.application().setApplicationStatus(AppStatus(type, text));
    }

    struct Question {
        QString title;
        QString folder;
        QString filters;
        QString preselected;
    };

    ExportScene scene;
    std::unique_ptr<ExportAndPreviewManager> manager;
    std::vector<std::string> journal;
    std::vector<Question> asked;
    QString answerFile;
    QString answerFilter;
};

TEST_F(ExportManager, AllModulesOfferTheirFiltersInTableOrderAndTheLastHolderExports)
{
    answerFile = QStringLiteral("/tmp/shots/view.png");
    answerFilter = QStringLiteral("PNG(*.png)");
    manager->requestExport(false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Save as"));
    EXPECT_EQ(asked[0].filters, QStringLiteral("All Images (*.jpg *.png *.tiff);;JPG(*.jpg);;PNG(*.png);;TIFF(*.tiff);;"
                                               "SVG (*.svg);;PNG(*.png);;Comma-separated value CSV (*.csv);;"
                                               "glTF2 binary (*.glb)"));
    EXPECT_EQ(journal, (std::vector<std::string>{"vec activate", "vec export /tmp/shots/view.png PNG(*.png)"}))
        << "the vector module, last to offer PNG, is borrowed and exports";
    EXPECT_EQ(settings().value("folders/lastexportfolder").toString(), QStringLiteral("/tmp/shots"));
    EXPECT_EQ(settings().value("folders/lastexportextension-1").toString(), QStringLiteral("png"));

    // The borrowed module is let go when the application is plain again.
    journal.clear();
    setStatus(AppStatusBusy, "Export3D");
    setStatus(AppStatusIdle, "");
    EXPECT_EQ(journal, (std::vector<std::string>{"vec deactivate"})) << "no module is active: only the borrowed one";
    journal.clear();
    setStatus(AppStatusBusy, "Export3D");
    setStatus(AppStatusIdle, "");
    EXPECT_TRUE(journal.empty()) << "released once";
}

TEST_F(ExportManager, RememberedExtensionPreselectsItsLastFilterPerKeySuffix)
{
    settings().setValue("folders/lastexportextension-1", "png");
    answerFile = QStringLiteral("/tmp/plain");
    answerFilter = QStringLiteral("glTF2 binary (*.glb)");
    manager->requestExport(false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].preselected, QStringLiteral("PNG(*.png)"));
    EXPECT_EQ(settings().value("folders/lastexportextension-1").toString(), QString()) << "no suffix clears it";
    manager->requestExport(false);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].preselected, QString());

    // The active tab keeps its own key.
    manager->setActiveModule(ExportAndPreviewManager::BomModule);
    settings().setValue("folders/lastexportextension2", "csv");
    answerFile = QStringLiteral("/tmp/parts.txt");
    answerFilter = QStringLiteral("Comma-separated value CSV (*.csv)");
    manager->requestExport(true);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].filters, QStringLiteral("Comma-separated value CSV (*.csv)"));
    EXPECT_EQ(asked[2].preselected, QStringLiteral("Comma-separated value CSV (*.csv)"));
    EXPECT_EQ(settings().value("folders/lastexportextension2").toString(), QStringLiteral("txt"));
    EXPECT_EQ(journal.back(), "bom export /tmp/parts.txt Comma-separated value CSV (*.csv)");
}

TEST_F(ExportManager, WithoutActiveModuleNothingIsOfferedAndNothingExports)
{
    answerFile = QStringLiteral("/tmp/anything.png");
    answerFilter = QStringLiteral("PNG(*.png)");
    manager->requestExport(true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filters, QString());
    EXPECT_TRUE(journal.empty());

    answerFile.clear();
    manager->setActiveModule(ExportAndPreviewManager::ImageModule);
    journal.clear();
    manager->requestExport(true);
    EXPECT_TRUE(journal.empty()) << "a cancelled dialog ends the flow";
}

TEST_F(ExportManager, PanelSignalsDriveTheModulesAndASecondPanelIsIgnored)
{
    KydExportSettingsPanel first(false, &scene.application(), settings());
    KydExportSettingsPanel second(false, &scene.application(), settings());
    manager->setExportSettingsPanel(&first);
    manager->setExportSettingsPanel(&second);

    emit second.activeTabChanged(3);
    EXPECT_EQ(manager->getActiveModuleIndex(), -1) << "the second panel has no connection";
    emit first.activeTabChanged(3);
    emit first.previewToggled(true);
    emit first.previewToggled(false);
    emit first.activeTabChanged(0);
    EXPECT_EQ(journal, (std::vector<std::string>{"3d activate", "3d preview", "3d deactivate", "3d activate",
                                                 "3d deactivate", "img activate"}));

    // A burst of changes settles into one update.
    journal.clear();
    emit first.stateChanged();
    QTest::qWait(200);
    emit first.stateChanged();
    QTest::qWait(ExportAndPreviewManager::kSettingsDelayMs + 250);
    EXPECT_EQ(journal, (std::vector<std::string>{"img apply"}));

    // Disabling leaves the tab; enabling takes the panel's tab again.
    journal.clear();
    manager->setEnabled(false);
    manager->setEnabled(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"img deactivate", "img activate"}));
}

TEST_F(ExportManager, BannersAndToastsFollowTheEventTable)
{
    const auto slot = [](const char* signature) { return QString::fromLatin1(signature); };
    const struct {
        const char* name;
        AppStatusType type;
        const char* text;
        const char* toast;
    } previews[] = {{"geometry", AppStatusExportState, "Export3D", "PREVIEW GEOMETRIC EXPORT"},
                    {"image", AppStatusExportState, "IMG", "PREVIEW IMAGE EXPORT"},
                    {"vector", AppStatusExportState, "VEC", "PREVIEW VECTORIAL EXPORT"},
                    {"unknown preview", AppStatusExportState, "export3d", nullptr},
                    {"busy", AppStatusBusy, "Export3D", nullptr}};
    std::vector<ToastGUI::Entry>& toasts = scene.gui().entries;
    for (const auto& row : previews) {
        toasts.clear();
        setStatus(row.type, row.text);
        if (!row.toast) {
            EXPECT_TRUE(toasts.empty()) << "case " << row.name;
        } else {
            ASSERT_EQ(toasts.size(), 1u) << "case " << row.name;
            EXPECT_EQ(toasts[0].text, QString::fromLatin1(row.toast)) << "case " << row.name;
            EXPECT_EQ(toasts[0].button, QStringLiteral("CLOSE"));
            EXPECT_EQ(toasts[0].receiver, manager.get());
            EXPECT_EQ(toasts[0].slot, slot(SLOT(closePreviewMode())));
            EXPECT_EQ(toasts[0].duration, -1);
            EXPECT_EQ(toasts[0].priority, 0u);
            EXPECT_TRUE(toasts[0].theme);
        }
        toasts.clear();
        setStatus(AppStatusIdle, "");
        const bool fromPreview = row.type == AppStatusExportState;
        ASSERT_EQ(toasts.size(), fromPreview ? 1u : 0u) << "case " << row.name;
        if (fromPreview) {
            EXPECT_EQ(toasts[0].text, QString()) << "the banner is cleared";
            EXPECT_EQ(toasts[0].duration, 2500);
            EXPECT_EQ(toasts[0].priority, 0u);
            EXPECT_FALSE(toasts[0].theme);
        }
    }

    // The preview's close button ends it.
    setStatus(AppStatusExportState, "IMG");
    manager->closePreviewMode();
    EXPECT_EQ(scene.application().getApplicationStatus(), AppStatus());

    toasts.clear();
    manager->exportFinished(true, QStringLiteral("/tmp/out.glb"));
    manager->exportFinished(false, QStringLiteral("/tmp/bad.glb"));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].text, QStringLiteral("Export successful"));
    EXPECT_EQ(toasts[0].button, QStringLiteral("OPEN FILE LOCATION"));
    EXPECT_EQ(toasts[0].receiver, manager.get());
    EXPECT_EQ(toasts[0].slot, slot(SLOT(onOpenLastExport())));
    EXPECT_EQ(toasts[0].duration, 3500);
    EXPECT_EQ(toasts[0].priority, 1u);
    EXPECT_FALSE(toasts[0].theme);
    EXPECT_EQ(toasts[1].text, QStringLiteral("Your export procedure has failed"));
    EXPECT_EQ(toasts[1].button, QString());
    EXPECT_EQ(toasts[1].receiver, nullptr);
    EXPECT_EQ(toasts[1].duration, 3500);
    EXPECT_EQ(toasts[1].priority, 1u);
    EXPECT_EQ(manager->getLastExportPath(), QStringLiteral("/tmp/bad.glb")) << "overwritten either way";

    // A disabled manager shows no banner.
    manager->setEnabled(false);
    toasts.clear();
    setStatus(AppStatusExportState, "IMG");
    EXPECT_TRUE(toasts.empty());
}

// The desktop's file manager, as a service that records its calls.
class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList calls;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { calls << "ShowItems " + uris.join(','); }
    void ShowFolders(const QStringList& uris, const QString&) { calls << "ShowFolders " + uris.join(','); }
};

TEST_F(ExportManager, OpenFileLocationAsksTheFileManagerService)
{
    // A bus of this test's own, as dbus-run-session would give.
    QProcess daemon;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000))
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(daemon.waitForReadyRead(5000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    RecordingFileManager service;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    QTemporaryDir folder;
    const QString file = folder.filePath("part; rm -rf ~.glb");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.close();
    manager->exportFinished(true, file);
    manager->setFileRevealer(&ExportAndPreviewManager::RevealInFileManager);
    manager->onOpenLastExport();
    ASSERT_TRUE(QFile::remove(file));
    manager->onOpenLastExport();
    EXPECT_EQ(service.calls, (QStringList{"ShowItems " + QUrl::fromLocalFile(file).toString(),
                                          "ShowFolders " + QUrl::fromLocalFile(folder.path()).toString()}));
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
    if (daemon.state() != QProcess::NotRunning) {
        daemon.kill();
        daemon.waitForFinished(3000);
    }
}

} // namespace
} // namespace kyd::test

#include "test_ExportManager.moc"
