/*
 * Tests the label items and the renderer that lays annotations out over a graphics view. The first
 * tests check the building blocks alone: the HTML made from text segments, item sizes, frame
 * outlines and the projection to the screen. The fixture tests then go the whole way: show() adds
 * an annotation to the renderer, one updateController() call computes the layout from the engine's
 * camera, and the test reads the resulting graphics items. Expected pixels follow from the 200 x
 * 100 viewport set on the engine, so a change of that size changes the numbers below.
 */
#include "glview/annotation/AnnotationGraphicsItem.h"
#include "glview/annotation/oxQtAnnotationRenderer.h"
#include "glview/testsupport/oxTestGlViewEngine.h"

#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/annotation/oxAnnotationView.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/testsupport/oxTestTempDir.h"

#include <QtCore/QDir>
#include <QtGui/QTextDocument>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsView>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using ox::AnnotationGraphicsItem;
using ox::oxAnnotationText;
using ox::oxQtAnnotationRenderer;
using Segment = oxAnnotationText::TextSegment;
using Wm4::Vector3;

// One line with a normal, a raised and a lowered segment, so that all three kinds meet in a single
// label. The size 2.5 appears as 30pt in the expected HTML, which is 12 points per unit, and the
// raised and lowered segments get 19pt.
ox::oxPointer<oxAnnotationText> textAnnotation(const std::string& font)
{
    ox::oxPointer<oxAnnotationText> text = new oxAnnotationText;
    text->defaultTextProperties = oxAnnotationText::TextProperties(font, 2.5f);
    text->lines = {{Segment("A", Segment::STD), Segment("2", Segment::SUP), Segment("3", Segment::SUB)}};
    return text;
}

// Wraps an annotation in the entry that an item's constructor takes, for tests that build an item
// without a renderer. Callers keep their own pointer to the annotation for as long as the item
// lives.
ox::oxAnnotationInterface::SubAnnot entryOf(ox::oxAnnotationInterface* annotation)
{
    ox::oxAnnotationInterface::SubAnnot entry;
    entry.annotation = annotation;
    entry.anchor = ox::oxAnnotationInterface::AL_Abs;
    return entry;
}

// The whole string is compared, so the order of attributes and the nesting are fixed by this test.
// The quotes around the font name must be written as &quot;, because the name stands inside a
// style attribute that is itself in double quotes.
TEST(GLAnnotationItems, UpperAndLowerSegmentsNestInATableAfterTheNormalCell)
{
    const QString html = AnnotationGraphicsItem::BuildHtml(*textAnnotation("Arial"));
    const QString normal = "<td style=\"vertical-align:middle;font-family:&quot;Arial&quot;;font-size:30pt;\">A</td>";
    const QString upper = "<td style=\"vertical-align:middle;font-family:&quot;Arial&quot;;font-size:19pt;\">2</td>";
    const QString lower = "<td style=\"vertical-align:middle;font-family:&quot;Arial&quot;;font-size:19pt;\">3</td>";
    EXPECT_EQ(html.toStdString(), ("<table><tr>" + normal + "<td><table><tr>" + upper + "</tr><tr>" + lower +
                                   "</tr></table></td></tr></table>")
                                      .toStdString());
}

// The font name holds a double quote and two tags. Copied unchanged it would end the style
// attribute and add an image to the label. The check is made twice: on the generated string, and
// on the document that Qt parsed from it.
TEST(GLAnnotationItems, FontNameWithMarkupStaysText)
{
    ox::test::oxTestApplication();
    auto text = textAnnotation("x\"><img src=\"file:///etc/hostname\"><b>");
    const QString html = AnnotationGraphicsItem::BuildHtml(*text);
    EXPECT_FALSE(html.contains("<img")) << html.toStdString();
    EXPECT_FALSE(html.contains("<b>"));
    AnnotationGraphicsItem item(entryOf(text.get()), nullptr);
    ASSERT_TRUE(item.mDocument);
    // simplified() turns the breaks between table cells into single spaces, so the three segments
    // read "A 2 3". Anything spilling out of the font name would show up as further text.
    EXPECT_EQ(item.mDocument->toPlainText().simplified(), QString("A 2 3"));
    EXPECT_FALSE(item.mDocument->toHtml().contains("<img"));
}

// A size of 2 x 1 em gives 24 x 12 pixels. The offset is minus half of that, (-12, -6), which puts
// the item's origin at the centre of the raster, and the bounding rectangle has to agree with both
// values.
TEST(GLAnnotationItems, RasterIsTwelvePixelsPerEmAroundItsCentre)
{
    ox::test::oxTestApplication();
    ox::oxPointer<ox::oxAnnotationRaster> raster = new ox::oxAnnotationRaster;
    raster->sizeEm = Wm4::Vector2<float>(2, 1);
    AnnotationGraphicsItem item(entryOf(raster.get()), nullptr);
    EXPECT_EQ(item.mSize, QSizeF(24, 12));
    EXPECT_EQ(item.mOffset, QPointF(-12, -6));
    EXPECT_EQ(item.boundingRect(), QRectF(-12, -6, 24, 12));
}

// With w = 40 and h = 10, shape 5 has a tip 3 pixels beyond the right edge at half height, (43,
// 5), and shape 6 has its tip at (-3, 5) on the left. Shape 7 has six points. The comparison for
// shape 0 includes the order of the points: from the top left corner down, then right, then up.
TEST(GLAnnotationItems, FrameShapesHaveTheirOutlines)
{
    const double w = 40, h = 10;
    const QPolygonF right = AnnotationGraphicsItem::FrameOutline(5, w, h);
    ASSERT_EQ(right.size(), 5);
    EXPECT_TRUE(right.contains(QPointF(w + 3, 5)));
    const QPolygonF left = AnnotationGraphicsItem::FrameOutline(6, w, h);
    ASSERT_EQ(left.size(), 5);
    EXPECT_EQ(left.first(), QPointF(-3, 5));
    EXPECT_EQ(AnnotationGraphicsItem::FrameOutline(7, w, h).size(), 6);
    EXPECT_EQ(AnnotationGraphicsItem::FrameOutline(0, w, h), QPolygonF({{0, 0}, {0, h}, {w, h}, {w, 0}}));
    // Shape 2 is a square whose side is the longer one, 40. It stays centred on the text, whose
    // middle is at y = 5, so its top lies at 5 - 20 = -15.
    const QPolygonF square = AnnotationGraphicsItem::FrameOutline(2, w, h);
    EXPECT_EQ(square.first(), QPointF(0, -15));
    EXPECT_EQ(square.boundingRect().size(), QSizeF(40, 40));
}

TEST(GLAnnotationProjection, PoliciesClampMirrorOrRefuse)
{
    // Identity view-projection: (x, y, z, 1) projects to (x, y) with w = 1;
    // a point row with a negative fourth column is behind.
    Wm4::Matrix4<float> identity = Wm4::Matrix4<float>::IDENTITY;
    Wm4::Matrix4<float> behind = identity;
    behind(3, 3) = -1.0f;
    struct Row {
        const char* name;
        Vector3<float> point;
        const Wm4::Matrix4<float>* matrix;
        oxQtAnnotationRenderer::ProjectionPolicy policy;
        oxQtAnnotationRenderer::ProjectionResult result;
        float x;
        float y;
    };
    // On the 100 x 100 screen x becomes (x + 1) / 2 * 100, so 0.5 gives 75 and 3 gives 200, which
    // clamping cuts to 100. Screen y grows downwards, so a large positive y ends at 0. For "behind
    // outside" the division by w = -1 turns (3, 3) into (-3, -3); mirroring undoes this, and the
    // point lands on the top right corner (100, 0). A point straight behind has no direction of
    // its own and is expected at the middle of the left edge.
    const Row rows[] = {
        {"inside", {0.5f, 0, 0}, &identity, oxQtAnnotationRenderer::ClampInFront, oxQtAnnotationRenderer::ProjectedInside, 75, 50},
        {"clamped", {3, 0, 0}, &identity, oxQtAnnotationRenderer::ClampInFront, oxQtAnnotationRenderer::ProjectedOnBorder, 100, 50},
        {"free", {3, 0, 0}, &identity, oxQtAnnotationRenderer::NoClamping, oxQtAnnotationRenderer::ProjectedInside, 200, 50},
        {"behind refused", {0, 0, 0}, &behind, oxQtAnnotationRenderer::ClampInFront, oxQtAnnotationRenderer::NotProjected, 0, 0},
        {"behind centre", {0, 0, 0}, &behind, oxQtAnnotationRenderer::ClampAndMirrorBehind, oxQtAnnotationRenderer::ProjectedOnBorder, 0, 50},
        {"behind outside", {3, 3, 0}, &behind, oxQtAnnotationRenderer::ClampAndMirrorBehind, oxQtAnnotationRenderer::ProjectedOnBorder, 100, 0},
    };
    for (const Row& row : rows) {
        Vector3<float> out;
        EXPECT_EQ(oxQtAnnotationRenderer::ProjectPointToScreen(row.point, *row.matrix, 100, 100, row.policy, out),
                  row.result)
            << "case " << row.name;
        // A refused point has no agreed output, so its coordinates are left unchecked.
        if (row.result != oxQtAnnotationRenderer::NotProjected) {
            EXPECT_FLOAT_EQ(out[0], row.x) << "case " << row.name;
            EXPECT_FLOAT_EQ(out[1], row.y) << "case " << row.name;
        }
    }
}

// Stands in for the application's source of rasters: it answers every name with a new 2 x 2 image.
// That size is how a test can tell that a pixmap came through this callback.
ox::oxPointer<ox::oxImage> rasterProvider(const std::string&, void*)
{
    ox::oxPointer<ox::oxImage> image = new ox::oxImage(ox::oxImage::IT_RGB888, 2, 2, nullptr, "r");
    image->AllocateData();
    return image;
}

// A camera at the origin looking along +Y, a renderer over a 200 x 100 view,
// and an annotation view on the plane z = 0 (plane axes X and Y).
class GLAnnotationRendererTest : public ::testing::Test {
protected:
    static constexpr uint8_t kVisibleLevel1 = 0x10 | 1;

    GLAnnotationRendererTest()
    {
        ox::test::oxTestApplication();
        mGraphicsView.setScene(&mScene);
        mRoot = new ox::oxNode;
        mRenderer = std::make_unique<oxQtAnnotationRenderer>(&mGraphicsView, mRoot, 10.0f);
        mRenderer->setRasterAccessCallback(&rasterProvider, nullptr);
        auto* camera = new ox::oxCamera;
        camera->SetFrame(Vector3<float>(0, 0, 0), Vector3<float>(0, 1, 0), Vector3<float>(0, 0, 1),
                         Vector3<float>(1, 0, 0));
        // The aspect ratio 2 matches the 200 x 100 viewport. The far plane at 100000 lies beyond
        // the deepest label under test, so a label hidden at 60000 is hidden by the renderer's own
        // limit and not by the frustum.
        camera->SetFrustum(60.0f, 2.0f, 1.0f, 100000.0f);
        camera->updateMatrices();
        mSceneRoot = new ox::oxScene;
        mEngine.setScene(mSceneRoot.get());
        mEngine.setCameraNode(new ox::oxCameraNode(camera));
        mEngine.resizeContext(Wm4::Vector2<int>(200, 100));
        mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(200, 100));
    }

    ~GLAnnotationRendererTest() override
    {
        // The renderer works on the graphics view and its scene, so it goes first, while both
        // still exist. After that the engine lets go of the camera and the scene node.
        mRenderer.reset();
        mEngine.setCameraNode(nullptr);
        mEngine.setScene(nullptr);
    }

    ox::oxPointer<ox::oxAnnotationView> viewWith(ox::oxAnnotationInterface* annotation)
    {
        ox::oxPointer<ox::oxAnnotationView> view = new ox::oxAnnotationView;
        view->annotations.push_back(annotation);
        return view;
    }

    // Adds a view instance and lays it out; the items of its first annotation.
    const ox::QtAnnotationItems& show(ox::oxAnnotationInterface* annotation, uint32_t id = 1)
    {
        EXPECT_TRUE(mRenderer->addViewInstance(viewWith(annotation), ox::oxGenericTransformation<float>(), id,
                                               kVisibleLevel1));
        // Items get their position, scale and visibility in this update, so it has to run before a
        // test reads them.
        mRenderer->updateController(mEngine.editRenderingContext());
        // The last slot belongs to the new instance only while no earlier slot is free, since a
        // freed slot is used again first. Tests that remove instances therefore call
        // addViewInstance() themselves.
        const ox::QtAnnotationItems* items = mRenderer->getItems(uint32_t(mRenderer->slotCount() - 1), 0);
        EXPECT_NE(items, nullptr);
        return *items;
    }

    // First: the widgets below need the application.
    QApplication& mApplication = ox::test::oxTestApplication();
    // Members are destroyed in reverse order, so the renderer goes before the view and the view
    // before this scene. Keep that order when adding members.
    QGraphicsScene mScene;
    QGraphicsView mGraphicsView;
    ox::oxPointer<ox::oxNode> mRoot;
    ox::oxPointer<ox::oxScene> mSceneRoot;
    ox::test::oxTestGlViewEngine mEngine;
    std::unique_ptr<oxQtAnnotationRenderer> mRenderer;
};

// The camera looks along +Y, so a label's y is its depth. The expected scale is 1000 / depth, at
// most 1: depth 500 gives 1, 2000 gives 0.5 and 50000 gives 0.02.
TEST_F(GLAnnotationRendererTest, LabelsShrinkWithDepthAndLoseTheirContentsWhenSmall)
{
    struct Row {
        const char* name;
        float depth;
        bool visible;
        double scale;
        bool contents;
    };
    // The contents are still drawn at scale 0.5 and no longer at 0.3, where only the box remains.
    // Depth 50000 is still shown at 0.02; at 60000 the scale would be about 0.017, and the label
    // is hidden.
    const Row rows[] = {{"near", 500, true, 1.0, true},
                        {"2000", 2000, true, 0.5, true},
                        {"0.3", 10000.0f / 3.0f, true, 0.3, false},
                        {"0.02", 50000, true, 0.02, false},
                        {"beyond", 60000, false, 0.0, false},
                        {"behind", -100, false, 0.0, false}};
    uint32_t id = 1;
    for (const Row& row : rows) {
        auto text = textAnnotation("Arial");
        text->setPosition(Vector3<float>(0, row.depth, 0));
        // Each row adds a further instance under a new id. The earlier ones stay in the renderer,
        // and show() returns the newest.
        const ox::QtAnnotationItems& items = show(text.get(), id++);
        EXPECT_EQ(items.box->isVisible(), row.visible) << "case " << row.name;
        if (!row.visible)
            continue;
        EXPECT_NEAR(items.box->scale(), row.scale, 1e-5) << "case " << row.name;
        EXPECT_EQ(items.box->mDrawContents, row.contents) << "case " << row.name;
        // The z value is minus the depth, so that nearer labels are painted over farther ones.
        EXPECT_NEAR(items.group->zValue(), -row.depth, 1e-2) << "case " << row.name;
    }
}

// The first measurement has a zero offset, which gives no direction for its extension lines;
// normalising it would divide by zero. Its lines must be hidden and still hold real numbers. The
// second has an offset of 2 along +Z and must be drawn, which shows that one degenerate
// measurement affects neither its neighbour nor the label's box.
TEST_F(GLAnnotationRendererTest, ZeroLengthExtensionHidesTheMeasurementWithoutNaN)
{
    auto text = textAnnotation("Arial");
    text->setPosition(Vector3<float>(0, 100, 0));
    ox::oxAnnotationInterface::MeasureLeader measure;
    measure.a = Vector3<float>(-5, 100, 0);
    measure.b = Vector3<float>(5, 100, 0);
    measure.offset = Vector3<float>(0, 0, 0);
    text->editMeasureLeaders().push_back(measure);
    measure.offset = Vector3<float>(0, 0, 2);
    text->editMeasureLeaders().push_back(measure);
    const ox::QtAnnotationItems& items = show(text.get());
    ASSERT_EQ(items.measures.size(), 2u);
    for (QGraphicsLineItem* line : items.measures[0].lines) {
        EXPECT_FALSE(line->isVisible());
        EXPECT_FALSE(std::isnan(line->line().x1()) || std::isnan(line->line().y2()));
    }
    EXPECT_TRUE(items.measures[1].lines[3]->isVisible()) << "a real extension draws its dimension line";
    EXPECT_TRUE(items.box->isVisible());
}

TEST_F(GLAnnotationRendererTest, PixmapsAreCountedAndSlotsReused)
{
    QPixmap pixmap;
    // Each getPixmap() adds one use under the name and each releasePixmap() takes one away, so two
    // requests need two releases before the count is 0.
    mRenderer->getPixmap("logo", pixmap);
    mRenderer->getPixmap("logo", pixmap);
    EXPECT_EQ(pixmap.size(), QSize(2, 2));
    mRenderer->releasePixmap("logo");
    EXPECT_EQ(mRenderer->pixmapCount("logo"), 1);
    mRenderer->releasePixmap("logo");
    EXPECT_EQ(mRenderer->pixmapCount("logo"), 0);
    // Releasing a name that was never requested must do nothing.
    mRenderer->releasePixmap("never");

    // Ids 1 to 4 take slots 0 to 3.
    for (uint32_t id = 1; id <= 4; ++id)
        ASSERT_TRUE(mRenderer->addViewInstance(viewWith(textAnnotation("Arial").get()),
                                               ox::oxGenericTransformation<float>(), id, kVisibleLevel1));
    EXPECT_EQ(mRenderer->slotCount(), 4u);
    // Ids 3 and 4 hold the last two slots, so the slot list can shrink to 2. Removing id 1 below
    // frees slot 0, but slot 1 is still in use behind it: the count stays 2 and the free slot has
    // no items.
    ASSERT_TRUE(mRenderer->removeViewInstances({3, 4}, nullptr));
    EXPECT_EQ(mRenderer->slotCount(), 2u) << "the free tail goes";
    ASSERT_TRUE(mRenderer->removeViewInstance(1, nullptr));
    EXPECT_EQ(mRenderer->slotCount(), 2u);
    EXPECT_EQ(mRenderer->getItems(0, 0), nullptr);
    ASSERT_TRUE(mRenderer->addViewInstance(viewWith(textAnnotation("Arial").get()), ox::oxGenericTransformation<float>(),
                                           5, kVisibleLevel1));
    EXPECT_NE(mRenderer->getItems(0, 0), nullptr) << "slot 0 is reused";
}

// The label lies on the camera's axis and so appears at the centre of the viewport, (100, 50). A
// hit returns the annotation's position in the world, not the point on the screen. The point (2,
// 2) is far outside the small label and must find nothing.
TEST_F(GLAnnotationRendererTest, PickingFindsTheLabelUnderThePoint)
{
    auto text = textAnnotation("Arial");
    text->setPosition(Vector3<float>(0, 100, 0));
    show(text.get(), 7);
    mGraphicsView.resize(200, 100);
    // Without a fixed scene rectangle Qt derives one from the items and may scroll the view, and
    // the picked point would no longer match the layout's coordinates.
    mGraphicsView.setSceneRect(0, 0, 200, 100);
    unsigned int index = 0;
    Vector3<float> position;
    ASSERT_TRUE(mRenderer->pickAnnotationAt(100, 50, index, position));
    EXPECT_EQ(position, Vector3<float>(0, 100, 0));
    EXPECT_FALSE(mRenderer->pickAnnotationAt(2, 2, index, position));
}

// The current directory is moved to a temporary folder first, so symbols looked up relative to it
// would not be found. End type 0 has no symbol; types 1 to 6 each give a 24 x 24 picture.
TEST(GLAnnotationSymbols, LeaderSymbolsAreReadBesideTheProgram)
{
    ox::test::oxTestApplication();
    ox::test::oxTestTempDir elsewhere;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(elsewhere.path())));
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    {
        oxQtAnnotationRenderer renderer(&view, new ox::oxNode, 0.0f);
        EXPECT_TRUE(renderer.getEndSymbol(0).isNull());
        for (int type = 1; type <= 6; ++type)
            EXPECT_EQ(renderer.getEndSymbol(type).size(), QSize(24, 24)) << "end type " << type;
    }
    // The directory is process-wide, so it is put back for the tests that follow, and before the
    // temporary folder's object goes out of scope.
    QDir::setCurrent(previous);
}

} // namespace
