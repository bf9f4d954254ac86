#include "kydGuiFixture.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"

#include "glview/testsupport/oxTestGlViewEngine.h"

#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// QtTest's own waiting checks report to a QtTest run, not to this one.
#define EXPECT_SOON(condition) EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 3000)) << #condition

namespace kyd {
namespace {

// A receiver that counts the toast button's clicks.
class ToastReceiver : public QObject {
    Q_OBJECT
public:
    int clicks = 0;
public slots:
    void onClicked() { ++clicks; }
};

class GuiOverlay : public ox::test::oxTestFullStart {
protected:
    void SetUp() override
    {
        mWindow = std::make_unique<MainWidget>(nullptr, &application);
        mWindow->setupGui();
        mWindow->initializeMenus();
        mWindow->resize(900, 700);
        mWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow.get()));
        ASSERT_NE(mWindow->getQmlRoot(), nullptr);
        EXPECT_SOON(mWindow->getQmlRoot()->size() == QSizeF(view()->size()));
    }

    QGraphicsView* view() const { return mWindow->get3DWnd(); }
    QObject* loading() const { return mWindow->getQmlRoot()->property("loading").value<QObject*>(); }
    QObject* toast() const { return mWindow->getQmlRoot()->property("toastMessage").value<QObject*>(); }
    QQuickItem* item(const char* name) const { return mWindow->getQmlRoot()->findChild<QQuickItem*>(name); }
    QString toastState() const { return item("toastBar")->state(); }
    QString toastText() const { return item("messageText")->property("text").toString(); }
    // The centre of an overlay item in the view's coordinates: the overlay
    // lies at the scene's origin, which is the view's.
    QPoint centreOf(const char* name) const
    {
        QQuickItem* target = item(name);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        return view()->mapFromScene(centre);
    }
    // A pointer move as the window system delivers it, without buttons or
    // dragging with the left one.
    void hoverTo(const QPoint& position, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent move(QEvent::MouseMove, position, view()->viewport()->mapToGlobal(position), Qt::NoButton,
                         buttons, Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &move);
        QCoreApplication::processEvents();
    }
    void clickOn(const char* name) { QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centreOf(name)); }
    void push(const QString& text, int durationMs, unsigned priority = 0, const QString& button = QString(),
              QObject* receiver = nullptr, const char* slot = nullptr, bool special = false)
    {
        mWindow->showToastMessage(text, button, receiver, slot, durationMs, priority, special);
    }

    // Before the application: its start would choose the offscreen platform,
    // whose 800 x 600 screen then stays the screen of every later window of
    // the program.
    test::WindowSystem windowSystem;
    test::RecordingApplication application;
    std::unique_ptr<MainWidget> mWindow;
};

TEST_F(GuiOverlay, TheApplicationStatusShowsTheLoadingLayerWithItsText)
{
    struct Case {
        AppStatusType type;
        const char* text;
        bool visible;
        bool cancellable;
    };
    // Cancelling names what it interrupts: a load, or anything else.
    const Case cases[] = {
        {AppStatusLoading, "Loading", true, true},       {AppStatusCancelling, "Interrupting", true, false},
        {AppStatusIdle, "", false, false},               {AppStatusBusy, "Saving", true, true},
        {AppStatusCancelling, "Cancelling", true, false}, {AppStatusExportStep, "Computing", true, true},
        {AppStatusExportState, "", false, false},
    };
    for (const Case& row : cases) {
        mWindow->setProgress(0.5f);
        application.setApplicationStatus(AppStatus(row.type, "step"));
        QCoreApplication::processEvents();
        EXPECT_EQ(loading()->property("text").toString(), QString::fromLatin1(row.text)) << "status " << row.type;
        EXPECT_EQ(loading()->property("visible").toBool(), row.visible) << "status " << row.type;
        EXPECT_EQ(loading()->property("cancellable").toBool(), row.cancellable) << "status " << row.type;
        if (row.visible) {
            EXPECT_EQ(loading()->property("progress").toDouble(), 0.0) << "status " << row.type;
        }
    }
}

TEST_F(GuiOverlay, TheLoadingLayerDarkensTheViewAndItsCancelReachesTheWindow)
{
    mWindow->setLoadingVisible(true, true);
    mWindow->setProgress(0.25f);
    QTest::qWait(300);
    // The right half of the progress frame shows its own light blue over the
    // frame: the overlay is painted into the view.
    QQuickItem* frame = item("progressFrame");
    const QPoint unfilled =
        view()->mapFromScene(frame->mapToScene(QPointF(frame->width() * 0.75, frame->height() / 2)));
    const QColor shown = view()->viewport()->grab().toImage().pixelColor(unfilled);
    EXPECT_NEAR(shown.red(), 0xbc, 8);
    EXPECT_NEAR(shown.green(), 0xdb, 8);
    EXPECT_NEAR(shown.blue(), 0xf8, 8);

    QSignalSpy cancelled(mWindow.get(), &MainWidget::cancelled);
    clickOn("cancelButton");
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(loading()->property("progressState").toString(), "hide");
    EXPECT_EQ(loading()->property("progress").toDouble(), 0.0);

    // Showing the layer again brings the progress frame back.
    mWindow->setLoadingVisible(false, false);
    mWindow->setLoadingVisible(true, true);
    EXPECT_EQ(loading()->property("progressState").toString(), "show");

    // A negative progress sweeps; any value from 0 shows the proportion.
    mWindow->setProgress(-1.0f);
    EXPECT_TRUE(item("indeterminateChunk")->isVisible());
    EXPECT_FALSE(item("progressChunk")->isVisible());
    mWindow->setProgress(0.0f);
    EXPECT_FALSE(item("indeterminateChunk")->isVisible());
    EXPECT_TRUE(item("progressChunk")->isVisible());
}

// The layer and the toast bar over a frame the engine drew: the layer darkens the frame by its alpha (#AA000000)
// rather than hiding or replacing it, its progress frame and the bar keep
// their own colours, and the frame shows again once the layer is gone.
TEST_F(GuiOverlay, TheLayerAndTheToastBarShowTheirColoursOverARenderedFrame)
{
    ox::test::oxTestBufferEngine engine;
    engine.mColor = QColor(90, 180, 240);
    mWindow->get3DWnd()->setEngine(&engine);
    engine.updateEngine();
    const auto shown = [&] {
        QCoreApplication::processEvents();
        return view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
               std::abs(a.blue() - b.blue()) <= 4;
    };
    const QPoint corner(20, 20);
    ASSERT_TRUE(near(shown().pixelColor(corner), engine.mColor))
        << "the frame alone: " << qPrintable(shown().pixelColor(corner).name());

    mWindow->setLoadingVisible(true, true);
    mWindow->setProgress(0.25f);
    QTest::qWait(300);
    QImage picture = shown();
    const QColor dimmed(engine.mColor.red() * 85 / 255, engine.mColor.green() * 85 / 255,
                        engine.mColor.blue() * 85 / 255);
    EXPECT_TRUE(near(picture.pixelColor(corner), dimmed)) << qPrintable(picture.pixelColor(corner).name());
    QQuickItem* frame = item("progressFrame");
    const QPoint unfilled =
        view()->mapFromScene(frame->mapToScene(QPointF(frame->width() * 0.75, frame->height() / 2)));
    EXPECT_TRUE(near(picture.pixelColor(unfilled), QColor(0xbc, 0xdb, 0xf8)))
        << qPrintable(picture.pixelColor(unfilled).name());

    mWindow->setLoadingVisible(false, false);
    push("Loaded", -1);
    EXPECT_SOON(toastState() == QString("show"));
    QTest::qWait(350);
    picture = shown();
    QQuickItem* bar = item("toastBar");
    const QPoint onBar = view()->mapFromScene(bar->mapToScene(QPointF(6, bar->height() / 2)));
    EXPECT_TRUE(near(picture.pixelColor(onBar), QColor(0xee, 0xee, 0xee))) << qPrintable(picture.pixelColor(onBar).name());
    EXPECT_TRUE(near(picture.pixelColor(corner), engine.mColor)) << "no layer left over the frame";
    mWindow->get3DWnd()->setEngine(nullptr);
}

// With nothing to show the layer is not laid over the frames at all: not
// before it showed anything, nor once the loading it showed is hidden again,
// and a toast then brings it without the loading layer's last image. A
// toast, shown or waiting to be recalled from the bottom edge, keeps it.
TEST_F(GuiOverlay, TheLayerIsOverTheViewOnlyWhileItHasSomethingToShow)
{
    ox::test::oxTestBufferEngine engine;
    engine.mColor = QColor(90, 180, 240);
    mWindow->get3DWnd()->setEngine(&engine);
    engine.updateEngine();
    const auto overlaid = [&] {
        for (QGraphicsItem* entry : view()->scene()->items())
            if (auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(entry))
                if (proxy->widget() == mWindow->getQmlRoot()->parent())
                    return proxy->isVisible();
        return false;
    };
    EXPECT_FALSE(overlaid());
    push(QString(), -1);
    mWindow->setLoadingVisible(false, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlaid()) << "a cleared toast or a hidden loading layer shows nothing";

    mWindow->setLoadingVisible(true, true);
    EXPECT_TRUE(overlaid());
    QTest::qWait(300);
    mWindow->setLoadingVisible(false, false);
    EXPECT_SOON(!overlaid());

    // Grabbed before the overlay draws the toast: the corner shows the frame,
    // not the darkened one of the loading layer.
    push("Loaded", -1);
    EXPECT_TRUE(overlaid());
    const QPoint corner(20, 20);
    const QColor first = view()->viewport()->grab().toImage().pixelColor(corner);
    EXPECT_NEAR(first.red(), engine.mColor.red(), 4);
    EXPECT_NEAR(first.green(), engine.mColor.green(), 4);
    EXPECT_NEAR(first.blue(), engine.mColor.blue(), 4);
    EXPECT_SOON(toastState() == QString("show"));
    QTest::qWait(350);
    QQuickItem* bar = item("toastBar");
    const QPoint onBar = view()->mapFromScene(bar->mapToScene(QPointF(6, bar->height() / 2)));
    const QColor shown = view()->viewport()->grab().toImage().pixelColor(onBar);
    EXPECT_NEAR(shown.red(), 0xee, 4);
    EXPECT_NEAR(shown.green(), 0xee, 4);
    EXPECT_NEAR(shown.blue(), 0xee, 4);

    mWindow->setLoadingVisible(true, true);
    QTest::qWait(100);
    mWindow->setLoadingVisible(false, false);
    QTest::qWait(300);
    EXPECT_TRUE(overlaid()) << "the toast left the layer";
    mWindow->get3DWnd()->setEngine(nullptr);
}

// Counts the presses that reach the view's own handling.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

TEST_F(GuiOverlay, AClickOnATransparentPointReachesTheView)
{
    PressCounter counter;
    static_cast<QObject*>(mWindow->get3DWnd()->getBackgroundEventHandler())->installEventFilter(&counter);
    QSignalSpy cancelled(mWindow.get(), &MainWidget::cancelled);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->viewport()->rect().center());
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(cancelled.count(), 0);

    // A toast's bar takes its own clicks.
    push("bar", -1);
    EXPECT_SOON(toastState() == QString("show"));
    QTest::qWait(350);
    clickOn("toastBar");
    EXPECT_EQ(counter.presses, 1);
}

TEST_F(GuiOverlay, FileNamesInTextsStayPlain)
{
    push("a", -1);
    EXPECT_SOON(toastText() == QString("a"));
    const qreal plain = item("messageText")->property("paintedWidth").toReal();
    push("<b>a</b>", -1);
    EXPECT_SOON(toastText() == QString("<b>a</b>"));
    EXPECT_GT(item("messageText")->property("paintedWidth").toReal(), 4 * plain);
}

TEST_F(GuiOverlay, ToastsFollowOneAnotherAndWaitTheirTurn)
{
    push("first", -1);
    EXPECT_SOON(toastState() == QString("show"));
    EXPECT_EQ(toastText(), "first");
    push("second", -1);
    push("third", -1);
    // The first slides away before the second comes in.
    EXPECT_EQ(toastText(), "first");
    EXPECT_SOON(toastText() == QString("second"));
    EXPECT_SOON(toastState() == QString("show"));
    QTest::qWait(400);
    EXPECT_EQ(toastText(), "second");

    // A toast without duration stays until a click on the bar dismisses it.
    clickOn("toastBar");
    EXPECT_SOON(toastText() == QString("third"));
    // An empty message clears the queue and hides the bar.
    push("", 0);
    EXPECT_SOON(toastState() == QString("hidden"));

    // A timed toast hides by itself.
    push("timed", 300);
    EXPECT_SOON(toastState() == QString("show"));
    EXPECT_SOON(toastState() == QString("hidden"));
}

TEST_F(GuiOverlay, PrioritiesProtectAToastAndAStaleButtonCallsNobody)
{
    ToastReceiver first;
    ToastReceiver second;
    push("exported", -1, 1, "Open", &first, SLOT(onClicked()));
    EXPECT_SOON(toastState() == QString("show"));
    // An ordinary toast does not replace the export result.
    push("ordinary", -1, 0, "Undo", &second, SLOT(onClicked()));
    QTest::qWait(400);
    EXPECT_EQ(toastText(), "exported");

    // A toast of the same priority takes over: the first receiver is gone.
    push("again", -1, 1, "Open", &second, SLOT(onClicked()));
    EXPECT_SOON(toastText() == QString("again"));
    EXPECT_SOON(toastState() == QString("show"));
    QTest::qWait(350);
    clickOn("toastButton");
    EXPECT_EQ(first.clicks, 0);
    EXPECT_EQ(second.clicks, 1);

    // An empty message clears whatever the priority and resets it.
    push("kept", -1, 1);
    EXPECT_SOON(toastText() == QString("kept"));
    push("", 0, 0);
    EXPECT_SOON(toastState() == QString("hidden"));
    push("plain", -1, 0);
    EXPECT_SOON(toastText() == QString("plain"));
}

TEST_F(GuiOverlay, TheBlueThemeIsDismissedOnlyByItsButton)
{
    push("blue", -1, 0, "OK", nullptr, nullptr, true);
    EXPECT_SOON(toastState() == QString("show"));
    QTest::qWait(350);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centreOf("toastBar") - QPoint(200, 0));
    QTest::qWait(100);
    EXPECT_EQ(toastState(), "show");
    clickOn("toastButton");
    EXPECT_SOON(toastState() == QString("hidden"));
}

TEST_F(GuiOverlay, ALongMessageScrollsAndItsHandleResizesTheBarWithinBounds)
{
    push(QString("A long message that wraps. ").repeated(30), -1);
    EXPECT_SOON(toastState() == QString("show"));
    EXPECT_SOON(item("scrollView")->isVisible());
    EXPECT_TRUE(item("dragHandle")->isVisible());
    QTest::qWait(350);

    const QPoint handle = centreOf("dragHandle");
    QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, handle);
    hoverTo(handle - QPoint(0, 100), Qt::LeftButton);
    EXPECT_NEAR(item("toastBar")->height(), 164, 1);
    hoverTo(handle + QPoint(0, 100), Qt::LeftButton);
    EXPECT_EQ(item("toastBar")->height(), 64);
    hoverTo(QPoint(handle.x(), 1), Qt::LeftButton);
    EXPECT_LE(item("toastBar")->height(), item("toastLayer")->height());
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, QPoint(handle.x(), 1));

    // A short message returns to the plain form at the bar's own height.
    push("short", -1);
    EXPECT_SOON(toastText() == QString("short"));
    EXPECT_SOON(!item("scrollView")->isVisible());
    EXPECT_EQ(item("toastBar")->height(), 64);
}

TEST_F(GuiOverlay, TheBottomEdgeRecallsAToastThatHidItselfOnly)
{
    push("recall me", 200, 0, "Undo");
    EXPECT_SOON(toastState() == QString("show"));
    EXPECT_SOON(toastState() == QString("hidden"));
    QTest::qWait(400);
    const QPoint edge(view()->viewport()->width() / 2, view()->viewport()->height() - 3);
    hoverTo(edge - QPoint(0, 100));
    hoverTo(edge);
    EXPECT_SOON(toastState() == QString("show"));
    QTest::qWait(350);
    EXPECT_EQ(item("buttonText")->opacity(), 0.0);

    // Dismissed by the user: the edge does nothing.
    clickOn("toastBar");
    EXPECT_SOON(toastState() == QString("hidden"));
    QTest::qWait(400);
    hoverTo(edge - QPoint(0, 100));
    hoverTo(edge);
    QTest::qWait(100);
    EXPECT_EQ(toastState(), "hidden");
}

} // namespace
} // namespace kyd

#include "test_GuiOverlay.moc"
