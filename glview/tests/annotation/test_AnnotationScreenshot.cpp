/*
 * Draws a complete frame, the engine's picture with two labels on top, through a 3D view with an
 * OpenGL viewport, and compares the pixels with a stored picture. The engine is attached to the
 * view, the renderer adds the labels and lays them out with the engine's camera, and a forced
 * repaint then brings both into the frame buffer that is read back. With the environment variable
 * set, the frame is saved as the new reference and the test is skipped.
 */
#include "glview/annotation/oxQtAnnotationRenderer.h"
#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"
#include "glview/view/ox3DView.h"

#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/annotation/oxAnnotationView.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxScene.h"

#include <QtOpenGL/QGLWidget>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using Wm4::Vector3;

// Builds a label of one text segment with a leader. The leader's point lies 8 to the right of the
// label and 30 below it, as seen by the camera: for a label at (-32, 100, 18) it is (-24, 100,
// -12).
ox::oxPointer<ox::oxAnnotationText> label(const char* text, const Vector3<float>& at, unsigned char r, unsigned char g,
                                          unsigned char b, uint8_t frame)
{
    using Segment = ox::oxAnnotationText::TextSegment;
    ox::oxPointer<ox::oxAnnotationText> annotation = new ox::oxAnnotationText;
    annotation->defaultTextProperties = ox::oxAnnotationText::TextProperties("DejaVu Sans", 1.0f);
    annotation->lines = {{Segment(text, Segment::STD)}};
    annotation->setPosition(at);
    annotation->setColor(Wm4::Vector3<unsigned char>(r, g, b));
    annotation->setFlags(frame);
    annotation->editLeaders().push_back(ox::oxAnnotationInterface::Leader(at + Vector3<float>(8, 0, -30)));
    annotation->editLeaders().back().head = ox::oxAnnotationInterface::Leader::HT_Circle;
    return annotation;
}

// A frame of the OpenGL engine with two annotation labels over it, as the
// view shows it, against the reviewed picture in testdata/glview. Set
// OX_UPDATE_REFERENCE=1 to write the picture again (then review it).
TEST(GLAnnotationScreenshot, TwoLabelsOverAFrameMatchTheReviewedPicture)
{
    ox::test::oxTestApplication();
    QGLFormat format;
    // With a single buffer the frame stays where it was drawn, so grabFrameBuffer() reads what
    // repaint() has just painted, without a buffer swap in between.
    format.setDoubleBuffer(false);
    ox::ox3DView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setOpenGLSupport(true, format);
    view.resize(160, 90);
    view.show();
    QApplication::processEvents();

    ox::test::oxTestGlViewEngine engine;
    engine.mColor = QColor(60, 90, 140);
    auto* camera = new ox::oxCamera;
    camera->SetFrame(Vector3<float>(0, 0, 0), Vector3<float>(0, 1, 0), Vector3<float>(0, 0, 1), Vector3<float>(1, 0, 0));
    camera->SetFrustum(60.0f, 160.0f / 90.0f, 1.0f, 1000.0f);
    camera->updateMatrices();
    ox::oxPointer<ox::oxScene> scene = new ox::oxScene;
    engine.setScene(scene.get());
    engine.setCameraNode(new ox::oxCameraNode(camera));
    view.setEngine(&engine);

    {
        ox::oxQtAnnotationRenderer renderer(&view, new ox::oxNode, 10.0f);
        ox::oxPointer<ox::oxAnnotationView> annotations = new ox::oxAnnotationView;
        annotations->annotations.push_back(label("Gear", Vector3<float>(-32, 100, 18), 255, 225, 120, 1).get());
        annotations->annotations.push_back(label("Shaft 2", Vector3<float>(22, 100, 8), 170, 230, 170, 5).get());
        ASSERT_TRUE(renderer.addViewInstance(annotations, ox::oxGenericTransformation<float>(), 1, 0x10 | 1));
        // The layout must be done before the repaint below, which paints the items as they stand.
        renderer.updateController(engine.editRenderingContext());

        view.viewport()->repaint();
        const QImage shown =
            qobject_cast<QGLWidget*>(view.viewport())->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(160, 90));
        const std::string path = std::string(OX_GLVIEW_TEST_REFERENCE_DIR) + "/annotation_overlay.png";
        if (std::getenv("OX_UPDATE_REFERENCE")) {
            ASSERT_TRUE(shown.save(QString::fromStdString(path)));
            GTEST_SKIP() << "reference written to " << path;
        }
        const QImage reference = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
        // A missing or unreadable reference loads as an empty image, so it fails here, with its
        // path in the message, before any pixels are compared.
        ASSERT_EQ(reference.size(), shown.size()) << path;
        // One percent of 160 x 90 is 144 pixels that may differ.
        const ox::test::ImageDifference difference = ox::test::CompareImages(shown, reference, 48);
        // Glyph edges may move by a pixel with another font rasteriser.
        EXPECT_LE(difference.differing, shown.width() * shown.height() / 100);
        EXPECT_LT(difference.mean, 3.0);
    }
    // The engine was declared after the view and is destroyed before it, so the view has to drop
    // its pointer first.
    view.setEngine(nullptr);
    engine.setCameraNode(nullptr);
    engine.setScene(nullptr);
}

} // namespace
