#pragma once

#include "glview/oxGlViewApi.h"
#include "glview/view/ox3DViewInterface.h"

#include <QtWidgets/QGraphicsView>

#include <list>
#include <memory>
#include <string>

class QBrush;
class QGLFormat;
class QPainter;

namespace ox {

class ox3DViewPrivate;

// The widget that shows an engine's frames as the background of its own
// graphics scene, under the Qt items added to that scene. Input the items do
// not take is re-sent to the background event handler. GUI thread only.
class OX_GLVIEW_API ox3DView : public QGraphicsView, public ox3DViewInterface {
    Q_OBJECT
public:
    explicit ox3DView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // The engine is not detached: its owner detaches or destroys it first.
    ~ox3DView() override;
    ox3DView(const ox3DView&) = delete;
    ox3DView& operator=(const ox3DView&) = delete;

    // A proxy widget of the scene keeps every click over it from the view,
    // unless it carries this property set to true: then what its widget does
    // not accept goes on to the view (a layer over the whole view).
    static constexpr const char* kPassThroughProperty = "oxPassThrough";

    // Where the platform gives no OpenGL context, enabling changes nothing
    // but a CRITICAL record: the view then paints its background only.
    void setOpenGLSupport(bool enable, const QGLFormat& format) override;
    [[nodiscard]] bool getOpenGLFormat(QGLFormat& format) override;
    bool isOpenGLSupport() const override;
    void makeCurrent() override;

    // Not owned. Sizes the engine's context and viewport to the widget.
    void setEngine(oxEngineInterface* engine) override;
    oxEngineInterface* getEngine() override;
    const oxEngineInterface* getEngine() const override;

    // The view keeps its own scene: this only warns.
    virtual void setScene(QGraphicsScene* scene);

    void redraw() override;
    // Repaints that part of the window alone where the window can be shown
    // a part of its back buffer, the whole view otherwise.
    void redrawArea(int x, int y, int width, int height) override;
    // False only while minimised.
    bool isVisible() const override;

    // Valid only while the background is painted (from the engine's restore of
    // its last frame); ignored otherwise. The pixels are not copied.
    void drawImage(oxImageInterface* image) override;
    void drawBuffer(const unsigned char* pixels, unsigned int width, unsigned int height) override;
    // The statistics are shown by the scene's own text item.
    void drawText(int x, int y, const std::list<std::string>& lines) override;

    [[nodiscard]] bool screenShot(oxImage*& image) override;
    [[nodiscard]] bool screenShot(const std::string& fileName) override;

    // With useChecker the checker pattern comes back and brush is ignored.
    void setBackgroundBrush(const QBrush& brush, bool useChecker);
    void setBackgroundBrushEnabled(bool enabled);
    bool isBackgroundBrushEnabled() const;
    float getElapsedMsBetweenTwoQtDraw() const;

    void* getBackgroundEventHandler() override;
    void forceCursor(const QCursor&) {}
    void updateCursor() {}

public slots:
    void update();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<ox3DViewPrivate> mPrivate;
};

} // namespace ox
