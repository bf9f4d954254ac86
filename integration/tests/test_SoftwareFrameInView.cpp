/*
 * Runs the software engine for 25 updates inside a 3D view without OpenGL and compares the widget,
 * pixel by pixel, with the frame the engine reports. The fixture adds the view to the engine of
 * its base class, so the base is set up first and torn down last.
 */
#include "softrenderer/tests/engine/srEngineTestScene.h"

#include "glview/oxGlView.h"
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/view/ox3DView.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

namespace {

// The software engine's frame shown by a 3D view without OpenGL: after the
// 25 sub-frames and a repaint, the widget shows the averaged frame as it is.
class GLSoftwareFrameInView : public sr::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ox::test::oxTestApplication();
        ox::initializeOxGlView();
        mView = std::make_unique<ox::ox3DView>();
        mView->setFrameShape(QFrame::NoFrame);
        mView->resize(kWidth, kHeight);
        mView->show();
        QApplication::processEvents();
        mView->setEngine(engine.get());
    }
    void TearDown() override
    {
        // The view was given a bare pointer to the engine, so it lets go of it before the view and
        // then the base fixture are torn down.
        mView->setEngine(nullptr);
        mView.reset();
        ox::terminateOxGlView();
        EngineTest::TearDown();
    }

    std::unique_ptr<ox::ox3DView> mView;
};

TEST_F(GLSoftwareFrameInView, WidgetShowsTheAveragedFrame)
{
    ASSERT_FALSE(mView->isOpenGLSupport());
    int width = 0, height = 0;
    engine->getContextSize(width, height);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    for (int i = 0; i < 25; ++i) {
        update();
        QApplication::processEvents();
    }
    ASSERT_EQ(context().frameIndex, 25u);
    mView->viewport()->repaint();
    // In ARGB32 pixel() gives the stored 32-bit word, alpha included, so the comparison below is
    // exact, with no tolerance.
    const QImage shown = mView->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.width(), kWidth);
    ASSERT_EQ(shown.height(), kHeight);
    const std::vector<std::uint32_t> frame = displayed();
    int box = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t expected = frame[std::size_t(y) * kWidth + x];
            ASSERT_EQ(shown.pixel(x, y), expected) << "(" << x << ", " << y << ")";
            // Each pixel unlike frame[0], the top left one taken as background, adds 1.
            box += expected != frame[0];
        }
    // Not only the background: the box is in the picture.
    EXPECT_GT(box, 200);
}

} // namespace
