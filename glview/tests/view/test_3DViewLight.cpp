#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/view/ox3DViewLight.h"
#include "glview/view/oxAnimationListener.h"

#include "scenegraph/images/oxImage.h"

#include <QtOpenGL/QGLWidget>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The light view leaves drawBuffer to its subclasses.
class BufferlessLightView : public ox::ox3DViewLight {
public:
    void drawBuffer(const unsigned char*, unsigned int, unsigned int) override {}
};

TEST(GLViewLight, OpenGLWidgetIsMadeOnceAndTheEngineFollowsTheInnerWidget)
{
    ox::test::oxTestApplication();
    BufferlessLightView view;
    view.resize(120, 80);
    view.show();
    QApplication::processEvents();
    ox::test::oxTestGlViewEngine engine;
    view.setEngine(&engine);

    view.setOpenGLSupport(true, QGLFormat());
    QWidget* openGL = view.innerWidget();
    ASSERT_NE(qobject_cast<QGLWidget*>(openGL), nullptr);
    view.setOpenGLSupport(true, QGLFormat());
    EXPECT_EQ(view.innerWidget(), openGL) << "a second switch on makes no new widget";
    QGLFormat format;
    EXPECT_TRUE(view.getOpenGLFormat(format));

    view.setOpenGLSupport(false, QGLFormat());
    QWidget* soft = view.innerWidget();
    EXPECT_EQ(qobject_cast<QGLWidget*>(soft), nullptr);
    EXPECT_EQ(view.findChildren<QGLWidget*>().size(), 0) << "the OpenGL widget went";
    EXPECT_EQ(engine.getContextSize(), Wm4::Vector2<int>(soft->width(), soft->height()));
    EXPECT_EQ(engine.getContextSize(), Wm4::Vector2<int>(120, 80));
    EXPECT_FALSE(view.getOpenGLFormat(format));
    view.setEngine(nullptr);
}

TEST(GLViewLight, ScreenShotNeedsOpenGLAndAnEngine)
{
    ox::test::oxTestApplication();
    BufferlessLightView view;
    ox::test::oxTestGlViewEngine engine;
    ox::oxImage* image = nullptr;
    EXPECT_FALSE(view.screenShot(image)) << "no engine";
    view.setEngine(&engine);
    EXPECT_FALSE(view.screenShot(image)) << "engine but no OpenGL";
    EXPECT_FALSE(view.screenShot(std::string("unused.png")));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(view.getBackgroundEventHandler(), static_cast<QObject*>(&view));
    view.setEngine(nullptr);
}

TEST(GLViewLight, AnimationListenerReemitsBothCallBacks)
{
    ox::oxAnimationListener listener;
    int state = -1;
    unsigned int frame = 0;
    QObject::connect(&listener, &ox::oxAnimationListener::animationStateChangedSignal,
                     [&state](int value, ox::oxAnimationInterface*) { state = value; });
    QObject::connect(&listener, &ox::oxAnimationListener::frameChangedSignal,
                     [&frame](uint value, ox::oxAnimationInterface*) { frame = value; });
    ox::oxCoreAnimationListener& asListener = listener;
    asListener.animationStateChanged(ox::oxAnimationInterface::State(2), nullptr);
    asListener.frameChanged(42, nullptr);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(frame, 42u);
}

} // namespace
