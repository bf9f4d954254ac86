#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <list>
#include <string>

namespace ox {

class oxEngineInterface;
class oxImage;
class oxImageInterface;

// What an engine needs of the view that shows it.
class OX_SCENEGRAPH_API ox3DViewCoreInterface {
public:
    virtual ~ox3DViewCoreInterface() = default;

    // Implementations detach from the previous engine, attach to this one and
    // size its context and viewport.
    virtual void setEngine(oxEngineInterface* engine) = 0;
    virtual oxEngineInterface* getEngine() = 0;
    virtual const oxEngineInterface* getEngine() const = 0;
    virtual bool isVisible() const = 0;
    virtual void redraw() = 0;
    // The engine's last frame differs from the one shown only inside this
    // rectangle of its viewport (pixels from the bottom left corner). A view
    // that cannot show a part alone shows the whole frame again.
    virtual void redrawArea(int x, int y, int width, int height)
    {
        (void)x;
        (void)y;
        (void)width;
        (void)height;
        redraw();
    }
    virtual void makeCurrent() = 0;
    virtual void drawImage(oxImageInterface* image) = 0;
    virtual void drawBuffer(const unsigned char* pixels, unsigned int width, unsigned int height) = 0;
    virtual void drawText(int x, int y, const std::list<std::string>& lines) = 0;
    [[nodiscard]] virtual bool screenShot(oxImage*& image) = 0;
    [[nodiscard]] virtual bool screenShot(const std::string& fileName) = 0;

protected:
    ox3DViewCoreInterface() = default;
    // False without an engine; the caller owns the image.
    [[nodiscard]] bool screenShotInternal(oxImage*& image);
    // False without an engine; otherwise the engine saves its screenshot.
    [[nodiscard]] bool screenShotInternal(const std::string& fileName);
};

} // namespace ox
