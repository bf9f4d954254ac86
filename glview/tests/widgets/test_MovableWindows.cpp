/*
 * Sends mouse events to a movable window and to a resizable one and checks the geometry that
 * results. The movable object's tests share a fixture with a frameless window, whose header button
 * is the anchor that receives the events. The resizable widget is tested first for which grips its
 * areas enable, then inside a shown dialog by dragging the left grip. Event positions are local to
 * the receiving widget, which itself moves with the window, so the order of moves matters.
 */
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"
#include "glview/widgets/oxMovableObject.h"
#include "glview/widgets/oxResizableDialog.h"
#include "glview/widgets/oxResizableWidget.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

using ox::test::SendMouse;

// A frameless window with a title bar button as the anchor of a movable object.
class GLMovableObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::test::oxTestApplication();
        // Without a frame, pos() and geometry() name the same corner, which lets the tests compare
        // both with one rectangle.
        mWindow = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        mWindow->setGeometry(kStart);
        mHeader = new QPushButton(QStringLiteral("title"), mWindow.get());
        mHeader->setGeometry(0, 0, 300, 30);
        mMovable = new ox::oxMovableObject(mWindow.get());
        mMovable->setAnchorObject(mHeader, mWindow.get());
        ASSERT_TRUE(ox::test::ShowAndWait(mWindow.get()));
        // The expected positions are all derived from kStart, so a window that was placed
        // elsewhere ends the test here instead of failing later checks.
        ASSERT_EQ(mWindow->pos(), kStart.topLeft());
    }

    void doubleClick()
    {
        // A double click reaches a widget as press, release, double click, release. The whole
        // sequence is sent so that the movable object also sees the first press, which could begin
        // a drag.
        SendMouse(mHeader, QEvent::MouseButtonPress, QPoint(10, 10));
        SendMouse(mHeader, QEvent::MouseButtonRelease, QPoint(10, 10));
        SendMouse(mHeader, QEvent::MouseButtonDblClick, QPoint(10, 10));
        SendMouse(mHeader, QEvent::MouseButtonRelease, QPoint(10, 10));
    }

    const QRect kStart{120, 140, 300, 200};
    std::unique_ptr<QWidget> mWindow;
    QPushButton* mHeader = nullptr;
    ox::oxMovableObject* mMovable = nullptr;
};

TEST_F(GLMovableObject, DragsInStepsOfTheDragDistanceAndLeavesTheAnchorItsClicks)
{
    const int distance = QApplication::startDragDistance();
    QSignalSpy clicked(mHeader, &QPushButton::clicked);
    SendMouse(mHeader, QEvent::MouseButtonPress, QPoint(10, 10));
    SendMouse(mHeader, QEvent::MouseMove, QPoint(10 + distance - 1, 10));
    EXPECT_EQ(mWindow->pos(), kStart.topLeft()) << "shorter than the drag distance";
    // Once the threshold is reached, the window moves by the full way from the press and not just
    // by the excess. With a distance of 10 the pointer goes from (10, 10) to (20, 12) and the
    // window by (10, 2).
    SendMouse(mHeader, QEvent::MouseMove, QPoint(10 + distance, 12));
    EXPECT_EQ(mWindow->pos(), kStart.topLeft() + QPoint(distance, 2));
    // The header has moved along with the window, so local (10, 10) is still inside the button and
    // the release completes a click.
    SendMouse(mHeader, QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1) << "the filter consumes nothing";

    SendMouse(mHeader, QEvent::MouseMove, QPoint(60, 60));
    EXPECT_EQ(mWindow->pos(), kStart.topLeft() + QPoint(distance, 2)) << "released: no drag";
    SendMouse(mHeader, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton);
    SendMouse(mHeader, QEvent::MouseMove, QPoint(60, 60));
    EXPECT_EQ(mWindow->pos(), kStart.topLeft() + QPoint(distance, 2)) << "the right button never drags";
}

TEST_F(GLMovableObject, DoubleClickMaximisesAndRestoresSignallingEachChangeOnce)
{
    QSignalSpy changes(mMovable, &ox::oxMovableObject::maximizeStateChanged);
    const QRect area = mWindow->screen()->availableGeometry();

    doubleClick();
    EXPECT_TRUE(mMovable->isMaximized());
    EXPECT_EQ(QRect(mWindow->pos(), mWindow->size()), area);
    // The normal rectangle must be the one from before the window grew, as the second double click
    // restores from it.
    EXPECT_EQ(mMovable->getUnMaximizedRect(), kStart);
    SendMouse(mHeader, QEvent::MouseButtonPress, QPoint(10, 10));
    SendMouse(mHeader, QEvent::MouseMove, QPoint(80, 80));
    SendMouse(mHeader, QEvent::MouseButtonRelease, QPoint(80, 80));
    EXPECT_EQ(mWindow->pos(), area.topLeft()) << "a maximised window does not drag";
    // Already maximised, so this call must not signal; likewise showNormal further down on a
    // window that is already normal. The count of 2 covers both.
    mMovable->showMaximized();

    doubleClick();
    EXPECT_FALSE(mMovable->isMaximized());
    EXPECT_EQ(QRect(mWindow->pos(), mWindow->size()), kStart);
    mMovable->showNormal();

    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());

    struct Switch {
        const char* name;
        bool expand;
        bool allowResize;
    };
    // Each row turns off one switch and leaves the other on, which shows that either alone is
    // enough to stop the double click.
    for (const Switch& row : {Switch{"expand off", false, true}, Switch{"resize off", true, false}}) {
        mMovable->setExpandOnDlbClick(row.expand);
        mMovable->setAllowResize(row.allowResize);
        doubleClick();
        EXPECT_FALSE(mMovable->isMaximized()) << "case " << row.name;
    }
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(GLMovableObject, RestoredStateComesBackOnShowNormal)
{
    const QRect saved(200, 220, 320, 240);
    // The window is maximised at once while the saved rectangle is only remembered; it is applied
    // by showNormal. With false, as further down, the rectangle is applied directly.
    mMovable->restoreState(saved, true);
    EXPECT_TRUE(mMovable->isMaximized());
    EXPECT_EQ(mMovable->getUnMaximizedRect(), saved);
    mMovable->showNormal();
    EXPECT_EQ(QRect(mWindow->pos(), mWindow->size()), saved);

    const QRect other(90, 80, 260, 190);
    mMovable->restoreState(other, false);
    EXPECT_FALSE(mMovable->isMaximized());
    EXPECT_EQ(QRect(mWindow->pos(), mWindow->size()), other);
    EXPECT_EQ(mMovable->getUnMaximizedRect(), mWindow->geometry());
}

std::set<std::string> enabledGrips(const ox::oxResizableWidget& widget)
{
    std::set<std::string> names;
    for (const char* name : {"topleft", "top", "topright", "right", "bottomright", "bottom", "bottomleft", "left"}) {
        const auto* grip = widget.findChild<QWidget*>(QString::fromLatin1(name));
        // A grip that can't be found counts as disabled, so a renamed grip shows up as a missing
        // name in the comparison.
        if (grip && grip->isEnabled())
            names.insert(name);
    }
    return names;
}

TEST(GLResizableWidget, ResizableAreasEnableTheGripsWhoseEdgesAreAllGiven)
{
    ox::test::oxTestApplication();
    ox::oxResizableWidget widget;
    EXPECT_EQ(enabledGrips(widget).size(), 8u);
    struct Row {
        const char* name;
        Qt::DockWidgetAreas areas;
        std::set<std::string> enabled;
    };
    // A corner needs both of its edges. Left and top enable topleft, but not topright, which lacks
    // the right edge, nor bottomleft, which lacks the bottom.
    const Row rows[] = {
        {"left and top", Qt::LeftDockWidgetArea | Qt::TopDockWidgetArea, {"left", "top", "topleft"}},
        {"right and bottom", Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea, {"right", "bottom", "bottomright"}},
        {"left only", Qt::LeftDockWidgetArea, {"left"}},
        {"none", Qt::NoDockWidgetArea, {}},
        {"all", Qt::AllDockWidgetAreas,
         {"topleft", "top", "topright", "right", "bottomright", "bottom", "bottomleft", "left"}},
    };
    for (const Row& row : rows) {
        widget.setResizableAreas(row.areas);
        EXPECT_EQ(enabledGrips(widget), row.enabled) << "case " << row.name;
    }

    widget.setResizableAreas(Qt::LeftDockWidgetArea);
    auto* top = widget.findChild<QWidget*>(QStringLiteral("top"));
    auto* left = widget.findChild<QWidget*>(QStringLiteral("left"));
    // The filter is called directly, because its return value is what matters here: true means the
    // press was consumed, false that it goes on to the grip.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(widget.eventFilter(top, &press)) << "a disabled grip handles nothing";
    EXPECT_TRUE(widget.eventFilter(left, &press));
}

TEST(GLResizableWidget, LeftGripStopsAtTheMinimumSizeAndWaitsForThePointer)
{
    ox::test::oxTestApplication();
    ox::oxResizableDialog dialog;
    auto* content = new QWidget;
    // This minimum is what should stop the drag. It reaches the resizable widget through the
    // layout, which the check of at least 200 below confirms.
    content->setMinimumSize(200, 100);
    auto* layout = new QVBoxLayout(dialog.getCentralWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    dialog.setGeometry(300, 200, 400, 300);
    ASSERT_TRUE(ox::test::ShowAndWait(&dialog));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("oxResizableDialog"));

    auto* resizable = dialog.findChild<ox::oxResizableWidget*>();
    auto* grip = dialog.findChild<QWidget*>(QStringLiteral("left"));
    const int minimum = resizable->minimumSizeHint().width();
    ASSERT_GE(minimum, 200);
    // Taken after the window is shown, from its actual position. Dragging the left edge changes
    // both x and width, but their sum has to stay the same.
    const int right = dialog.pos().x() + dialog.width();

    QPoint pointer(grip->width() / 2, grip->height() / 2);
    SendMouse(grip, QEvent::MouseButtonPress, pointer);
    // Rightwards in steps of 7 until well past the minimum: the grip moves
    // with the window, so each step is given in the grip's own coordinates.
    QPoint global = grip->mapToGlobal(pointer);
    // The pointer travels 60 x 7 = 420, while a width of 400 with a minimum of at least 200 can
    // shrink by 200 at most. It therefore ends at least 220 to the right of where the grip
    // stopped.
    for (int step = 0; step < 60; ++step) {
        global += QPoint(7, 0);
        // Converted anew for each step, as the grip may have moved since the last one.
        SendMouse(grip, QEvent::MouseMove, grip->mapFromGlobal(global));
    }
    EXPECT_GE(dialog.width(), minimum);
    // The width may stay above the minimum by less than one step. For a minimum of 200, 28 steps
    // lead from 400 to 204, and another would fall to 197.
    EXPECT_LT(dialog.width(), minimum + 7);
    EXPECT_EQ(dialog.pos().x() + dialog.width(), right) << "the right edge stays";

    const int stopped = dialog.width();
    // Going back 20 of at least 220 leaves the pointer well to the right of the grip, so the edge
    // must not follow yet. Otherwise the window would grow while the pointer is still away from
    // its edge.
    global -= QPoint(20, 0);
    SendMouse(grip, QEvent::MouseMove, grip->mapFromGlobal(global));
    EXPECT_EQ(dialog.width(), stopped) << "the pointer is still right of the grip";

    const QPoint centre = grip->mapToGlobal(QPoint(grip->width() / 2, grip->height() / 2));
    // One pixel left of the grip's centre: the pointer has now crossed back over the grip, and the
    // following 30 pixels to the left must widen the dialog again.
    global = QPoint(centre.x() - 1, global.y());
    SendMouse(grip, QEvent::MouseMove, grip->mapFromGlobal(global));
    global -= QPoint(30, 0);
    SendMouse(grip, QEvent::MouseMove, grip->mapFromGlobal(global));
    EXPECT_GT(dialog.width(), stopped) << "back over the grip, the edge follows again";
    EXPECT_EQ(dialog.pos().x() + dialog.width(), right);
    SendMouse(grip, QEvent::MouseButtonRelease, grip->mapFromGlobal(global));
}

} // namespace
