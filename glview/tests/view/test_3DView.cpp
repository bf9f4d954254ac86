#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/view/ox3DView.h"

#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/images/oxImage.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QThread>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtOpenGL/QGLWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsTextItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ox::ox3DView;
using ox::test::oxTestBufferEngine;
using ox::test::oxTestGlViewEngine;

constexpr int kViewSize = 64;

// Single buffering: what a paint left is what the read-back sees.
QGLFormat viewTestFormat()
{
    QGLFormat format;
    format.setDoubleBuffer(false);
    format.setAlpha(true);
    return format;
}

// A shown view of kViewSize pixels whose scene coordinates are its pixels.
std::unique_ptr<ox3DView> makeShownView(bool openGL)
{
    ox::test::oxTestApplication();
    auto view = std::make_unique<ox3DView>();
    view->setFrameShape(QFrame::NoFrame);
    if (openGL)
        view->setOpenGLSupport(true, viewTestFormat());
    view->resize(kViewSize, kViewSize);
    view->show();
    QApplication::processEvents();
    return view;
}

// Paints the view now and reads what its OpenGL viewport holds.
QImage paintAndReadBack(ox3DView& view)
{
    view.viewport()->repaint();
    auto* widget = qobject_cast<QGLWidget*>(view.viewport());
    return widget ? widget->grabFrameBuffer() : QImage();
}

QGraphicsRectItem* addSquare(QGraphicsScene* scene, const QRectF& rect, const QColor& color)
{
    QGraphicsRectItem* item = scene->addRect(rect, QPen(Qt::NoPen), QBrush(color));
    return item;
}

// The view repaints the engine's last frame under its items; it never renders
// a frame of its own.
TEST(GLViewFrame, LastFrameIsTheBackgroundUnderItemsAndARepaintRendersNothing)
{
    auto view = makeShownView(true);
    oxTestGlViewEngine engine;
    view->setEngine(&engine);
    const QColor blue(0, 0, 255);
    addSquare(view->scene(), QRectF(0, 0, 16, 16), blue);

    engine.updateEngine();
    const int draws = engine.mDraws;
    QImage first = paintAndReadBack(*view);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(40, 40).rgb(), engine.mColor.rgb());
    EXPECT_EQ(first.pixelColor(4, 4).rgb(), blue.rgb()) << "items lie over the frame";

    const int restores = engine.mRestores;
    QImage second = paintAndReadBack(*view);
    EXPECT_EQ(engine.mDraws, draws) << "a repaint only shows the last frame";
    EXPECT_GT(engine.mRestores, restores);
    EXPECT_EQ(second.pixelColor(40, 40).rgb(), engine.mColor.rgb());

    engine.setEnabled(false);
    const int restoresWhileOff = engine.mRestores;
    paintAndReadBack(*view);
    EXPECT_EQ(engine.mRestores, restoresWhileOff) << "a disabled engine is not asked for its frame";
    view->setEngine(nullptr);
    EXPECT_EQ(engine.getView(), nullptr);
}

// A paint over no frame yet has the frame computed before the view saves its
// GL state: computed within it, the frame's own save stacks a second one,
// which the driver keeps, megabytes large, for the rest of the session.
TEST(GLViewFrame, TheFrameIsPreparedOutsideTheViewsSavedState)
{
    auto view = makeShownView(true);
    oxTestGlViewEngine engine;
    view->setEngine(&engine);
    paintAndReadBack(*view);
    ASSERT_FALSE(engine.mAttribDepthAtPrepare.empty());
    ASSERT_EQ(engine.mAttribDepthAtPrepare.size(), engine.mAttribDepthAtRestore.size());
    EXPECT_EQ(engine.mAttribDepthAtPrepare.back(), 0);
    EXPECT_EQ(engine.mAttribDepthAtRestore.back(), 1);
    view->setEngine(nullptr);
}

// A frame that changed a part of the view is shown there alone, items over
// that part included; the window keeps the rest of what it showed, and the
// next whole paint shows the frame everywhere.
TEST(GLViewFrame, APartRedrawShowsThatPartAloneAndKeepsTheRestOfTheWindow)
{
    ox::test::oxTestApplication();
    auto view = std::make_unique<ox3DView>();
    view->setFrameShape(QFrame::NoFrame);
    QGLFormat format;
    format.setDoubleBuffer(true);
    view->setOpenGLSupport(true, format);
    view->resize(kViewSize, kViewSize);
    view->show();
    QApplication::processEvents();
    oxTestGlViewEngine engine;
    view->setEngine(&engine);
    const QColor blue(0, 0, 255);
    addSquare(view->scene(), QRectF(12, 36, 4, 4), blue);
    const auto window = [&] {
        QApplication::processEvents();
        return view->viewport()->screen()->grabWindow(view->viewport()->winId()).toImage();
    };
    const QColor before = engine.mColor;
    view->viewport()->repaint();
    ASSERT_EQ(window().pixelColor(40, 40).rgb(), before.rgb());

    engine.mColor = QColor(20, 200, 40);
    // Engine pixels from the bottom left: widget pixels 8..24 across, 40..56 down.
    view->redrawArea(8, 8, 16, 16);
    const QImage part = window();
    ASSERT_FALSE(part.isNull());
    EXPECT_EQ(part.pixelColor(10, 42).rgb(), engine.mColor.rgb()) << "inside the part";
    EXPECT_EQ(part.pixelColor(22, 54).rgb(), engine.mColor.rgb()) << "inside the part";
    EXPECT_EQ(part.pixelColor(13, 37).rgb(), blue.rgb()) << "an item over the part";
    for (const QPoint outside : {QPoint(4, 4), QPoint(30, 45), QPoint(15, 60), QPoint(15, 30)})
        EXPECT_EQ(part.pixelColor(outside).rgb(), before.rgb()) << "outside the part at " << outside.x() << ", "
                                                                << outside.y();

    view->viewport()->repaint();
    const QImage whole = window();
    EXPECT_EQ(whole.pixelColor(4, 4).rgb(), engine.mColor.rgb());
    EXPECT_EQ(whole.pixelColor(30, 45).rgb(), engine.mColor.rgb());
    view->setEngine(nullptr);
}

// The checker tile is the generated resource, painted only while enabled, and
// only then is the frame blended over it.
TEST(GLViewFrame, CheckerBrushIsPaintedAndBlendedOnlyWhileEnabled)
{
    auto view = makeShownView(true);
    oxTestGlViewEngine engine;
    engine.mFill = false;
    view->setEngine(&engine);

    view->setBackgroundBrush(QBrush(Qt::red), true);
    view->setBackgroundBrushEnabled(true);
    QImage checker = paintAndReadBack(*view);
    ASSERT_FALSE(engine.mBlendAtRestore.empty());
    EXPECT_TRUE(engine.mBlendAtRestore.back());
    EXPECT_EQ(checker.pixelColor(2, 2).rgb(), QColor(235, 235, 235).rgb());
    EXPECT_EQ(checker.pixelColor(10, 2).rgb(), QColor(255, 255, 255).rgb());
    EXPECT_EQ(checker.pixelColor(10, 10).rgb(), QColor(235, 235, 235).rgb());

    view->setBackgroundBrush(QBrush(QColor(0, 128, 0)), false);
    QImage plain = paintAndReadBack(*view);
    EXPECT_EQ(plain.pixelColor(10, 2).rgb(), QColor(0, 128, 0).rgb());

    view->setBackgroundBrushEnabled(false);
    engine.mFill = true;
    QImage frame = paintAndReadBack(*view);
    EXPECT_FALSE(engine.mBlendAtRestore.back());
    EXPECT_EQ(frame.pixelColor(10, 2).rgb(), engine.mColor.rgb());
    view->setEngine(nullptr);
}

TEST(GLViewFrame, ScreenShotReadsBackTheFrameAtTheViewSize)
{
    auto view = makeShownView(true);
    ox::oxImage* image = nullptr;
    EXPECT_FALSE(view->screenShot(image)) << "no engine, no picture";
    EXPECT_EQ(image, nullptr);

    oxTestGlViewEngine engine;
    view->setEngine(&engine);
    ASSERT_TRUE(view->screenShot(image));
    std::unique_ptr<ox::oxImage> owned(image);
    ASSERT_EQ(owned->GetBound(0), kViewSize);
    ASSERT_EQ(owned->GetBound(1), kViewSize);
    const unsigned char* centre = owned->GetData() + (size_t(kViewSize / 2) * kViewSize + kViewSize / 2) * 4;
    EXPECT_EQ(centre[0], engine.mColor.red());
    EXPECT_EQ(centre[1], engine.mColor.green());
    EXPECT_EQ(centre[2], engine.mColor.blue());
    view->setEngine(nullptr);
}

TEST(GLViewFrame, ContextVersionIsLoggedAgainstTheRequest)
{
    ox::test::oxTestLogCapture log;
    auto view = makeShownView(false);
    QGLFormat old = viewTestFormat();
    old.setVersion(2, 1);
    view->setOpenGLSupport(true, old);
    EXPECT_EQ(log.count("Create OpenGL context with version "), 1);
    QGLFormat created;
    ASSERT_TRUE(view->getOpenGLFormat(created));

    QGLFormat future = viewTestFormat();
    future.setVersion(9, 9);
    view->setOpenGLSupport(true, future);
    EXPECT_EQ(log.count("Warning /!\\ : OpenGL version requested 9.9 but create "), 1);

    view->setOpenGLSupport(false, future);
    EXPECT_FALSE(view->isOpenGLSupport());
    QGLFormat untouched = old;
    EXPECT_FALSE(view->getOpenGLFormat(untouched));
    EXPECT_EQ(untouched.majorVersion(), 2);
}

// The body of the test below, in a process of its own on Qt's offscreen
// platform: 0 when the view refused OpenGL with a record and painted
// without asking the engine, 1 with the reason on the error stream.
[[noreturn]] void runViewOnAPlatformWithoutOpenGL()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's offscreen platform borrows GLX from an X display when it finds one.
    unsetenv("DISPLAY");
    ox::test::oxTestApplication();
    std::string failures;
    {
        ox::test::oxTestLogCapture log;
        auto view = std::make_unique<ox3DView>();
        view->resize(kViewSize, kViewSize);
        view->setOpenGLSupport(true, viewTestFormat());
        int errors = 0;
        for (const auto& record : log.records())
            if (record.type == ox::oxLogType::CRITICAL && record.text.find("No OpenGL context") != std::string::npos)
                ++errors;
        if (errors != 1)
            failures += "expected one CRITICAL record, got " + std::to_string(errors) + "\n";
        if (log.count("Create OpenGL context with version") != 0)
            failures += "a context was reported as created\n";
        if (view->isOpenGLSupport())
            failures += "OpenGL support was switched on\n";
        QGLFormat untouched;
        if (view->getOpenGLFormat(untouched))
            failures += "a format was reported\n";
        if (qobject_cast<QGLWidget*>(view->viewport()))
            failures += "the viewport is an OpenGL widget\n";
        view->makeCurrent();

        oxTestGlViewEngine engine;
        view->setEngine(&engine);
        view->show();
        QApplication::processEvents();
        const QImage shown = view->grab().toImage();
        if (shown.isNull())
            failures += "nothing was painted\n";
        if (engine.mRestores != 0)
            failures += "the OpenGL engine was asked for its frame\n";
        view->setEngine(nullptr);
    }
    std::fputs(failures.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(failures.empty() ? 0 : 1);
}

// The platform is chosen when the application is made, so the case runs in a
// new process (the parent's application already runs on X).
TEST(GLViewFrame, PlatformWithoutOpenGLLeavesSupportOffWithARecordAndPaintsTheBackground)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runViewOnAPlatformWithoutOpenGL(), ::testing::ExitedWithCode(0), "");
}

// Without OpenGL a software engine hands its pixels to the view's painter.
TEST(GLViewFrame, SoftwareFrameIsDrawnFromTheEngineBuffer)
{
    auto view = makeShownView(false);
    oxTestBufferEngine engine;
    view->setEngine(&engine);
    addSquare(view->scene(), QRectF(0, 0, 16, 16), Qt::blue);
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixelColor(40, 40).rgb(), engine.mColor.rgb());
    EXPECT_EQ(shown.pixelColor(4, 4).rgb(), QColor(Qt::blue).rgb());
    EXPECT_EQ(engine.mDraws, 0);
    view->setEngine(nullptr);

    // An OpenGL engine cannot draw with this painter: it is not asked.
    oxTestGlViewEngine glEngine;
    view->setEngine(&glEngine);
    (void)view->grab();
    EXPECT_EQ(glEngine.mRestores, 0);
    view->setEngine(nullptr);
}

// The draw interval is measured over more than ten paints and half a second;
// only a fresh measurement rewrites the statistics text.
TEST(GLViewFrame, StatisticsTextFollowsMeasurementsOfTheDrawInterval)
{
    // Started before the view, whose stopwatch runs from its construction.
    QElapsedTimer clock;
    clock.start();
    auto view = makeShownView(false);
    oxTestBufferEngine engine;
    view->setEngine(&engine);
    engine.getStatCollector()->setInfoLevel(ox::oxStatisticsCollector::FULL);
    QGraphicsTextItem* text = nullptr;
    for (QGraphicsItem* item : view->scene()->items())
        text = text ? text : dynamic_cast<QGraphicsTextItem*>(item);
    ASSERT_NE(text, nullptr);

    int paints = 0;
    // A loaded machine may map the window late, and repaints of an unmapped
    // window draw nothing: wait for the measurement, not for a fixed time,
    // and let the event loop take the window's mapping when it comes.
    while (view->getElapsedMsBetweenTwoQtDraw() == 0.0f && clock.elapsed() < 60000) {
        QApplication::processEvents();
        view->viewport()->repaint();
        ++paints;
        QThread::msleep(20);
    }
    EXPECT_GT(paints, 10);
    EXPECT_GT(clock.elapsed(), 500);
    EXPECT_GT(view->getElapsedMsBetweenTwoQtDraw(), 0.0f);
    EXPECT_TRUE(text->isVisible());
    const QString shown = text->toPlainText();
    EXPECT_TRUE(shown.contains("QGraphicsScene drawn in : ")) << shown.toStdString();

    engine.getStatCollector()->setInfoLevel(ox::oxStatisticsCollector::NONE);
    view->viewport()->repaint();
    EXPECT_FALSE(text->isVisible());
    view->setEngine(nullptr);
}

TEST(GLViewFrame, ResizeSizesTheEngineAndTheSceneRect)
{
    auto view = makeShownView(false);
    oxTestBufferEngine engine;
    view->setEngine(&engine);
    EXPECT_EQ(engine.getContextSize(), Wm4::Vector2<int>(kViewSize, kViewSize));
    view->resize(120, 70);
    QApplication::processEvents();
    EXPECT_EQ(engine.getContextSize(), Wm4::Vector2<int>(120, 70));
    Wm4::Vector2<int> origin(-1, -1);
    Wm4::Vector2<int> size;
    engine.getViewport(origin, size);
    EXPECT_EQ(origin, Wm4::Vector2<int>(0, 0));
    EXPECT_EQ(size, Wm4::Vector2<int>(120, 70));
    EXPECT_EQ(view->scene()->sceneRect(), QRectF(0, 0, 120, 70));

    QGraphicsScene other;
    QGraphicsScene* own = view->scene();
    view->setScene(&other);
    EXPECT_EQ(view->scene(), own) << "the view keeps its scene";
    view->setEngine(nullptr);
}

// Records what reaches the background event handler; takes keys and drags
// when told to.
class GLViewRecordingFilter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        mTypes.push_back(event->type());
        if (auto* mouse = dynamic_cast<QMouseEvent*>(event))
            mLastPos = mouse->localPos().toPoint();
        if (mAcceptKeys && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            event->accept();
            return true;
        }
        if (mDropAction != Qt::IgnoreAction &&
            (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
            static_cast<QDropEvent*>(event)->setDropAction(mDropAction);
            event->accept();
            return true;
        }
        return false;
    }
    int count(QEvent::Type type) const { return int(std::count(mTypes.begin(), mTypes.end(), type)); }

    std::vector<QEvent::Type> mTypes;
    QPoint mLastPos;
    bool mAcceptKeys = false;
    // IgnoreAction: drags are left alone.
    Qt::DropAction mDropAction = Qt::IgnoreAction;
};

class GLViewInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        mView = makeShownView(false);
        static_cast<QObject*>(mView->getBackgroundEventHandler())->installEventFilter(&mFilter);
    }

    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button)
    {
        // Items are found under the screen position, which must match.
        QMouseEvent event(type, QPointF(pos), QPointF(mView->viewport()->mapToGlobal(pos)), button,
                          button == Qt::NoButton ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(mView->viewport(), &event);
    }

    bool sendKey(QEvent::Type type)
    {
        QKeyEvent event(type, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(mView.get(), &event);
        return event.isAccepted();
    }

    // The acceptance and action of a drag moving over the view, as the view
    // reports them back to Qt.
    std::pair<bool, Qt::DropAction> sendDragMove()
    {
        QMimeData data;
        data.setText("part.obj");
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(mView->viewport(), &enter);
        QDragMoveEvent move(QPoint(22, 22), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(mView->viewport(), &move);
        QDragLeaveEvent leave;
        QApplication::sendEvent(mView->viewport(), &leave);
        return {move.isAccepted(), move.dropAction()};
    }

    std::unique_ptr<ox3DView> mView;
    GLViewRecordingFilter mFilter;
};

TEST_F(GLViewInput, PressNoItemTakesReachesTheHandlerAtViewPosition)
{
    send(QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton);
    EXPECT_EQ(mFilter.count(QEvent::MouseButtonPress), 1);
    EXPECT_EQ(mFilter.mLastPos, QPoint(30, 20));
}

TEST_F(GLViewInput, ItemsOnTopTakeInputFirst)
{
    QGraphicsRectItem* item = addSquare(mView->scene(), QRectF(0, 0, 16, 16), Qt::blue);
    item->setFlag(QGraphicsItem::ItemIsSelectable); // selectable items take presses
    send(QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
    EXPECT_EQ(mFilter.count(QEvent::MouseButtonPress), 0);
    send(QEvent::MouseButtonRelease, QPoint(4, 4), Qt::LeftButton);
    send(QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton);
    EXPECT_EQ(mFilter.count(QEvent::MouseButtonPress), 1);
}

// An embedded widget keeps its presses even when it ignores them; a drag begun
// on the background goes on reaching the handler over it.
TEST_F(GLViewInput, PressOverAProxyWidgetStaysThereAndAMoveIsForwarded)
{
    QGraphicsProxyWidget* proxy = mView->scene()->addWidget(new QWidget);
    proxy->setGeometry(QRectF(32, 32, 20, 20));
    send(QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton);
    EXPECT_EQ(mFilter.count(QEvent::MouseButtonPress), 0);
    send(QEvent::MouseButtonRelease, QPoint(40, 40), Qt::LeftButton);
    send(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    EXPECT_EQ(mFilter.count(QEvent::MouseButtonPress), 1);
    send(QEvent::MouseMove, QPoint(41, 41), Qt::LeftButton);
    EXPECT_EQ(mFilter.count(QEvent::MouseMove), 1);
    EXPECT_EQ(mFilter.mLastPos, QPoint(41, 41));
}

// A layer over the whole view marked to pass through keeps only what its
// widget takes.
TEST_F(GLViewInput, APassThroughProxyLeavesWhatItsWidgetIgnoresToTheView)
{
    QGraphicsProxyWidget* proxy = mView->scene()->addWidget(new QWidget);
    proxy->setGeometry(QRectF(0, 0, 64, 64));
    proxy->setProperty(ox3DView::kPassThroughProperty, true);
    send(QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton);
    EXPECT_EQ(mFilter.count(QEvent::MouseButtonPress), 1);
    send(QEvent::MouseButtonRelease, QPoint(40, 40), Qt::LeftButton);
    EXPECT_EQ(mFilter.count(QEvent::MouseButtonRelease), 1);
}

TEST_F(GLViewInput, KeyCountsAsAcceptedOnlyWhenAFilterTakesIt)
{
    EXPECT_FALSE(sendKey(QEvent::KeyPress));
    EXPECT_EQ(mFilter.count(QEvent::KeyPress), 1);
    mFilter.mAcceptKeys = true;
    EXPECT_TRUE(sendKey(QEvent::KeyPress));
    EXPECT_TRUE(sendKey(QEvent::KeyRelease));
}

TEST_F(GLViewInput, DragIsAcceptedOnlyWhenAFilterTakesItWithTheFilterAction)
{
    EXPECT_FALSE(sendDragMove().first);
    EXPECT_EQ(mFilter.count(QEvent::DragEnter), 1);
    EXPECT_EQ(mFilter.count(QEvent::DragMove), 1);
    EXPECT_EQ(mFilter.count(QEvent::DragLeave), 1);

    // The filter may choose any action the drag allows, not only the proposed one.
    mFilter.mDropAction = Qt::MoveAction;
    const auto [accepted, action] = sendDragMove();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(action, Qt::MoveAction);
}

} // namespace
