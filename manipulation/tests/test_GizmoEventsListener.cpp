#include "manipulation/events/oxGizmoEventsListener.h"
#include "manipulation/tests/oxManipulationTestScene.h"

#include <QMouseEvent>

#include <memory>

namespace {

using ox::test::Vec3;

// Synthetic mouse events reach the filter directly, with their screen
// position given: no application, screen or display is needed.
class GizmoEventsListener : public ::testing::Test {
protected:
    void SetUp() override
    {
        mScene.mController.install3DManipulatorMotionListener(&mListener);
        mScene.frame();
        mFilter.setController(&mScene.mController);
    }

    bool send(QEvent::Type type, const Vec3& world, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const auto [x, y] = mScene.pixelAt(world);
        QMouseEvent event(type, QPointF(x, y), QPointF(x, y), button, buttons, Qt::NoModifier);
        return mFilter.eventFilter(&mWatched, &event);
    }
    Vec3 onArrow() const { return mScene.onGizmo(mScene.mGizmo, Vec3(0.5f, 0.0f, 0.0f)); }
    Vec3 away() const { return Vec3(2.5f, 2.0f, 0.0f); }

    ox::test::oxManipulationEngineScene mScene{ox::test::CameraKind::Perspective};
    std::vector<std::string> mJournal;
    ox::test::oxTestMotionListener mListener{"L", mJournal};
    ox::oxGizmoEventsListener mFilter{&mScene.mEngine};
    QObject mWatched;
};

} // namespace

TEST_F(GizmoEventsListener, TakesALeftPressOnAHandleAndItsDragUntilTheRelease)
{
    EXPECT_TRUE(send(QEvent::MouseButtonPress, onArrow(), Qt::LeftButton, Qt::LeftButton));
    // Away from every handle, still taken.
    EXPECT_TRUE(send(QEvent::MouseMove, away(), Qt::NoButton, Qt::LeftButton));
    EXPECT_TRUE(send(QEvent::MouseMove, Vec3(1.0f, 0.0f, 0.0f), Qt::NoButton, Qt::LeftButton));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, Vec3(1.0f, 0.0f, 0.0f), Qt::LeftButton, Qt::NoButton));
    EXPECT_FALSE(send(QEvent::MouseMove, onArrow(), Qt::NoButton, Qt::NoButton)) << "a hover after the release";
    mScene.frame();
    EXPECT_EQ(mJournal, (std::vector<std::string>{"L:translate start", "L:translate end", "L:moved ?"}));
}

TEST_F(GizmoEventsListener, PassesOnOtherButtonsPressesElsewhereAndHoverMoves)
{
    EXPECT_FALSE(send(QEvent::MouseButtonPress, onArrow(), Qt::RightButton, Qt::RightButton)) << "right press";
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, onArrow(), Qt::RightButton, Qt::NoButton));
    EXPECT_FALSE(send(QEvent::MouseMove, onArrow(), Qt::NoButton, Qt::NoButton)) << "hover";
    EXPECT_FALSE(send(QEvent::MouseButtonPress, away(), Qt::LeftButton, Qt::LeftButton)) << "left press elsewhere";
    EXPECT_FALSE(send(QEvent::MouseMove, onArrow(), Qt::NoButton, Qt::LeftButton)) << "its drag";
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, onArrow(), Qt::LeftButton, Qt::NoButton));
    QEvent other(QEvent::Wheel);
    EXPECT_FALSE(mFilter.eventFilter(&mWatched, &other));
    mScene.frame();
    EXPECT_TRUE(mJournal.empty()) << "the right press never reached the controller";
    // The hover was queued and highlighted the arrow.
    EXPECT_EQ(mScene.mController.getPickedAxeIndex(mScene.mGizmo), 0);
}

TEST_F(GizmoEventsListener, WithoutAControllerEverythingPassesOn)
{
    mFilter.setController(nullptr);
    EXPECT_FALSE(send(QEvent::MouseButtonPress, onArrow(), Qt::LeftButton, Qt::LeftButton));
    EXPECT_FALSE(send(QEvent::MouseMove, onArrow(), Qt::NoButton, Qt::LeftButton));
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, onArrow(), Qt::LeftButton, Qt::NoButton));
    mScene.frame();
    EXPECT_TRUE(mJournal.empty());
    EXPECT_STREQ(mFilter.metaObject()->className(), "ox::oxGizmoEventsListener");
}
