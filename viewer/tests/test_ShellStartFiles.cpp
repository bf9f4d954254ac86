// A start on files that no reader takes, with the splash's own time: the
// refusal is shown once the window takes input, the user answers it as any
// box, and the viewer goes on with an empty scene.

#include "kydLaunchFixture.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/model/oxDMManager.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

namespace kyd::test {
namespace {

// ---- the child side -------------------------------------------------------

TEST(ShellStartFilesChild, Run)
{
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the launch tests";
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager& app) {
        // Every box is answered with a click on its first button, as a user
        // does: a box that takes no input stays, and the start with it.
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [&app] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->property("kydTestSeen").toBool())
                return;
            dialog->setProperty("kydTestSeen", true);
            QStringList texts;
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts << shownText(*label);
            for (const QTextEdit* list : dialog->findChildren<QTextEdit*>())
                texts << list->toPlainText();
            childReport(QStringLiteral("box"), texts.join(QLatin1Char('|')));
            childReport(QStringLiteral("boxEnabled"), QString::number(dialog->isEnabled()));
            childReport(QStringLiteral("boxOverSplash"), QString::number(app.isSplashScreenRunning()));
            QTimer::singleShot(100, dialog, [dialog] {
                for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                    if (button->isVisible()) {
                        QTest::mouseClick(button, Qt::LeftButton);
                        return;
                    }
            });
        });
        poll->start(50);
    };
    hooks.beforeEventLoop = [](PluginManager& app, ViewerApp&) {
        // Once the box was answered: what the viewer goes on with.
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [&app, poll] {
            MainWidget* window = app.getMainWidget();
            if (QApplication::activeModalWidget() || !window->isEnabled() || app.getApplicationStatus() != AppStatus())
                return;
            poll->stop();
            childReport(QStringLiteral("splashAfter"), QString::number(app.isSplashScreenRunning()));
            childReport(QStringLiteral("emptyScene"), QString::number(app.getDMManager()->isEmpty()));
            window->closeWidget();
        });
        poll->start(100);
    };
    setStartupHooks(hooks);
    launchAndExit();
}

// ---- the parent side ------------------------------------------------------

class ShellLaunchTestStartFiles : public ShellLaunchTest {};

TEST_F(ShellLaunchTestStartFiles, FilesThatNoReaderTakesAreToldOnceTheWindowTakesInputAndTheViewerGoesOn)
{
    QStringList files;
    for (const char* name : {"duck.zae", "notes.xyz"}) {
        const QString path = mFolders.path(QStringLiteral("model/") + QString::fromLatin1(name));
        writeFile(path, "not a model");
        files << path;
    }
    // Time for the splash's two seconds, a frozen start's box and no more.
    const ChildRun run = runChild({}, files, QString(), 45000 * kChildSlowdown,
                                  QStringLiteral("ShellStartFilesChild.Run"));
    EXPECT_EQ(run.exitCode, 0) << run.all();
    ASSERT_EQ(run.values.count(QStringLiteral("box")), 1) << run.all();
    const QString box = run.value("box");
    for (const QString& file : files)
        EXPECT_TRUE(box.contains(file)) << file.toStdString() << ": " << run.all();
    EXPECT_EQ(run.value("boxEnabled"), "1");
    EXPECT_EQ(run.value("boxOverSplash"), "0");
    EXPECT_EQ(run.value("splashAfter"), "0");
    EXPECT_EQ(run.value("emptyScene"), "1");
}

} // namespace
} // namespace kyd::test
