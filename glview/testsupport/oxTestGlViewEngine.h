#pragma once

#include "scenegraph/testsupport/oxTestEngine.h"

#include <QtGui/QColor>

#include <memory>
#include <vector>

class QApplication;

namespace ox::test {

// The application object every view test needs; made once per program and
// kept until its end (Qt allows only one, and not a second after the first).
QApplication& oxTestApplication();

// An OpenGL engine whose frame is one known colour: its restore clears the
// current target to that colour, so what the view shows can be told from
// what its items and brush draw. It records whether blending was on.
class oxTestGlViewEngine : public oxTestEngine {
public:
    oxTestGlViewEngine();

    void privateRestorePreviousFrame() override;
    void prepareFrameToRestore() override;
    using oxEngineInterface::screenShot;
    // The frame read back from the view's context, RGBA rows bottom up.
    bool screenShot(oxImage*& image) override;

    QColor mColor{200, 40, 20};
    // False: the restore leaves the target as it found it.
    bool mFill = true;
    std::vector<bool> mBlendAtRestore;
    // The depth of the GL attribute stack when the frame was prepared and
    // when it was restored, one entry a call.
    std::vector<int> mAttribDepthAtPrepare;
    std::vector<int> mAttribDepthAtRestore;
};

// A software engine whose frame is a buffer of one colour, handed to the
// view's drawBuffer.
class oxTestBufferEngine : public oxTestEngine {
public:
    oxTestBufferEngine() { mNeedOpenGL = false; }

    void privateRestorePreviousFrame() override;

    QColor mColor{20, 160, 60};

private:
    std::vector<unsigned char> mPixels;
};

} // namespace ox::test
