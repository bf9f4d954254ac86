// A second start reaching the running viewer's window: with files or without,
// and while the files still wait for the viewer, the window comes forward.

#include "kydIllustrateFixture.h"

#include "viewer/shell/KydSingleInstance.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <thread>

namespace kyd::test {
namespace {

// Plays a second start against a running viewer: one KydSingleInstance becomes primary and is
// handed to the controller, and another of the same name sends it a message from its own thread.
// The fixture points XDG_RUNTIME_DIR at a temporary folder while a test runs. secondStart keeps
// the event loop going until a spied signal arrives, and the test then checks the window's state
// and, by reading a screen pixel, what lies on top.
class GuiSecondStart : public IllustrateTest {
protected:
    void SetUp() override
    {
        IllustrateTest::SetUp();
        mSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(QDir().mkpath(runtime()));
        // An XDG runtime folder belongs to its user alone, so group and others get no access.
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", mSavedRuntime);
        IllustrateTest::TearDown();
    }
    QString runtime() const { return mFolder.path() + QStringLiteral("/runtime"); }

    // A second start's message, sent from a thread as another process would,
    // while this thread's event loop answers.
    bool secondStart(const QStringList& files, QSignalSpy& until)
    {
        // Written by the sender thread and read only after join, so it needs no lock.
        bool sent = false;
        std::thread sender([&] {
            KydSingleInstance second(QStringLiteral("second-start-test"));
            sent = second.sendMessage(files, 5000);
        });
        QElapsedTimer elapsed;
        elapsed.start();
        // The spy has to be empty on entry: a signal left from before would end the loop at once,
        // and this thread would then block in join without handling events. The limit equals the
        // 5000 ms given to the sender.
        while (until.isEmpty() && elapsed.elapsed() < 5000)
            QTest::qWait(10);
        sender.join();
        return sent;
    }

    QTemporaryDir mFolder;
    QByteArray mSavedRuntime;
};

TEST_F(GuiSecondStart, TheWindowComesForwardWhileTheFilesStillWait)
{
    KydSingleInstance first(QStringLiteral("second-start-test"));
    ASSERT_TRUE(first.tryBecomePrimary());
    controller->setSingleInstance(&first);
    QWidget& window = *application().getMainWidget();
    QSignalSpy contacted(&first, &KydSingleInstance::contacted);
    QSignalSpy delivered(&first, &KydSingleInstance::messageReceived);
    struct Row {
        const char* name;
        QStringList files;
    };
    const Row rows[] = {
        {"without files", {}},
        {"with files", {QStringLiteral("/m/part.stp")}},
    };
    for (const Row& row : rows) {
        window.showMinimized();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window.isMinimized()) << "case " << row.name;
        contacted.clear();
        EXPECT_TRUE(secondStart(row.files, contacted)) << "case " << row.name;
        ASSERT_EQ(contacted.count(), 1) << "case " << row.name;
        EXPECT_FALSE(window.isMinimized()) << "case " << row.name;
        EXPECT_TRUE(window.isVisible()) << "case " << row.name;
    }
    EXPECT_TRUE(delivered.isEmpty()) << "the files wait for the command line to be handled";

    // A question that waits for the user stays over the window: the screen
    // shows its colour where both lie.
    QDialog question(&window);
    question.setModal(true);
    question.setStyleSheet(QStringLiteral("QDialog { background: rgb(255, 0, 0); }"));
    question.resize(200, 150);
    // Half of 200 by 150 is (100, 75), which puts the question over the middle of the window, so
    // the pixel read below lies in both.
    question.move(window.geometry().center() - QPoint(100, 75));
    question.show();
    const QPoint middle = question.geometry().center();
    // Whether the screen shows the question there within two seconds.
    const auto questionOnTop = [middle](bool wanted) {
        QElapsedTimer elapsed;
        elapsed.start();
        do {
            QTest::qWait(20);
            const QRgb shown =
                QGuiApplication::primaryScreen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixel(0, 0);
            // With wanted false this waits for the red to go, so the same loop serves both
            // directions.
            if ((shown == qRgb(255, 0, 0)) == wanted)
                return true;
        } while (elapsed.elapsed() < 2000);
        return false;
    };
    ASSERT_TRUE(questionOnTop(true));
    window.raise();
    ASSERT_TRUE(questionOnTop(false)) << "the window raised over its question, as a plain raise leaves it";
    contacted.clear();
    EXPECT_TRUE(secondStart({}, contacted));
    EXPECT_TRUE(questionOnTop(true)) << "the question comes forward with the window";
    question.hide();
    // The controller lets go of first here, because first is a local that ends with this test.
    controller->setSingleInstance(nullptr);
}

} // namespace
} // namespace kyd::test
