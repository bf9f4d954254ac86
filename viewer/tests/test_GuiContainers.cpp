/*
 * Drags the edge and corner handles of a frameless dialog with synthetic mouse events and compares
 * the window's rectangle before and after. The fixture shows a 400 by 300 dialog around content
 * that needs at least 200 by 150, which leaves room to shrink as well as grow. Handles are looked
 * up by object name, and a gesture is a press, some moves and a release sent to the same handle.
 * Positions are kept in global coordinates because the handles travel with the window they resize.
 */
#include "kydGuiFixture.h"

#include "viewer/mainwindow/GenericContainer.h"
#include "viewer/mainwindow/GenericDialogContainer.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kyd {
namespace {

// The object names of the eight handles, as handle looks them up.
const char* const kHandles[] = {"topleft", "top", "topright", "right", "bottomright", "bottom", "bottomleft", "left"};

class GuiContainers : public ::testing::Test {
protected:
    // A member rather than a call in the constructor, because it must run before dialog is built:
    // a QWidget needs the application object to exist.
    struct WindowSystem {
        WindowSystem() { test::ensureWindowSystem(); }
    } windowSystem;

    GuiContainers()
    {
        // The content's minimum size is what limits the shrinking. The layout has no margins, so
        // none add to it.
        auto* content = new QWidget;
        content->setMinimumSize(200, 150);
        auto* layout = new QVBoxLayout(dialog.getContentWidget());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        dialog.setGeometry(300, 200, 400, 300);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::processEvents();
    }

    // Returns null for an unknown name; drag uses the result without checking it.
    QWidget* handle(const char* name) const { return dialog.findChild<QWidget*>(QString::fromLatin1(name)); }

    // A mouse event at a global position, delivered to the handle as the
    // window system would.
    static void sendMouse(QWidget* target, QEvent::Type type, const QPoint& global)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // Worked out anew for each event: a resize may have moved the handle since the last one,
        // and the same global point then has another local position.
        const QPoint local = target->mapFromGlobal(global);
        QMouseEvent event(type, QPointF(local), QPointF(target->mapTo(target->window(), local)), QPointF(global),
                          changed, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Press on the handle's centre, move by the steps (each in global
    // coordinates from the previous pointer), release.
    void drag(const char* name, const QPoint& step, int count)
    {
        // The pointer advances by the step whatever the window does, so six steps of (-5, -4) end
        // exactly (-30, -24) from the start.
        QWidget* grip = handle(name);
        QPoint pointer = grip->mapToGlobal(grip->rect().center());
        sendMouse(grip, QEvent::MouseButtonPress, pointer);
        for (int i = 0; i < count; ++i) {
            pointer += step;
            sendMouse(grip, QEvent::MouseMove, pointer);
        }
        sendMouse(grip, QEvent::MouseButtonRelease, pointer);
    }

    QRect frame() const { return QRect(dialog.pos(), dialog.size()); }

    GenericDialogContainer dialog;
};

TEST_F(GuiContainers, DialogIsAParentlessFramelessWindowAroundOneContainer)
{
    GenericDialogContainer other;
    EXPECT_EQ(other.parentWidget(), nullptr);
    EXPECT_TRUE(other.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(other.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(other.objectName(), "GenericDialogContainer");
    ASSERT_NE(other.getContainer(), nullptr);
    EXPECT_EQ(other.getContainer()->parentWidget(), &other);
    EXPECT_EQ(other.getContentWidget(), other.getContainer()->findChild<QWidget*>("main"));
    const QStringList classes = other.getContainer()->findChild<QWidget*>("container")->property("class").toStringList();
    EXPECT_EQ(classes, (QStringList{"borderedWidget", "background"}));
}

TEST_F(GuiContainers, CornerDragGrowsTheWindowAndMovesItsCorner)
{
    const QRect before = frame();
    drag("topleft", QPoint(-5, -4), 6);
    EXPECT_EQ(frame().topLeft(), before.topLeft() - QPoint(30, 24));
    EXPECT_EQ(frame().bottomRight(), before.bottomRight()) << "the opposite corner stays";

    const QRect grown = frame();
    // Five steps of (7, 3) add (35, 15) to the size. This drag is measured from the grown frame,
    // so it also shows that the first one left nothing behind.
    drag("bottomright", QPoint(7, 3), 5);
    EXPECT_EQ(frame().topLeft(), grown.topLeft());
    EXPECT_EQ(frame().size(), grown.size() + QSize(35, 15));
}

TEST_F(GuiContainers, MinimumHoldsAndTheEdgeWaitsForThePointer)
{
    const QRect before = frame();
    // Both conditions are needed for the rest to mean anything: the content's 150 must count in
    // the minimum, and the dialog must start above it.
    const int minimum = dialog.getContainer()->minimumSizeHint().height();
    ASSERT_GE(minimum, 150);
    ASSERT_LT(minimum, before.height());

    QWidget* top = handle("top");
    QPoint pointer = top->mapToGlobal(top->rect().center());
    sendMouse(top, QEvent::MouseButtonPress, pointer);
    // 60 steps of 7 px make 420 px, more than the whole height of 300, so the pointer runs well
    // past the point where the edge has to stop.
    for (int i = 0; i < 60; ++i) {
        pointer += QPoint(0, 7);
        sendMouse(top, QEvent::MouseMove, pointer);
    }
    EXPECT_GE(dialog.height(), minimum);
    // The edge may stop short of the minimum, but by less than one step of 7 px.
    EXPECT_LT(dialog.height(), minimum + 7);
    EXPECT_EQ(frame().bottom(), before.bottom()) << "the bottom edge never moves";

    // Back up, but still below the handle's centre: nothing follows.
    const QRect stopped = frame();
    const QPoint centre = top->mapToGlobal(top->rect().center());
    pointer = QPoint(pointer.x(), centre.y() + 20);
    sendMouse(top, QEvent::MouseMove, pointer);
    EXPECT_EQ(frame(), stopped);
    // From 20 px below the handle's centre to 10 px above it, so the edge has something to follow
    // again.
    pointer += QPoint(0, -30);
    sendMouse(top, QEvent::MouseMove, pointer);
    EXPECT_GT(dialog.height(), stopped.height()) << "past the centre the edge follows again";
    sendMouse(top, QEvent::MouseButtonRelease, pointer);
}

TEST_F(GuiContainers, ResizeEdgesDisableTheOtherHandles)
{
    dialog.getContainer()->setResizeEdges(GenericContainer::EdgeRight | GenericContainer::EdgeBottom);
    // A corner works only if both its edges do: bottomright has right and bottom, while topright
    // lacks top and bottomleft lacks left.
    const std::set<std::string> working = {"right", "bottom", "bottomright"};
    for (const char* name : kHandles) {
        QWidget* grip = handle(name);
        ASSERT_NE(grip, nullptr) << name;
        EXPECT_EQ(grip->isEnabled(), working.count(name) == 1) << "handle " << name;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Calls the filter directly, since Qt would not deliver a mouse press to a disabled
        // handle. It must consume the press for working handles and let it pass for the others.
        EXPECT_EQ(dialog.getContainer()->eventFilter(grip, &press), working.count(name) == 1) << "handle " << name;
    }
    const QRect before = frame();
    drag("topleft", QPoint(-5, -5), 4);
    EXPECT_EQ(frame(), before) << "a disabled corner moves nothing";
    // Four steps of (5, 5) add 20 both ways, so the corner that is still allowed works after the
    // refused drag.
    drag("bottomright", QPoint(5, 5), 4);
    EXPECT_EQ(frame().size(), before.size() + QSize(20, 20));
}

} // namespace
} // namespace kyd
