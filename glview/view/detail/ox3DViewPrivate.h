#pragma once

#include <QtCore/QObject>

#include <memory>

class QGLWidget;
class QPainter;

namespace ox {

class oxEngineInterface;
class ox3DViewPrivateScene;

// State of a 3D view. The object itself is the background event handler: input
// no graphics item took is re-sent to it, and other components install their
// event filters on it.
class ox3DViewPrivate : public QObject {
public:
    ox3DViewPrivate();
    ~ox3DViewPrivate() override;

    oxEngineInterface* mEngine = nullptr;
    std::unique_ptr<ox3DViewPrivateScene> mScene;
    // The viewport while OpenGL support is on (a detail::oxViewportGLWidget);
    // the view owns it as its child.
    QGLWidget* mGLWidget = nullptr;
    // Only while the background is painted.
    QPainter* mCurrentPainter = nullptr;
    bool mOpenGLSupport = false;
};

} // namespace ox
