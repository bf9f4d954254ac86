#pragma once

#include <QtOpenGL/QGLWidget>
#include <QtWidgets/QWidget>

namespace ox {

class ox3DViewCoreInterface;
class oxEngineInterface;

// The plain inner widget of a light view: paints the engine's frame (when the
// engine draws without OpenGL) and its statistics.
class ox3DViewLightSoftWidget : public QWidget {
public:
    ox3DViewLightSoftWidget(ox3DViewCoreInterface* view, QWidget* parent);

    ox3DViewCoreInterface* mView;
    oxEngineInterface* mEngine = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The OpenGL inner widget of a light view.
class ox3DViewLightOpenGLWidget : public QGLWidget {
public:
    ox3DViewLightOpenGLWidget(ox3DViewCoreInterface* view, const QGLFormat& format, QWidget* parent);

    ox3DViewCoreInterface* mView;
    oxEngineInterface* mEngine = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeGL(int width, int height) override;
};

} // namespace ox
