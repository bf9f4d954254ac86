/*
 * Renders a large frame as a run of tiles, with optional super-sampling. initializeTiledRendering
 * saves the engine's state and sizes its context to one tile; renderNextTile then derives each
 * tile's frustum from the saved one and advances a counter; finalizeTiledRendering puts the engine
 * back. With super-sampling, a tile is rendered several times with sub-pixel shifts, summed in an
 * accumulation buffer and resolved into the last screenshot. The state lives in Private, and
 * InsertSubImg works on images alone.
 */
#include "scenegraph/engine/oxTiledRendering.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/images/oxImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ox {

namespace {

constexpr unsigned int kTileGranularity = 16;

// Row of the sub-pixel sample taken for each rendering, so that successive
// samples spread over the pixel instead of sweeping it.
constexpr unsigned int kJitter4[] = {2, 0, 3, 1};
// Each table is a permutation of its indices, so a set of samples uses each sub-pixel row and each
// sub-pixel column once.
constexpr unsigned int kJitter8[] = {5, 1, 6, 0, 3, 7, 4, 2};
constexpr unsigned int kJitter16[] = {13, 2, 9, 14, 6, 11, 0, 5, 7, 3, 15, 10, 12, 1, 4, 8};

unsigned int roundUpToGranularity(unsigned int value)
{
    // Integer division drops the remainder after the addition: 100 becomes 115 / 16 = 7, hence
    // 112, while 256 stays 256 and 0 stays 0.
    return (value + kTileGranularity - 1) / kTileGranularity * kTileGranularity;
}

// Rounds up so that a partly covered tile still counts: 1000 pixels in tiles of 256 need 4. A zero
// divisor yields 0, which makes the grid empty.
unsigned int ceilDiv(unsigned int a, unsigned int b)
{
    return b == 0 ? 0 : (a + b - 1) / b;
}

// The exponent serves twice: 1 shifted by it is the number of samples, and a right shift by it
// divides the summed alpha by that number.
unsigned int log2Samples(oxTiledRendering::SuperSamplingMode mode)
{
    switch (mode) {
    case oxTiledRendering::SSM_4: return 2;
    case oxTiledRendering::SSM_8: return 3;
    case oxTiledRendering::SSM_16: return 4;
    default: return 0;
    }
}

const unsigned int* jitterOrder(oxTiledRendering::SuperSamplingMode mode)
{
    switch (mode) {
    case oxTiledRendering::SSM_4: return kJitter4;
    case oxTiledRendering::SSM_8: return kJitter8;
    case oxTiledRendering::SSM_16: return kJitter16;
    default: return nullptr;
    }
}

} // namespace

struct oxTiledRendering::Private {
    oxEngineInterface* mEngine = nullptr;
    std::unique_ptr<oxImage> mLastTile;
    SuperSamplingMode mMode = SSM_NONE;
    unsigned int mTileWidth = 256;
    unsigned int mTileHeight = 256;
    unsigned int mFullWidth = 1024;
    unsigned int mFullHeight = 768;
    // The grid defaults match the sizes above, 1024 / 256 and 768 / 256. Later changes of a size
    // must go through updateGrid.
    unsigned int mColumns = 4;
    unsigned int mRows = 3;
    unsigned int mRenderedTiles = 0;
    int mSavedContextWidth = -1;
    int mSavedContextHeight = -1;
    Wm4::Vector2<int> mSavedViewportSize{0, 0};
    Wm4::Vector2<int> mSavedViewportOrigin{0, 0};
    float mSavedRMin = 0.0f, mSavedRMax = 0.0f, mSavedUMin = 0.0f, mSavedUMax = 0.0f;
    float mSavedNear = 0.0f, mSavedFar = 0.0f;
    // Four counters per tile pixel; only while super-sampling.
    std::vector<uint32_t> mAccumulation;
    // Restoring the engine from states that were never saved would resize its
    // context to (-1, -1).
    bool mInitialized = false;

    void updateGrid()
    {
        mColumns = ceilDiv(mFullWidth, mTileWidth);
        mRows = ceilDiv(mFullHeight, mTileHeight);
    }

    // Renders the current camera frustum and takes the result as the last tile.
    bool renderAndRead()
    {
        // The camera node need not be in the scene, so its change alone may
        // not make the engine draw.
        mEngine->requestRedraw();
        // The frame must be rendered before the screenshot reads it back.
        mEngine->updateEngine();
        oxImage* shot = nullptr;
        const bool ok = mEngine->screenShot(shot);
        // Takes ownership of the screenshot and frees the previous tile, also on failure, when a
        // null pointer leaves no last tile.
        mLastTile.reset(shot);
        return ok && mLastTile;
    }

    // Weights colours by alpha so that transparent samples do not tint the result. The largest
    // sum, 16 samples of 255 * 255, is 1040400 and fits 32 bits.
    bool accumulate()
    {
        const oxImage& tile = *mLastTile;
        const size_t pixels = size_t(mTileWidth) * mTileHeight;
        // The loop indexes the image and the buffer with the same offsets, so the screenshot must
        // have four bytes per pixel and exactly the tile's size.
        if (tile.GetBytesPerPixel() != 4.0f || !tile.GetData() || tile.GetBound(0) != int(mTileWidth) ||
            tile.GetBound(1) != int(mTileHeight))
            return false;
        const unsigned char* source = tile.GetData();
        for (size_t p = 0; p < pixels; ++p) {
            const uint32_t alpha = source[4 * p + 3];
            mAccumulation[4 * p + 0] += source[4 * p + 0] * alpha;
            mAccumulation[4 * p + 1] += source[4 * p + 1] * alpha;
            mAccumulation[4 * p + 2] += source[4 * p + 2] * alpha;
            mAccumulation[4 * p + 3] += alpha;
        }
        return true;
    }

    // Writes the averages over the last screenshot, whose size accumulate has already checked. Of
    // four samples, two with red 200 at alpha 255 and two at alpha 0 sum to 102000 and 510: red is
    // 200 again and alpha is 510 >> 2 = 127.
    void resolve(unsigned int shift)
    {
        unsigned char* target = mLastTile->GetData();
        const size_t pixels = size_t(mTileWidth) * mTileHeight;
        for (size_t p = 0; p < pixels; ++p) {
            const uint32_t alpha = mAccumulation[4 * p + 3];
            // With no coverage there is nothing to divide by; the colour of the last sample stays,
            // under an alpha of 0.
            if (alpha != 0)
                for (int c = 0; c < 3; ++c)
                    target[4 * p + c] = static_cast<unsigned char>(mAccumulation[4 * p + c] / alpha);
            target[4 * p + 3] = static_cast<unsigned char>(alpha >> shift);
        }
    }
};

oxTiledRendering::oxTiledRendering(oxEngineInterface* engine) : mPrivate(std::make_unique<Private>())
{
    mPrivate->mEngine = engine;
}

// Defined here, where Private and oxImage are complete types that unique_ptr can delete.
oxTiledRendering::~oxTiledRendering() = default;

void oxTiledRendering::setTileResolution(unsigned int width, unsigned int height)
{
    mPrivate->mTileWidth = roundUpToGranularity(width);
    mPrivate->mTileHeight = roundUpToGranularity(height);
    // A zero size gives an empty grid, so renderNextTile returns false before it divides by the
    // column count.
    mPrivate->updateGrid();
}

void oxTiledRendering::getTileResolution(unsigned int& width, unsigned int& height) const
{
    width = mPrivate->mTileWidth;
    height = mPrivate->mTileHeight;
}

void oxTiledRendering::setFullFrameResolution(unsigned int width, unsigned int height)
{
    mPrivate->mFullWidth = width;
    mPrivate->mFullHeight = height;
    mPrivate->updateGrid();
}

void oxTiledRendering::getFullFrameResolution(unsigned int& width, unsigned int& height) const
{
    width = mPrivate->mFullWidth;
    height = mPrivate->mFullHeight;
}

void oxTiledRendering::setSuperSamplingMode(SuperSamplingMode mode)
{
    mPrivate->mMode = mode;
}

oxTiledRendering::SuperSamplingMode oxTiledRendering::getSuperSamplingMode() const
{
    return mPrivate->mMode;
}

unsigned int oxTiledRendering::getTotalNoTiles() const
{
    return mPrivate->mColumns * mPrivate->mRows;
}

unsigned int oxTiledRendering::getNoRemainingTiles() const
{
    const unsigned int total = getTotalNoTiles();
    // The total can drop below the rendered count when a resolution changes after a run, and the
    // unsigned subtraction would then wrap round.
    return total > mPrivate->mRenderedTiles ? total - mPrivate->mRenderedTiles : 0;
}

void oxTiledRendering::getTileCoords(unsigned int index, unsigned int& column, unsigned int& row) const
{
    if (mPrivate->mColumns == 0) {
        column = row = 0;
        return;
    }
    // Tiles are numbered along a row first: with 4 columns, index 5 is column 1 of row 1. The
    // index is not checked against the total.
    row = index / mPrivate->mColumns;
    column = index - row * mPrivate->mColumns;
}

const oxImage* oxTiledRendering::getLastRenderedTile() const
{
    return mPrivate->mLastTile.get();
}

oxEngineInterface* oxTiledRendering::editEngine()
{
    return mPrivate->mEngine;
}

const oxEngineInterface* oxTiledRendering::getEngine() const
{
    return mPrivate->mEngine;
}

bool oxTiledRendering::initializeTiledRendering()
{
    Private& d = *mPrivate;
    if (!d.mEngine || !d.mEngine->getCamera())
        return false;
    // Switched off for the duration of the run; finalizeTiledRendering switches it on again.
    d.mEngine->setComputeFrameOnlyIfPreviousWasConsumed(false);
    const oxCamera* camera = d.mEngine->getCamera();
    // The tiles are computed from this copy, because renderNextTile overwrites the camera's own
    // frustum.
    camera->GetFrustum(d.mSavedRMin, d.mSavedRMax, d.mSavedUMin, d.mSavedUMax, d.mSavedNear, d.mSavedFar);
    // Must be read before the resize below, or the original context size would be lost.
    d.mEngine->getContextSize(d.mSavedContextWidth, d.mSavedContextHeight);
    const Wm4::Vector2<int> tileSize(int(d.mTileWidth), int(d.mTileHeight));
    d.mEngine->resizeContext(tileSize);
    d.mEngine->getViewport(d.mSavedViewportOrigin, d.mSavedViewportSize);
    d.mEngine->setViewport(Wm4::Vector2<int>(0, 0), tileSize);
    d.mRenderedTiles = 0;
    d.mAccumulation.clear();
    // clear alone would keep the memory of an earlier super-sampled run.
    d.mAccumulation.shrink_to_fit();
    if (d.mMode != SSM_NONE)
        d.mAccumulation.resize(size_t(d.mTileWidth) * d.mTileHeight * 4);
    d.mInitialized = true;
    return true;
}

// Renders the tile given by the counter, going along the rows from the bottom left. After a
// failure the counter is unchanged, so the next call tries the same tile again.
bool oxTiledRendering::renderNextTile()
{
    Private& d = *mPrivate;
    if (!d.mEngine || !d.mInitialized || getNoRemainingTiles() == 0 || d.mFullWidth == 0 || d.mFullHeight == 0)
        return false;

    // The full frame keeps its own aspect ratio inside the saved frustum's
    // extent, without cropping it.
    const float savedWidth = d.mSavedRMax - d.mSavedRMin;
    const float savedHeight = d.mSavedUMax - d.mSavedUMin;
    const float fw = float(d.mFullWidth), fh = float(d.mFullHeight);
    float frameLeft = d.mSavedRMin, frameBottom = d.mSavedUMin;
    float frameWidth = savedWidth, frameHeight = savedHeight;
    // Compares the two aspect ratios by cross-multiplication and extends one side about its
    // centre. A saved frustum of 2 by 2 and a frame of 1024 by 768 compare 1536 with 2048, so the
    // height stays 2 and the width grows to 2.667.
    if (fh * savedWidth > fw * savedHeight) {
        frameHeight = fh * savedWidth / fw;
        frameBottom = (d.mSavedUMin + d.mSavedUMax) * 0.5f - frameHeight * 0.5f;
    } else {
        frameWidth = fw * savedHeight / fh;
        frameLeft = (d.mSavedRMin + d.mSavedRMax) * 0.5f - frameWidth * 0.5f;
    }

    // Tile size in frustum units, at the frame's scale per pixel. Tiles in the last column or row
    // may reach past the frame: 4 tiles of 256 cover 1024 pixels of a 1000 pixel frame, and
    // InsertSubImg cuts the excess.
    const float tw = float(d.mTileWidth) * frameWidth / fw;
    const float th = float(d.mTileHeight) * frameHeight / fh;
    const unsigned int column = d.mRenderedTiles % d.mColumns;
    const unsigned int row = d.mRenderedTiles / d.mColumns;
    const float left = frameLeft + float(column) * tw;
    const float bottom = frameBottom + float(row) * th;

    if (d.mMode == SSM_NONE) {
        d.mEngine->setCameraFrustum(left, left + tw, bottom, bottom + th, d.mSavedNear, d.mSavedFar, true);
        if (!d.renderAndRead())
            return false;
    } else {
        const unsigned int shift = log2Samples(d.mMode);
        const unsigned int samples = 1u << shift;
        const unsigned int* order = jitterOrder(d.mMode);
        const float pw = tw / float(d.mTileWidth);
        const float ph = th / float(d.mTileHeight);
        // Clears the sums of the previous tile, and those of a tile abandoned halfway.
        std::fill(d.mAccumulation.begin(), d.mAccumulation.end(), 0u);
        for (unsigned int i = 0; i < samples; ++i) {
            // Shifts by less than half a pixel, centred on zero. With 4 samples the first has dx =
            // (0.125 - 0.5) = -0.375 and dy = (0.625 - 0.5) = 0.125 of a pixel. Both edges move
            // together, so the tile keeps its size.
            const float dx = ((float(i) + 0.5f) / float(samples) - 0.5f) * pw;
            const float dy = ((float(order[i]) + 0.5f) / float(samples) - 0.5f) * ph;
            d.mEngine->setCameraFrustum(left + dx, left + tw + dx, bottom + dy, bottom + th + dy, d.mSavedNear,
                                        d.mSavedFar, true);
            if (!d.renderAndRead() || !d.accumulate())
                return false;
        }
        d.resolve(shift);
    }
    ++d.mRenderedTiles;
    return true;
}

// Can run after an incomplete series of tiles, but does nothing without a successful
// initialisation or when called twice. The last tile stays available afterwards.
bool oxTiledRendering::finalizeTiledRendering()
{
    Private& d = *mPrivate;
    if (!d.mEngine || !d.mInitialized)
        return false;
    d.mEngine->resizeContext(Wm4::Vector2<int>(d.mSavedContextWidth, d.mSavedContextHeight));
    d.mEngine->setViewport(d.mSavedViewportOrigin, d.mSavedViewportSize);
    d.mEngine->setCameraFrustum(d.mSavedRMin, d.mSavedRMax, d.mSavedUMin, d.mSavedUMax, d.mSavedNear, d.mSavedFar,
                                true);
    d.mEngine->updateEngine();
    d.mEngine->setComputeFrameOnlyIfPreviousWasConsumed(true);
    d.mAccumulation.clear();
    d.mAccumulation.shrink_to_fit();
    d.mInitialized = false;
    return true;
}

void oxTiledRendering::InsertSubImg(oxImage* destination, const oxImage* tile, unsigned int x, unsigned int y)
{
    if (!destination || !tile || destination->GetFormat() != tile->GetFormat() || !destination->GetData() ||
        !tile->GetData())
        return;
    // Compressed formats have no whole bytes per pixel to copy.
    const float bytesPerPixel = destination->GetBytesPerPixel();
    if (bytesPerPixel < 1.0f || bytesPerPixel != float(int(bytesPerPixel)))
        return;
    // Signed 64-bit arithmetic keeps the position plus the tile size from wrapping, and lets the
    // clipped size turn negative when the position lies outside.
    const int64_t bpp = int64_t(bytesPerPixel);
    const int64_t destinationWidth = destination->GetBound(0), destinationHeight = destination->GetBound(1);
    const int64_t tileWidth = tile->GetBound(0), tileHeight = tile->GetBound(1);
    // A tile of 256 placed at 768 in a destination 1000 wide copies min(1024, 1000) - 768 = 232
    // columns.
    const int64_t copiedWidth = std::min<int64_t>(int64_t(x) + tileWidth, destinationWidth) - int64_t(x);
    const int64_t copiedHeight = std::min<int64_t>(int64_t(y) + tileHeight, destinationHeight) - int64_t(y);
    if (copiedWidth <= 0 || copiedHeight <= 0)
        return;
    // Goes row by row because the two images have different row lengths; the source advances by
    // the full tile width even when fewer columns are copied.
    for (int64_t row = 0; row < copiedHeight; ++row)
        std::memcpy(destination->GetData() + ((int64_t(y) + row) * destinationWidth + int64_t(x)) * bpp,
                    tile->GetData() + row * tileWidth * bpp, size_t(copiedWidth * bpp));
}

} // namespace ox
