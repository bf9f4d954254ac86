#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <memory>

namespace ox {

class oxEngineInterface;
class oxImage;

// Renders an image larger than the engine's context: the camera frustum is
// cut into a grid of off-axis sub-frusta, each rendered at the tile size and
// read back through the engine's screenshot. The caller assembles the frame
// with InsertSubImg. Row 0 of the grid, like row 0 of every image, is the
// bottom of the frustum.
class OX_SCENEGRAPH_API oxTiledRendering {
public:
    // Jittered renderings accumulated per tile: 1, 4, 8 or 16.
    enum SuperSamplingMode : int32_t {
        SSM_NONE = 0,
        SSM_4 = 1,
        SSM_8 = 2,
        SSM_16 = 3,
    };

    // The engine is not owned.
    explicit oxTiledRendering(oxEngineInterface* engine);
    ~oxTiledRendering();
    oxTiledRendering(const oxTiledRendering&) = delete;
    oxTiledRendering& operator=(const oxTiledRendering&) = delete;

    // Rounded up to a multiple of 16.
    void setTileResolution(unsigned int width, unsigned int height);
    void getTileResolution(unsigned int& width, unsigned int& height) const;
    void setFullFrameResolution(unsigned int width, unsigned int height);
    void getFullFrameResolution(unsigned int& width, unsigned int& height) const;
    void setSuperSamplingMode(SuperSamplingMode mode);
    SuperSamplingMode getSuperSamplingMode() const;

    unsigned int getTotalNoTiles() const;
    unsigned int getNoRemainingTiles() const;
    void getTileCoords(unsigned int index, unsigned int& column, unsigned int& row) const;
    // Owned by the tiled renderer; valid until the next tile is rendered.
    const oxImage* getLastRenderedTile() const;

    oxEngineInterface* editEngine();
    const oxEngineInterface* getEngine() const;

    // Resolutions and mode must not change between these two calls.
    [[nodiscard]] bool initializeTiledRendering();
    // False once every tile is rendered, or when the engine cannot take a
    // screenshot: the caller then stops and finalises.
    [[nodiscard]] bool renderNextTile();
    bool finalizeTiledRendering();

    // Copies the part of the tile that falls inside the destination, with the
    // tile's first row and column at (x, y). Nothing for images of different
    // formats.
    static void InsertSubImg(oxImage* destination, const oxImage* tile, unsigned int x, unsigned int y);

private:
    struct Private;
    std::unique_ptr<Private> mPrivate;
};

} // namespace ox
