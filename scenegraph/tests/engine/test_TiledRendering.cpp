/*
 * Checks that a frame put together from tiles matches the same frame rendered at once, byte for
 * byte. TiledPatternEngine takes the place of a real renderer: each draw computes pixels from the
 * current camera frustum and context size, and screenShot hands out a copy of them. The fixture
 * sets a known view, renderAtOnce produces the reference, and renderTiled goes through
 * initialising, one renderNextTile per tile with an insertion into the full image, and finalising.
 * Other tests cover the grid arithmetic, the frustum of single tiles, the restoring of the engine,
 * failures and the clipping of insertions.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxTiledRendering.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ox;
using namespace ox::test;

namespace {

// Draws a pattern fixed in camera space: every pixel is coloured after the
// cell of a fixed grid in which its centre falls, so that a frame cut into
// tiles must give the very bytes of a frame rendered at once. Image row 0 is
// the bottom of the frustum.
class TiledPatternEngine : public oxTestEngine {
public:
    // The grid cells are the pixels of the full frame over this frustum.
    TiledPatternEngine(float left, float bottom, float cellWidth, float cellHeight)
        : mLeft(left), mBottom(bottom), mCellWidth(cellWidth), mCellHeight(cellHeight)
    {
        mOnDraw = [this] { render(); };
    }

    // Needs an earlier draw, since there are no pixels before it. Each shot has its own copy, so a
    // later draw does not change an image already handed out.
    bool screenShot(oxImage*& image) override
    {
        if (!mCanShoot || mPixels.empty())
            return false;
        auto* data = new unsigned char[mPixels.size() + 4];
        std::memcpy(data, mPixels.data(), mPixels.size());
        image = new oxImage(oxImage::IT_RGBA8888, mWidth, mHeight, data, "shot");
        return true;
    }

    bool mCanShoot = true;
    unsigned char mAlpha = 255;
    std::vector<std::array<float, 4>> mFrusta; // right and up bounds of each drawn frame

private:
    void render()
    {
        const oxCamera* camera = getCamera();
        const float rMin = camera->GetRMin(), rMax = camera->GetRMax();
        const float uMin = camera->GetUMin(), uMax = camera->GetUMax();
        // The order is left, right, bottom, top; the frustum test reads the entries by index.
        mFrusta.push_back({rMin, rMax, uMin, uMax});
        // Read again at each draw, because tiled rendering changes the context size between
        // frames.
        getContextSize(mWidth, mHeight);
        mPixels.assign(size_t(mWidth) * mHeight * 4, 0);
        for (int j = 0; j < mHeight; ++j)
            for (int i = 0; i < mWidth; ++i) {
                // At the frame's scale a pixel centre lies half a cell away from the grid lines,
                // so small rounding differences between a tile's frustum and the full one do not
                // change the cell. In the full frame, i = 0 gives x = -2 + 0.5 * 4 / 200 = -1.99,
                // the middle of cell 0.
                const float x = rMin + (float(i) + 0.5f) * (rMax - rMin) / float(mWidth);
                const float y = uMin + (float(j) + 0.5f) * (uMax - uMin) / float(mHeight);
                const auto cx = unsigned(std::floor((x - mLeft) / mCellWidth));
                const auto cy = unsigned(std::floor((y - mBottom) / mCellHeight));
                unsigned char* p = &mPixels[(size_t(j) * mWidth + i) * 4];
                // The casts keep the low eight bits. Cell (40, 10) gives red 280 + 30 = 310,
                // stored as 54, green 40 ^ 50 = 26 and blue 111. A step of one cell in either
                // direction changes the red, so a tile placed one pixel off shows up.
                p[0] = static_cast<unsigned char>(cx * 7 + cy * 3);
                p[1] = static_cast<unsigned char>(cx ^ (cy * 5));
                p[2] = static_cast<unsigned char>(cy * 11 + 1);
                p[3] = mAlpha;
            }
    }

    float mLeft, mBottom, mCellWidth, mCellHeight;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<unsigned char> mPixels;
};

std::unique_ptr<oxImage> newRgbaImage(int width, int height, unsigned char fill)
{
    auto* data = new unsigned char[size_t(width) * height * 4 + 4];
    std::memset(data, fill, size_t(width) * height * 4);
    return std::make_unique<oxImage>(oxImage::IT_RGBA8888, width, height, data, "image");
}

class TiledRendering : public ::testing::Test {
protected:
    // The saved view: 4 by 3 units, and a full frame of 200 by 150 pixels, so
    // a grid cell is 0.02 units square.
    void SetUp() override
    {
        ensureSceneTestFactories();
        mScene = new oxScene;
        mCameraNode = new oxCameraNode(new oxCamera);
        mEngine.setScene(mScene.get());
        mEngine.setCameraNode(mCameraNode.get());
        mEngine.setNbDrawAfterLastChange(2);
        mEngine.resizeContext(Wm4::Vector2<int>(800, 600));
        mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(800, 600));
        mEngine.setCameraFrustum(-2.0f, 2.0f, -1.5f, 1.5f, 1.0f, 100.0f, true);
    }

    void TearDown() override { mEngine.setCameraNode(nullptr); }

    std::unique_ptr<oxImage> renderAtOnce()
    {
        mEngine.resizeContext(Wm4::Vector2<int>(200, 150));
        mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(200, 150));
        mEngine.setCameraFrustum(-2.0f, 2.0f, -1.5f, 1.5f, 1.0f, 100.0f, true);
        mEngine.requestRedraw();
        mEngine.updateEngine();
        oxImage* shot = nullptr;
        EXPECT_TRUE(mEngine.screenShot(shot));
        return std::unique_ptr<oxImage>(shot);
    }

    std::unique_ptr<oxImage> renderTiled(oxTiledRendering& tiled)
    {
        // 0xEE is 238, which differs from the alpha values 255 and 100 drawn by the tests, so a
        // pixel that no tile covers fails the comparison.
        auto image = newRgbaImage(200, 150, 0xEE);
        tiled.setFullFrameResolution(200, 150);
        EXPECT_TRUE(tiled.initializeTiledRendering());
        unsigned int tileWidth = 0, tileHeight = 0;
        // The stored tile size can be larger than the one asked for (40 becomes 48), and the
        // insertion offsets have to use the stored one.
        tiled.getTileResolution(tileWidth, tileHeight);
        for (unsigned int index = 0; index < tiled.getTotalNoTiles(); ++index) {
            EXPECT_TRUE(tiled.renderNextTile()) << "tile " << index;
            unsigned int column = 0, row = 0;
            tiled.getTileCoords(index, column, row);
            // Tiles may reach past the frame and are clipped here. With 48 by 48 tiles there are 5
            // columns and 4 rows; the last column starts at 192 and keeps 8 pixels, the last row
            // starts at 144 and keeps 6.
            oxTiledRendering::InsertSubImg(image.get(), tiled.getLastRenderedTile(), column * tileWidth,
                                           row * tileHeight);
        }
        EXPECT_FALSE(tiled.renderNextTile()) << "every tile is rendered";
        EXPECT_TRUE(tiled.finalizeTiledRendering());
        return image;
    }

    static void expectSameBytes(const oxImage& a, const oxImage& b, const std::string& what)
    {
        ASSERT_EQ(a.GetBound(0), b.GetBound(0)) << what;
        ASSERT_EQ(a.GetBound(1), b.GetBound(1)) << what;
        EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), size_t(a.GetBound(0)) * a.GetBound(1) * 4), 0) << what;
    }

    oxPointer<oxScene> mScene;
    oxPointer<oxCameraNode> mCameraNode;
    // The cells start at the lower left corner of the saved view. Being declared last, the engine
    // is destroyed before the scene and the camera node whose plain pointers it was given.
    TiledPatternEngine mEngine{-2.0f, -1.5f, 0.02f, 0.02f};
};

TEST_F(TiledRendering, GridFollowsTheResolutions)
{
    oxTiledRendering tiled(&mEngine);
    unsigned int w = 0, h = 0;
    tiled.getTileResolution(w, h);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 256u);
    tiled.getFullFrameResolution(w, h);
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(h, 768u);
    EXPECT_EQ(tiled.getTotalNoTiles(), 12u);
    EXPECT_EQ(tiled.getNoRemainingTiles(), 12u);

    tiled.setTileResolution(300, 200);
    tiled.setFullFrameResolution(1000, 1000);
    tiled.getTileResolution(w, h);
    // Sizes are rounded up to a multiple of 16: 300 to 19 * 16 = 304 and 200 to 13 * 16 = 208. The
    // grid rounds up too, 1000 / 304 to 4 and 1000 / 208 to 5.
    EXPECT_EQ(w, 304u);
    EXPECT_EQ(h, 208u);
    EXPECT_EQ(tiled.getTotalNoTiles(), 20u) << "4 columns, 5 rows";
    unsigned int column = 0, row = 0;
    // Tiles are numbered row by row: 5 = 1 * 4 + 1.
    tiled.getTileCoords(5, column, row);
    EXPECT_EQ(column, 1u);
    EXPECT_EQ(row, 1u);
}

TEST_F(TiledRendering, TiledFrameEqualsAFrameRenderedAtOnce)
{
    const auto whole = renderAtOnce();
    ASSERT_TRUE(whole);
    struct Case {
        const char* name;
        unsigned int width, height;
        oxTiledRendering::SuperSamplingMode mode;
    };
    const Case cases[] = {
        {"tiles of 40 by 40, stored as 48 by 48, overhanging both edges", 40, 40, oxTiledRendering::SSM_NONE},
        {"tiles of 50 by 30, stored as 64 by 32", 50, 30, oxTiledRendering::SSM_NONE},
        {"one tile larger than the frame", 250, 200, oxTiledRendering::SSM_NONE},
        {"tiles of 16 by 16", 16, 16, oxTiledRendering::SSM_NONE},
        {"4 jittered samples per tile", 40, 40, oxTiledRendering::SSM_4},
        {"16 jittered samples per tile", 70, 100, oxTiledRendering::SSM_16},
    };
    for (const Case& c : cases) {
        oxTiledRendering tiled(&mEngine);
        tiled.setTileResolution(c.width, c.height);
        // A jittered sample that stays inside its pixel's cell has that cell's colour, so the mean
        // of 4 or 16 such samples has to give the same bytes as a single one.
        tiled.setSuperSamplingMode(c.mode);
        const auto image = renderTiled(tiled);
        expectSameBytes(*image, *whole, std::string("case ") + c.name);
    }
}

TEST_F(TiledRendering, EngineIsRestoredAfterwards)
{
    oxTiledRendering tiled(&mEngine);
    tiled.setTileResolution(64, 64);
    tiled.setFullFrameResolution(100, 100);
    ASSERT_TRUE(tiled.initializeTiledRendering());
    EXPECT_EQ(mEngine.getContextSize(), Wm4::Vector2<int>(64, 64));
    EXPECT_FALSE(mEngine.isComputeFrameOnlyIfPreviousWasConsumed());
    ASSERT_TRUE(tiled.renderNextTile());
    // A frame of 100 by 100 needs 2 by 2 tiles of 64, and one of the 4 is done. Finalising this
    // early must restore the engine all the same.
    EXPECT_EQ(tiled.getNoRemainingTiles(), 3u);
    const int draws = mEngine.mDraws;
    ASSERT_TRUE(tiled.finalizeTiledRendering());
    EXPECT_EQ(mEngine.mDraws, draws + 1) << "one frame at the restored size";
    EXPECT_EQ(mEngine.getContextSize(), Wm4::Vector2<int>(800, 600));
    Wm4::Vector2<int> origin, size;
    mEngine.getViewport(origin, size);
    EXPECT_EQ(size, Wm4::Vector2<int>(800, 600));
    const oxCamera* camera = mEngine.getCamera();
    EXPECT_FLOAT_EQ(camera->GetRMin(), -2.0f);
    EXPECT_FLOAT_EQ(camera->GetUMax(), 1.5f);
    EXPECT_FLOAT_EQ(camera->GetDMin(), 1.0f);
    EXPECT_FLOAT_EQ(camera->GetDMax(), 100.0f);
    EXPECT_TRUE(mEngine.isComputeFrameOnlyIfPreviousWasConsumed());
}

TEST_F(TiledRendering, FrameFrustumKeepsTheFullFrameAspectWithoutCropping)
{
    // With this square view, a 2000 by 1000 frame keeps the height of 2 units and extends the
    // width from 2 to 4, and a 1000 by 2000 frame does the reverse.
    mEngine.setCameraFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f, true);
    struct Case {
        const char* name;
        unsigned int width, height;
        float left, bottom, frameWidth, frameHeight;
    };
    const Case cases[] = {
        {"wider frame", 2000, 1000, -2.0f, -1.0f, 4.0f, 2.0f},
        {"taller frame", 1000, 2000, -1.0f, -2.0f, 2.0f, 4.0f},
    };
    for (const Case& c : cases) {
        oxTiledRendering tiled(&mEngine);
        tiled.setTileResolution(496, 496);
        tiled.setFullFrameResolution(c.width, c.height);
        ASSERT_TRUE(tiled.initializeTiledRendering());
        // Drops whatever was recorded earlier, so entries 0 and 1 belong to the two tiles rendered
        // next.
        mEngine.mFrusta.clear();
        ASSERT_TRUE(tiled.renderNextTile());
        ASSERT_TRUE(tiled.renderNextTile());
        ASSERT_EQ(mEngine.mFrusta.size(), 2u) << "case " << c.name;
        // A tile takes its share of the frame in units: 496 * 4 / 2000 = 0.992 for the wider
        // frame, so the first tile spans -2 to -1.008 and the second one starts at -1.008. 496 is
        // 31 * 16 and is therefore stored without rounding.
        const float tw = 496.0f * c.frameWidth / float(c.width);
        const float th = 496.0f * c.frameHeight / float(c.height);
        const auto& first = mEngine.mFrusta[0];
        EXPECT_FLOAT_EQ(first[0], c.left) << "case " << c.name;
        EXPECT_FLOAT_EQ(first[1], c.left + tw) << "case " << c.name;
        EXPECT_FLOAT_EQ(first[2], c.bottom) << "case " << c.name;
        EXPECT_FLOAT_EQ(first[3], c.bottom + th) << "case " << c.name;
        EXPECT_FLOAT_EQ(mEngine.mFrusta[1][0], c.left + tw) << "case " << c.name << ": second column";
        EXPECT_TRUE(tiled.finalizeTiledRendering());
    }
}

TEST_F(TiledRendering, SuperSamplingAveragesByAlpha)
{
    // Translucent pixels: the colours of agreeing samples come back exactly,
    // the alpha is their mean.
    mEngine.mAlpha = 100;
    const auto whole = renderAtOnce();
    oxTiledRendering tiled(&mEngine);
    tiled.setTileResolution(64, 64);
    tiled.setSuperSamplingMode(oxTiledRendering::SSM_8);
    const auto image = renderTiled(tiled);
    expectSameBytes(*image, *whole, "alpha 100");
}

TEST_F(TiledRendering, FailuresStopTheRendering)
{
    {
        oxTiledRendering tiled(nullptr);
        EXPECT_FALSE(tiled.initializeTiledRendering());
        EXPECT_FALSE(tiled.renderNextTile());
    }
    oxTiledRendering tiled(&mEngine);
    EXPECT_FALSE(tiled.renderNextTile()) << "not initialised";
    EXPECT_FALSE(tiled.finalizeTiledRendering()) << "nothing saved to restore";
    EXPECT_EQ(mEngine.getContextSize(), Wm4::Vector2<int>(800, 600));

    mEngine.mCanShoot = false;
    // Initialising succeeds even though no screen shot can be taken; the failure shows at the
    // first tile, and finalising is still needed to restore the engine.
    ASSERT_TRUE(tiled.initializeTiledRendering());
    EXPECT_FALSE(tiled.renderNextTile());
    EXPECT_EQ(tiled.getLastRenderedTile(), nullptr);
    EXPECT_TRUE(tiled.finalizeTiledRendering());

    oxTestEngine noCamera;
    oxTiledRendering withoutCamera(&noCamera);
    EXPECT_FALSE(withoutCamera.initializeTiledRendering());
}

TEST(TiledRenderingInsert, CopiesOnlyTheOverlapOfSameFormatImages)
{
    auto destination = newRgbaImage(5, 4, 0);
    auto tile = newRgbaImage(3, 3, 9);
    // Only columns 3 and 4 and rows 2 and 3 of the destination exist under the 3 by 3 tile, so 2
    // by 2 pixels are copied.
    oxTiledRendering::InsertSubImg(destination.get(), tile.get(), 3, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 3 && y >= 2;
            EXPECT_EQ(destination->GetData()[(y * 5 + x) * 4], inside ? 9 : 0) << "pixel " << x << "," << y;
        }

    auto rgb = std::make_unique<oxImage>(oxImage::IT_RGB888, 3, 3, new unsigned char[3 * 3 * 3 + 4](), "rgb");
    auto clean = newRgbaImage(5, 4, 0);
    oxTiledRendering::InsertSubImg(clean.get(), rgb.get(), 0, 0);
    // Column 5 is one past the last column of the destination, so the overlap is empty.
    oxTiledRendering::InsertSubImg(clean.get(), tile.get(), 5, 0);
    oxTiledRendering::InsertSubImg(clean.get(), nullptr, 0, 0);
    for (int i = 0; i < 5 * 4 * 4; ++i)
        ASSERT_EQ(clean->GetData()[i], 0) << "byte " << i;
}

} // namespace
