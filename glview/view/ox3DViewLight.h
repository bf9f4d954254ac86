#pragma once

#include "glview/oxGlViewApi.h"

#include "glview/view/ox3DViewInterface.h"

#include <QtWidgets/QWidget>

#include <memory>

class QGLFormat;

namespace ox {

// A 3D view without graphics scene: one inner widget fills it, an OpenGL
// widget while OpenGL support is on, a plain (soft) widget otherwise, and
// shows the engine's last frame and the statistics text. Input is not
// forwarded: the view is its own background event handler. drawBuffer stays
// for subclasses that show software-rendered buffers.
class OX_GLVIEW_API ox3DViewLight : public QWidget, public ox3DViewInterface {
    Q_OBJECT
public:
    explicit ox3DViewLight(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ox3DViewLight() override;

    void setOpenGLSupport(bool enable, const QGLFormat& format) override;
    [[nodiscard]] bool getOpenGLFormat(QGLFormat& format) override;
    bool isOpenGLSupport() const override;
    void makeCurrent() override;
    // Without the flag test: an OpenGL widget must exist.
    void makeQGlContextCurrent();
    void paintQGL();

    void setEngine(oxEngineInterface* engine) override;
    oxEngineInterface* getEngine() override;
    const oxEngineInterface* getEngine() const override;

    void redraw() override;
    bool isVisible() const override;
    void drawImage(oxImageInterface* image) override;
    // White lines with a black shadow 2 pixels down and right, 15 pixels apart.
    void drawText(int x, int y, const std::list<std::string>& lines) override;
    // False unless an engine is attached and OpenGL support is on.
    [[nodiscard]] bool screenShot(oxImage*& image) override;
    [[nodiscard]] bool screenShot(const std::string& fileName) override;
    void* getBackgroundEventHandler() override;

    // The inner widget: the OpenGL or the soft one.
    QWidget* innerWidget() const;

public slots:
    void update();

private:
    struct Private;
    std::unique_ptr<Private> mPrivate;
};

} // namespace ox
