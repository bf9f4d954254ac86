/*
 * Gives the tests one shared application and engines that draw a plain colour in place of a scene.
 * The first engine clears through OpenGL and logs the GL state it finds at each step, for tests to
 * read; the other fills a pixel buffer and hands it to the view.
 */
#include "glview/testsupport/oxTestGlViewEngine.h"

#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/images/oxImage.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/qopengl.h>
#include <QtWidgets/QApplication>

#include <cstdint>
#include <cstring>

namespace ox::test {

QApplication& oxTestApplication()
{
    // Static because QApplication keeps references to argc and argv. The application is made on
    // the first call and never deleted.
    static int argc = 1;
    static char name[] = "oxGlView_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

oxTestGlViewEngine::oxTestGlViewEngine()
{
    mNeedOpenGL = true;
}

void oxTestGlViewEngine::privateRestorePreviousFrame()
{
    oxTestEngine::privateRestorePreviousFrame();
    mBlendAtRestore.push_back(glIsEnabled(GL_BLEND) == GL_TRUE);
    // Stays -1 if the context doesn't know the query, as GL then writes nothing.
    GLint depth = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    mAttribDepthAtRestore.push_back(depth);
    if (!mFill)
        return;
    // An enabled scissor box would confine the clear to a part of the frame.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(float(mColor.redF()), float(mColor.greenF()), float(mColor.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void oxTestGlViewEngine::prepareFrameToRestore()
{
    GLint depth = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    mAttribDepthAtPrepare.push_back(depth);
}

bool oxTestGlViewEngine::screenShot(oxImage*& image)
{
    ox3DViewCoreInterface* view = getView();
    // On every early return the caller's image pointer is left as it was.
    if (!view)
        return false;
    view->makeCurrent();
    if (!QOpenGLContext::currentContext())
        return false;
    int width = 0;
    int height = 0;
    getViewport(width, height);
    if (width <= 0 || height <= 0)
        return false;
    // The frame is computed again into the back buffer and read from there.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(float(mColor.redF()), float(mColor.greenF()), float(mColor.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto* pixels = new unsigned char[size_t(width) * size_t(height) * 4 + 4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    image = new oxImage(oxImage::IT_RGBA8888, width, height, pixels, "screenshot");
    return true;
}

void oxTestBufferEngine::privateRestorePreviousFrame()
{
    oxTestEngine::privateRestorePreviousFrame();
    ox3DViewCoreInterface* view = getView();
    if (!view)
        return;
    int width = 0;
    int height = 0;
    getViewport(width, height);
    // QRgb is one 32-bit 0xAARRGGBB number, so on a little-endian machine the bytes land as blue,
    // green, red, alpha.
    const uint32_t argb = mColor.rgba();
    mPixels.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < mPixels.size(); i += 4)
        std::memcpy(&mPixels[i], &argb, 4);
    view->drawBuffer(mPixels.data(), unsigned(width), unsigned(height));
}

} // namespace ox::test
