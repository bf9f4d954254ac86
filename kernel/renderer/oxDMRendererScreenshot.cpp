/*
 * Produces a picture, saves it to a path and then gives the window back to the user. With tiled
 * rendering the picture is drawn tile by tile into one RGBA image; otherwise the view supplies its
 * own screenshot. Refused, failed and finished requests all reach the same closing steps, which
 * enable navigation and unlock the interface.
 */
#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/navigation/KydNavigationManager.h"

#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxTiledRendering.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "system/oxLog.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace kyd {

namespace {

bool saveImage(const ox::oxImage& image, const QString& path)
{
    if (!ox::oxIoManager::msInstance)
        return false;
    return ox::oxIoManager::get().getImageIOManager().saveImage(image, QFile::encodeName(path).toStdString());
}

void logScreenshot(ox::oxLogType type, const QString& text)
{
    if (ox::oxLog::msInstance)
        ox::oxLogObject(type, "", ox::oxLog::msInstance, nullptr) << text.toStdString();
}

} // namespace

// Splits one side of the picture into equal tiles. The count is rounded to the nearest and the
// tile size is rounded up, so the tiles together cover at least the whole side.
void oxDMRenderer::ScreenshotTiling(unsigned int size, unsigned int& tileSize, unsigned int& tileCount)
{
    if (size == 0) {
        tileSize = tileCount = 0;
        return;
    }
    // The cap by size keeps the count above zero. A side of 300 gives (300 + 150) / 300 = 1 tile;
    // with a fixed 1024 it would give 812 / 1024 = 0, and the next division would fail.
    const unsigned int most = std::min(size, 1024u);
    // A side of 2500 gives 3012 / 1024 = 2 tiles of 2501 / 2 = 1250 pixels. Rounding to the
    // nearest lets a tile exceed 1024: a side of 1500 stays one tile of 1500.
    tileCount = (size + most / 2) / most;
    tileSize = (size - 1 + tileCount) / tileCount;
}

bool oxDMRenderer::setScreenshotConfiguration(const QString& path, int width, int height, kydScreenShotListener*,
                                              bool)
{
    bool written = false;
    if (width <= 0 || height <= 0) {
        // The tiling divides by the size: nothing to draw, but the window
        // must not stay locked.
        logScreenshot(ox::oxLogType::WARNING, QStringLiteral("Screenshot of %1 x %2 pixels refused: %3")
                                                  .arg(width)
                                                  .arg(height)
                                                  .arg(path));
    } else if (mTiledRendering) {
        // Widened before multiplying, because the product can pass the range of int: 30000 x 30000
        // pixels at 4 bytes each take 3,600,000,000 bytes.
        const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
        auto* data = new (std::nothrow) unsigned char[bytes];
        if (!data) {
            logScreenshot(ox::oxLogType::WARNING,
                          QStringLiteral("No memory for a screenshot of %1 x %2 pixels").arg(width).arg(height));
        } else {
            // Any pixel that no tile covers is then saved as zero bytes and not as leftover
            // memory.
            std::memset(data, 0, bytes);
            ox::oxImage image(ox::oxImage::IT_RGBA8888, width, height, data, "img");
            unsigned int tileWidth = 0, tileHeight = 0, columns = 0, rows = 0;
            ScreenshotTiling(unsigned(width), tileWidth, columns);
            ScreenshotTiling(unsigned(height), tileHeight, rows);
            mTiledRendering->setTileResolution(tileWidth, tileHeight);
            // Read back so that the offsets below use the tile size the renderer really holds,
            // even if it differs from the one asked for.
            mTiledRendering->getTileResolution(tileWidth, tileHeight);
            mTiledRendering->setFullFrameResolution(unsigned(width), unsigned(height));
            if (mTiledRendering->initializeTiledRendering()) {
                // The loop ends when renderNextTile returns false; index counts the tiles drawn
                // and is what getTileCoords turns into a column and row.
                for (unsigned int index = 0; mTiledRendering->renderNextTile(); ++index) {
                    unsigned int column = 0, row = 0;
                    mTiledRendering->getTileCoords(index, column, row);
                    // Tile coordinates become pixel offsets: with tiles 1250 wide, column 1 starts
                    // at x = 1250.
                    ox::oxTiledRendering::InsertSubImg(&image, mTiledRendering->getLastRenderedTile(),
                                                       column * tileWidth, row * tileHeight);
                }
                (void)mTiledRendering->finalizeTiledRendering();
            }
            written = saveImage(image, path);
            if (!written)
                logScreenshot(ox::oxLogType::WARNING, QStringLiteral("Screenshot not saved: %1").arg(path));
        }
    } else if (mEngine && mEngine->getView()) {
        ox::oxImage* shot = nullptr;
        if (mEngine->getView()->screenShot(shot) && shot) {
            // The view hands over a raw pointer, which is owned here and freed after saving.
            std::unique_ptr<ox::oxImage> owned(shot);
            written = saveImage(*owned, path);
            if (!written)
                logScreenshot(ox::oxLogType::WARNING, QStringLiteral("Screenshot not saved: %1").arg(path));
        }
    }

    if (KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr) {
        navigation->setControllerEnabled(true);
        navigation->setNavigationMode(KydNavigationManager::ArcBall, false);
    }
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->setInterfaceLocked(false);
    return written;
}

int oxDMRenderer::getScreenshotSuperSamplingMode() const
{
    // The -1 for absent tiled rendering lies outside the 0 to 3 that the setter accepts, so it
    // cannot be mistaken for a mode set there.
    return mTiledRendering ? int(mTiledRendering->getSuperSamplingMode()) : -1;
}

bool oxDMRenderer::setScreenshotSuperSamplingMode(int mode)
{
    // The range is checked before the cast, so no other number reaches the renderer as an enum
    // value.
    if (!mTiledRendering || mode < 0 || mode > 3)
        return false;
    mTiledRendering->setSuperSamplingMode(ox::oxTiledRendering::SuperSamplingMode(mode));
    return true;
}

} // namespace kyd
