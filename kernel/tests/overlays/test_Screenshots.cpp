/*
 * Checks screenshots from the arithmetic up to the finished file: how a length is split into
 * tiles, how the watermark is laid over a tile, and whether a tiled picture matches a single
 * render of the same size. The first two parts need no renderer and work on plain images through a
 * producer that never takes a shot. The last part renders with GL, writes PNG files into a
 * temporary folder and compares pixels. It also reads the list of window locks that the test GUI
 * keeps, whose last entry has to be false after a shot, refused or not.
 */
#include "../renderer/kydDeferredFrameFixture.h"

#include "kernel/overlays/kydScreenshotInterface.h"

#include "scenegraph/testsupport/oxTestPngImageDriver.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>

// The kernel's compiled resources, taken out and put back by a case that
// needs them missing (the functions rcc writes live outside any namespace).
static void withoutKernelResources(const std::function<void()>& body)
{
    // The resources come back only once body has returned, so body must not throw; otherwise later
    // cases would miss them too.
    Q_CLEANUP_RESOURCE(KydKernel);
    body();
    Q_INIT_RESOURCE(KydKernel);
}

namespace kyd::test {
namespace {

TEST(ScreenshotTiling, TilesAreAtMostAboutAThousandPixelsAndCoverTheSize)
{
    struct Case {
        unsigned int size, tile, count;
    };
    // In each row tile times count gives the size again, as in 2 x 1250 = 2500 and 5 x 1000 =
    // 5000. A length of 1025 still stays in one piece, and zero gives no tiles at all.
    const Case cases[] = {{1, 1, 1}, {1024, 1024, 1}, {1025, 1025, 1}, {2500, 1250, 2}, {5000, 1000, 5}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Both start at a value no row expects, so the row for size 0 also proves that the outputs
        // are written.
        unsigned int tile = 99, count = 99;
        oxDMRenderer::ScreenshotTiling(c.size, tile, count);
        EXPECT_EQ(tile, c.tile) << "size " << c.size;
        EXPECT_EQ(count, c.count) << "size " << c.size;
    }
}

// A producer that only marks pictures.
class Marker : public kydScreenshotInterface {
public:
    // Both overrides refuse, as the cases call only the drawing methods that the using lines below
    // make public.
    bool startScreenshot(const QString&, int, int) override { return false; }
    bool continueScreenshot() override { return false; }
    using kydScreenshotInterface::drawWatermark;
    using kydScreenshotInterface::getWatermarkImage;
    using kydScreenshotInterface::setWatermarkImage;
};

QImage clear(int w, int h)
{
    // Zero is transparent black, so an opaque mark pixel drawn on it keeps its exact value.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(0);
    return image;
}

// Every pixel of the mark says where it is in the mark.
QImage numberedMark()
{
    // A side of 256 lets x and y each fit into one colour channel, so a pixel read back names its
    // place in the mark.
    QImage mark(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            mark.setPixel(x, y, qRgba(x, y, 77, 255));
    return mark;
}

TEST(Watermark, TheGridStartsAtMinus27Minus53AndTilesJoinSeamlessly)
{
    Marker marker;
    marker.setWatermarkImage(numberedMark());
    QImage tile = clear(100, 100);
    marker.drawWatermark(0, 0, 100, 100, tile);
    // With the grid starting at (-27, -53), picture pixel (0, 0) shows mark pixel (27, 53), and
    // (99, 99) shows (126, 152).
    EXPECT_EQ(tile.pixel(0, 0), qRgba(27, 53, 77, 255));
    EXPECT_EQ(tile.pixel(99, 99), qRgba(126, 152, 77, 255));

    tile = clear(100, 100);
    // The second column starts at -27 + 256 = 229. Row 10 of the tile then shows mark row 10 + 53
    // = 63.
    marker.drawWatermark(229, 0, 100, 100, tile);
    EXPECT_EQ(tile.pixel(0, 10), qRgba(0, 63, 77, 255)) << "column 1 starts at the left edge";

    // Drawn whole and in uneven parts, joined: the same picture.
    QImage whole = clear(700, 450);
    marker.drawWatermark(0, 0, 700, 450, whole);
    QImage joined = clear(700, 450);
    // The cuts at x 229 and y 203 fall on the edges of the grid, the one at x 500 runs through the
    // middle of a mark.
    const QRect parts[] = {{0, 0, 229, 203}, {229, 0, 471, 203}, {0, 203, 500, 247}, {500, 203, 200, 247}};
    for (const QRect& part : parts) {
        QImage piece = clear(part.width(), part.height());
        marker.drawWatermark(part.x(), part.y(), part.width(), part.height(), piece);
        QPainter painter(&joined);
        // Copies each piece with its alpha as it stands; blending could change pixels that are not
        // opaque.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(part.topLeft(), piece);
    }
    EXPECT_EQ(joined, whole);
}

TEST(Watermark, AMissingResourceGivesARedHalfTransparentMark)
{
    Marker marker;
    QImage tile = clear(64, 64);
    // The marker was made while the resource was still there, so the case relies on the image
    // being looked up at drawing time.
    withoutKernelResources([&] { marker.drawWatermark(10, 10, 64, 64, tile); });
    const QRgb pixel = tile.pixel(20, 20);
    EXPECT_EQ(qAlpha(pixel), 128);
    EXPECT_EQ(qRed(pixel), 255);
    EXPECT_EQ(qGreen(pixel), 0);
    EXPECT_EQ(qBlue(pixel), 0);
}

// The mark the build draws: found in the library's resources, so the red
// stand-in never shows, and faint, so the picture under it stays readable on
// light and dark backgrounds alike.
TEST(Watermark, TheBuiltMarkIsFaintAndShowsOnLightAndDarkPictures)
{
    const QImage resource(QString::fromLatin1(kydScreenshotInterface::kWatermarkResource));
    ASSERT_FALSE(resource.isNull()) << "the watermark is compiled into the kernel's resources";
    for (const QRgb background : {qRgb(255, 255, 255), qRgb(20, 20, 20), qRgb(255, 0, 0)}) {
        Marker marker;
        QImage picture(600, 400, QImage::Format_ARGB32);
        picture.fill(background);
        marker.drawWatermark(0, 0, picture.width(), picture.height(), picture);
        EXPECT_EQ(marker.getWatermarkImage().size(), resource.size());
        int changed = 0;
        int worst = 0;
        int seeThrough = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                // The strongest of the three channel changes counts, so a mark that differs from
                // the background in one channel is still noticed.
                const int difference = std::max({std::abs(qRed(p) - qRed(background)),
                                                  std::abs(qGreen(p) - qGreen(background)),
                                                  std::abs(qBlue(p) - qBlue(background))});
                changed += difference > 8 ? 1 : 0;
                worst = std::max(worst, difference);
                seeThrough += qAlpha(p) == 255 ? 0 : 1;
            }
        // Of 240000 pixels, more than 2400 and fewer than 60000 may differ by over 8 levels.
        const int all = picture.width() * picture.height();
        EXPECT_GT(changed, all / 100) << "background " << std::hex << background << ": the mark shows";
        EXPECT_LT(changed, all / 4) << "background " << std::hex << background << ": most of the picture is untouched";
        EXPECT_LT(worst, 160) << "background " << std::hex << background << ": nowhere opaque";
        EXPECT_EQ(seeThrough, 0) << "the picture stays opaque";
    }
}

class GLScreenshots : public GLDeferredFrameTest {
protected:
    void SetUp() override
    {
        GLDeferredFrameTest::SetUp();
        (void)mApplication->gui();
        ox::oxIoManager::edit().editImageIOManager().registerDriver(&mPng, true);
    }
    void TearDown() override
    {
        // edit() is called only while the manager exists. The driver is a member of the fixture,
        // so it has to be unregistered before the fixture goes.
        if (ox::oxIoManager::msInstance)
            ox::oxIoManager::edit().editImageIOManager().unregisterDriver(&mPng);
        GLDeferredFrameTest::TearDown();
    }
    ox::test::oxTestPngImageDriver mPng;
    QTemporaryDir mFolder;
};

TEST_F(GLScreenshots, ATiledPictureEqualsTheOneShotRender)
{
    constexpr int kW = 2500;
    constexpr int kH = 1300;
    cube(Wm4::Vector3<float>(-1.5f, 0.5f, 0.0f), 1.0f, Wm4::ColorRGB(0.9f, 0.1f, 0.1f));
    cube(Wm4::Vector3<float>(1.5f, -0.5f, -1.0f), 1.0f, Wm4::ColorRGB(0.1f, 0.9f, 0.1f));
    // The same aspect ratio as the picture, so that both renders cover the same part of the scene.
    mCamera->SetFrustum(kFov, float(kW) / float(kH), 1.0f, 40.0f);
    mCamera->updateMatrices();
    engine().resizeContext(Wm4::Vector2<int>(kW, kH));
    engine().setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kW, kH));
    frame();
    ox::oxImage* shot = nullptr;
    ASSERT_TRUE(engine().screenShot(shot) && shot);
    // Takes over the image that screenShot() handed out, so it is freed at the end of the case.
    std::unique_ptr<ox::oxImage> oneShot(shot);

    const QString path = mFolder.filePath(QStringLiteral("tiled.png"));
    renderer().setScreenshotConfiguration(path, kW, kH, nullptr, false);
    // Loaded right after the call, which therefore has to return with the file complete.
    QImage tiled(path);
    ASSERT_EQ(tiled.size(), QSize(kW, kH));
    tiled = tiled.convertToFormat(QImage::Format_RGBA8888);
    int worst = 0;
    for (int y = 0; y < kH; ++y) {
        const uint8_t* a = tiled.constScanLine(y);
        // The one-shot image holds its bottom row first. Row 0 of the file is compared with row
        // 1299, at byte 1299 * 2500 * 4.
        const uint8_t* b = oneShot->GetData() + std::size_t(kH - 1 - y) * kW * 4;
        for (int i = 0; i < kW * 4; ++i)
            if (i % 4 != 3)
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    EXPECT_LE(worst, 2);
    EXPECT_FALSE(mApplication->gui().locks.empty());
    EXPECT_FALSE(mApplication->gui().locks.back()) << "the window is unlocked";
}

TEST_F(GLScreenshots, AnEmptySizeIsRefusedAndTheWindowStillUnlocked)
{
    const QString path = mFolder.filePath(QStringLiteral("empty.png"));
    renderer().setScreenshotConfiguration(path, 0, 300, nullptr, false);
    renderer().setScreenshotConfiguration(path, 300, 0, nullptr, false);
    EXPECT_FALSE(QFile::exists(path));
    // Two refused calls leave exactly two entries, the last one false.
    ASSERT_EQ(mApplication->gui().locks.size(), 2u);
    EXPECT_FALSE(mApplication->gui().locks.back());
    EXPECT_EQ(renderer().getScreenshotSuperSamplingMode(), 0);
    // A refused mode must leave the current one alone; 2 is accepted and can be read back.
    EXPECT_FALSE(renderer().setScreenshotSuperSamplingMode(4));
    EXPECT_TRUE(renderer().setScreenshotSuperSamplingMode(2));
    EXPECT_EQ(renderer().getScreenshotSuperSamplingMode(), 2);
}

} // namespace
} // namespace kyd::test
