#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/view/ox3DView.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtOpenGL/QGLFormat>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the kernel asks of the view's context.
QGLFormat kernelFormat(int major, int minor)
{
    QGLFormat format;
    format.setVersion(major, minor);
    format.setProfile(QGLFormat::CompatibilityProfile);
    format.setAlpha(true);
    format.setDoubleBuffer(true);
    return format;
}

// Mesa's software rasteriser under Xvfb offers a 4.5 compatibility context:
// a 4.1 request is met with it, a 4.6 request is not and is warned about.
TEST(GLViewContextVersion, RequestsAreLoggedAgainstTheCreatedVersion)
{
    ox::test::oxTestApplication();
    ox::test::oxTestLogCapture log;
    auto view = std::make_unique<ox::ox3DView>();
    view->resize(128, 128);
    view->show();
    QApplication::processEvents();

    view->setOpenGLSupport(true, kernelFormat(4, 1));
    EXPECT_EQ(log.count("Create OpenGL context with version 4.5"), 1);
    QGLFormat created;
    ASSERT_TRUE(view->getOpenGLFormat(created));
    EXPECT_EQ(created.profile(), QGLFormat::CompatibilityProfile);
    EXPECT_TRUE(created.alpha());

    log.clear();
    view->setOpenGLSupport(true, kernelFormat(4, 6));
    int warnings = 0;
    for (const auto& record : log.records())
        if (record.type == ox::oxLogType::WARNING &&
            record.text.find("OpenGL version requested 4.6 but create 4.5") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 1) << "records: " << log.records().size();
    EXPECT_EQ(log.count("Create OpenGL context with version"), 0);
}

} // namespace
